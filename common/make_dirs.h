#pragma once

// Creates every missing folder of `path` up to its last backslash (or slash);
// the text after it is taken as a file name and not created. Returns 1 when
// all those folders exist afterwards, 0 otherwise.
int MakeSureDirectoryPathExists(const char* path);
