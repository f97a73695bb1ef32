// Owners for Windows handles, registry keys, COM pointers and GDI objects.
// Each owner releases what it holds on every path; none of them disturbs
// GetLastError() when it takes a handle.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <utility>

namespace lumora {

// Move-only owner of a handle-like value. Traits supplies the empty value
// and the release function.
template <typename Traits>
class UniqueHandle {
 public:
  using Type = typename Traits::Type;

  UniqueHandle() noexcept : m_value(Traits::Empty()) {}
  explicit UniqueHandle(Type value) noexcept : m_value(value) {}
  UniqueHandle(UniqueHandle&& other) noexcept : m_value(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { reset(); }

  Type get() const noexcept { return m_value; }
  bool valid() const noexcept { return m_value != Traits::Empty(); }
  explicit operator bool() const noexcept { return valid(); }

  // Releases the current value (if any) and takes `value`.
  void reset(Type value = Traits::Empty()) noexcept {
    if (m_value != Traits::Empty()) {
      DWORD saved = ::GetLastError();
      Traits::Close(m_value);
      ::SetLastError(saved);
    }
    m_value = value;
  }
  // Gives up ownership without releasing.
  Type release() noexcept { return std::exchange(m_value, Traits::Empty()); }
  // Releases the current value and returns the slot for an out-parameter.
  Type* put() noexcept {
    reset();
    return &m_value;
  }

 private:
  Type m_value;
};

struct NullHandleTraits {
  using Type = HANDLE;
  static Type Empty() { return nullptr; }
  static void Close(Type h) { ::CloseHandle(h); }
};
struct FileHandleTraits {
  using Type = HANDLE;
  static Type Empty() { return INVALID_HANDLE_VALUE; }
  static void Close(Type h) { ::CloseHandle(h); }
};
struct RegKeyTraits {
  using Type = HKEY;
  static Type Empty() { return nullptr; }
  static void Close(Type h) { ::RegCloseKey(h); }
};
struct ModuleTraits {
  using Type = HMODULE;
  static Type Empty() { return nullptr; }
  static void Close(Type h) { ::FreeLibrary(h); }
};
struct GdiObjectTraits {
  using Type = HGDIOBJ;
  static Type Empty() { return nullptr; }
  static void Close(Type h) { ::DeleteObject(h); }
};
struct MemoryDcTraits {
  using Type = HDC;
  static Type Empty() { return nullptr; }
  static void Close(Type h) { ::DeleteDC(h); }
};
struct GlobalMemoryTraits {
  using Type = HGLOBAL;
  static Type Empty() { return nullptr; }
  static void Close(Type h) { ::GlobalFree(h); }
};
struct CoTaskMemTraits {
  using Type = void*;
  static Type Empty() { return nullptr; }
  static void Close(Type p) { ::CoTaskMemFree(p); }
};

// A handle where null means "none" (threads, events, mutexes, processes).
using ScopedHandle = UniqueHandle<NullHandleTraits>;
// A handle where INVALID_HANDLE_VALUE means "none" (files, snapshots, finds).
using ScopedFileHandle = UniqueHandle<FileHandleTraits>;
using ScopedRegKey = UniqueHandle<RegKeyTraits>;
using ScopedModule = UniqueHandle<ModuleTraits>;
using ScopedGdiObject = UniqueHandle<GdiObjectTraits>;
using ScopedMemoryDc = UniqueHandle<MemoryDcTraits>;
using ScopedCoTaskMem = UniqueHandle<CoTaskMemTraits>;
using ScopedGlobalMemory = UniqueHandle<GlobalMemoryTraits>;

// Owner of a COM interface pointer.
template <typename T>
class ComPtr {
 public:
  ComPtr() noexcept = default;
  ComPtr(const ComPtr& other) noexcept : m_p(other.m_p) {
    if (m_p) m_p->AddRef();
  }
  ComPtr(ComPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(m_p, other.m_p);
    return *this;
  }
  ~ComPtr() { reset(); }

  T* get() const noexcept { return m_p; }
  T* operator->() const noexcept { return m_p; }
  explicit operator bool() const noexcept { return m_p != nullptr; }
  void reset() noexcept {
    if (m_p) std::exchange(m_p, nullptr)->Release();
  }
  // Adopts a pointer that already carries a reference.
  void attach(T* p) noexcept {
    reset();
    m_p = p;
  }
  T** put() noexcept {
    reset();
    return &m_p;
  }
  void** put_void() noexcept { return reinterpret_cast<void**>(put()); }

  template <typename U>
  HRESULT As(ComPtr<U>* out) const noexcept {
    return m_p ? m_p->QueryInterface(__uuidof(U), out->put_void()) : E_POINTER;
  }

 private:
  T* m_p = nullptr;
};

// Initialises COM on the calling thread for the lifetime of the object.
class ScopedCoInit {
 public:
  ScopedCoInit() : m_hr(::CoInitialize(nullptr)) {}
  ~ScopedCoInit() {
    if (SUCCEEDED(m_hr)) ::CoUninitialize();
  }
  ScopedCoInit(const ScopedCoInit&) = delete;
  ScopedCoInit& operator=(const ScopedCoInit&) = delete;
  HRESULT result() const { return m_hr; }
  bool succeeded() const { return SUCCEEDED(m_hr); }

 private:
  HRESULT m_hr;
};

// Selects a GDI object into a device context and puts the previous one back.
class ScopedSelectObject {
 public:
  ScopedSelectObject(HDC dc, HGDIOBJ object) : m_dc(dc), m_old(::SelectObject(dc, object)) {}
  ~ScopedSelectObject() {
    if (m_old && m_old != HGDI_ERROR) ::SelectObject(m_dc, m_old);
  }
  ScopedSelectObject(const ScopedSelectObject&) = delete;
  ScopedSelectObject& operator=(const ScopedSelectObject&) = delete;

 private:
  HDC m_dc;
  HGDIOBJ m_old;
};

// GetDC/ReleaseDC pair: the common device context of a window, for measuring
// outside WM_PAINT.
class ScopedWindowDc {
 public:
  explicit ScopedWindowDc(HWND hwnd) : m_hwnd(hwnd), m_dc(::GetDC(hwnd)) {}
  ~ScopedWindowDc() {
    if (m_dc) ::ReleaseDC(m_hwnd, m_dc);
  }
  ScopedWindowDc(const ScopedWindowDc&) = delete;
  ScopedWindowDc& operator=(const ScopedWindowDc&) = delete;
  HDC get() const { return m_dc; }

 private:
  HWND m_hwnd;
  HDC m_dc;
};

// BeginPaint/EndPaint pair for a WM_PAINT handler.
class ScopedPaint {
 public:
  explicit ScopedPaint(HWND hwnd) : m_hwnd(hwnd) { m_dc = ::BeginPaint(hwnd, &m_ps); }
  ~ScopedPaint() { ::EndPaint(m_hwnd, &m_ps); }
  ScopedPaint(const ScopedPaint&) = delete;
  ScopedPaint& operator=(const ScopedPaint&) = delete;
  HDC dc() const { return m_dc; }
  const PAINTSTRUCT& info() const { return m_ps; }

 private:
  HWND m_hwnd;
  PAINTSTRUCT m_ps{};
  HDC m_dc;
};

}  // namespace lumora
