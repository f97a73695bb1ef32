/*
 * Supplies a window's skin files through the SkinSource Read interface, either from a ZIP archive
 * held in memory or from loose files below a folder. Both readers pass the requested name through
 * NormalizeSkinName and refuse an empty result. LoadResourceSkin finds a "ZIPRES" resource and
 * wraps its bytes in a ZIP reader. It keeps the result in a process-wide cache keyed by module and
 * id, so later windows share one archive.
 */
#include "ui/skin_source.h"

#include <map>
#include <mutex>
#include <utility>

#include "acquire/zip_reader.h"
#include "common/unique_handle.h"
#include "ui/attribute_values.h"

namespace lumora {
namespace ui {
namespace {

class ZipSkinSource : public SkinSource {
 public:
  bool Open(const void* data, size_t size) { return m_zip.OpenMemory(data, size); }
  bool Read(const std::string& name, std::vector<uint8_t>* out) override {
    std::string member = NormalizeSkinName(name);
    if (member.empty()) return false;
    // Only ReadMember runs under the lock; Open runs once, before the source is handed out.
    std::lock_guard<std::mutex> lock(m_lock);
    return m_zip.ReadMember(member, out);
  }

 private:
  std::mutex m_lock;  // popups read the archive from worker threads too
  ZipArchive m_zip;
};

class FolderSkinSource : public SkinSource {
 public:
  explicit FolderSkinSource(std::string folder) : m_folder(std::move(folder)) {}
  bool Read(const std::string& name, std::vector<uint8_t>* out) override {
    std::string member = NormalizeSkinName(name);
    // Names containing ".." are refused so that a member cannot climb out of m_folder.
    if (member.empty() || member.find("..") != std::string::npos) return false;
    for (char& c : member) {
      if (c == '/') c = '\\';
    }
    lumora::ScopedFileHandle file(::CreateFileA((m_folder + "\\" + member).c_str(), GENERIC_READ,
                                                FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) return false;
    LARGE_INTEGER size{};
    // Files of 64 MiB (67108864 bytes) or more are refused, which also keeps the size within the
    // DWORD that ReadFile takes.
    if (!::GetFileSizeEx(file.get(), &size) || size.QuadPart >= (64 << 20)) return false;
    out->resize(static_cast<size_t>(size.QuadPart));
    DWORD got = 0;
    // An empty file succeeds with an empty buffer without calling ReadFile; otherwise the whole
    // file must arrive in one read.
    return out->empty() || (::ReadFile(file.get(), out->data(), static_cast<DWORD>(out->size()), &got, nullptr) &&
                            got == out->size());
  }

 private:
  std::string m_folder;
};

}  // namespace

std::shared_ptr<SkinSource> OpenZipSkin(const void* data, size_t size) {
  auto source = std::make_shared<ZipSkinSource>();
  if (!source->Open(data, size)) return nullptr;
  return source;
}

std::shared_ptr<SkinSource> OpenFolderSkin(const std::string& folder) {
  return std::make_shared<FolderSkinSource>(folder);
}

std::shared_ptr<SkinSource> LoadResourceSkin(HMODULE module, int id) {
  static std::mutex lock;
  static std::map<std::pair<HMODULE, int>, std::shared_ptr<SkinSource>> cache;
  // The lock is held through the whole load, so two threads asking for the same module and id get
  // one shared source.
  std::lock_guard<std::mutex> guard(lock);
  auto key = std::make_pair(module, id);
  auto found = cache.find(key);
  if (found != cache.end()) return found->second;
  HRSRC info = ::FindResourceExA(module, "ZIPRES", MAKEINTRESOURCEA(id),
                                 MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED));
  if (!info) info = ::FindResourceA(module, MAKEINTRESOURCEA(id), "ZIPRES");
  if (!info) return nullptr;
  HGLOBAL loaded = ::LoadResource(module, info);
  const void* data = loaded ? ::LockResource(loaded) : nullptr;
  DWORD size = ::SizeofResource(module, info);
  if (!data || size == 0) return nullptr;
  auto source = OpenZipSkin(data, size);
  // Only successful opens are cached; a failed lookup is tried again on the next call.
  if (source) cache[key] = source;
  return source;
}

}  // namespace ui
}  // namespace lumora
