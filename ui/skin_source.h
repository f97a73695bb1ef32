// Where a window's layouts and pictures come from: the skin ZIP archive held
// in a module resource, or a folder of loose files (for designers).
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumora {
namespace ui {

class SkinSource {
 public:
  virtual ~SkinSource() = default;
  // Reads one member. `name` may use "\\" or "/" between folders.
  virtual bool Read(const std::string& name, std::vector<uint8_t>* out) = 0;
};

// A skin archive in memory; the bytes must outlive the source.
std::shared_ptr<SkinSource> OpenZipSkin(const void* data, size_t size);
// Loose files below `folder`.
std::shared_ptr<SkinSource> OpenFolderSkin(const std::string& folder);
// The archive of resource `id` of type "ZIPRES" (language 2052 first) in
// `module`; loaded once per module and id, shared by all windows and threads.
std::shared_ptr<SkinSource> LoadResourceSkin(HMODULE module, int id);

}  // namespace ui
}  // namespace lumora
