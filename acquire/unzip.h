// Unpacks the client package into the installation folder.
#pragma once

#include <string>

// Extracts every entry of the ZIP archive `zipPath`, in central-directory
// order, to `destPrefix` + entry name (`destPrefix` ends with a backslash).
// Folders are created as they are met (not their parents); files are always
// overwritten and stamped with the entry's DOS time and attributes; data moves
// through one 4096-byte buffer.
// Returns 1 when every entry has been handled, 0 on failure. `message` is
// written only when an output file cannot be created; entries written before a
// failure stay on disk. A read error or CRC mismatch inside an entry, and an
// entry name that would leave the destination, fail the extraction.
int UnzipToFolder(const std::string& zipPath, const std::string& destPrefix, std::string& message);
