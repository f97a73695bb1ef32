// The picture cache drawing into a 32-bit DIB: at the picture's own size,
// blended, clipped, cut by `source`, placed by `dest`, stretched and
// nine-sliced, and the pictures it cannot find or decode; and the licence
// window's shadow drawn from its picture when the file is there.
#include <windows.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "common/unique_handle.h"
#include "tests/ui/test_window.h"
#include "ui/image_cache.h"
#include "ui/skin_source.h"

namespace lumora {
namespace ui {
namespace {

using Rgba = std::array<uint8_t, 4>;

void PutBe32(std::vector<uint8_t>* out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<uint8_t>(v >> shift));
}

void PutChunk(std::vector<uint8_t>* out, const char* type, const std::vector<uint8_t>& data) {
  PutBe32(out, static_cast<uint32_t>(data.size()));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out->insert(out->end(), body.begin(), body.end());
  PutBe32(out, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

// An 8-bit RGBA PNG file of `pixels` (rows top-down, straight alpha).
std::vector<uint8_t> MakePng(int width, int height, const std::vector<Rgba>& pixels) {
  std::vector<uint8_t> raw;
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);
    for (int x = 0; x < width; ++x) raw.insert(raw.end(), pixels[y * width + x].begin(), pixels[y * width + x].end());
  }
  std::vector<uint8_t> packed(compressBound(static_cast<uLong>(raw.size())));
  uLongf packedSize = static_cast<uLongf>(packed.size());
  compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()));
  packed.resize(packedSize);
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  PutBe32(&header, width);
  PutBe32(&header, height);
  header.insert(header.end(), {8, 6, 0, 0, 0});
  PutChunk(&png, "IHDR", header);
  PutChunk(&png, "IDAT", packed);
  PutChunk(&png, "IEND", {});
  return png;
}

class MemorySkin : public SkinSource {
 public:
  bool Read(const std::string& name, std::vector<uint8_t>* out) override {
    ++reads[name];
    auto found = files.find(name);
    if (found == files.end()) return false;
    *out = found->second;
    return true;
  }
  std::map<std::string, std::vector<uint8_t>> files;
  std::map<std::string, int> reads;  // how often each name was read (decoded)
};

const Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kWhite{255, 255, 255, 255};
const Rgba kHalfBlue{0, 0, 255, 128}, kBlack{0, 0, 0, 255}, kGrey{128, 128, 128, 255};

// A 32-bit top-down DIB of 24x16 pixels selected into a memory DC, filled
// with a background colour.
class Canvas {
 public:
  static constexpr int kWidth = 24, kHeight = 16;
  explicit Canvas(Rgba background) : m_dc(::CreateCompatibleDC(nullptr)) {
    m_bitmap.reset(CreatePixelSection(kWidth, kHeight, &m_bits));
    m_old = ::SelectObject(m_dc.get(), m_bitmap.get());
    for (int i = 0; i < kWidth * kHeight; ++i) {
      m_bits[4 * i] = background[2];
      m_bits[4 * i + 1] = background[1];
      m_bits[4 * i + 2] = background[0];
      m_bits[4 * i + 3] = background[3];
    }
  }
  ~Canvas() { ::SelectObject(m_dc.get(), m_old); }
  HDC dc() const { return m_dc.get(); }
  // The pixel at x,y as R, G, B, A.
  Rgba At(int x, int y) const {
    ::GdiFlush();
    const uint8_t* p = m_bits + 4 * (y * kWidth + x);
    return Rgba{p[2], p[1], p[0], p[3]};
  }

 private:
  lumora::ScopedMemoryDc m_dc;
  lumora::ScopedGdiObject m_bitmap;
  uint8_t* m_bits = nullptr;
  HGDIOBJ m_old = nullptr;
};

std::string Text(const Rgba& c) {
  return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) + "," + std::to_string(c[3]);
}

// Checks every pixel of the canvas: `inside(x, y)` gives the expected colour.
template <typename Expect>
void ExpectPixels(const Canvas& canvas, Expect expected, const std::string& what) {
  int wrong = 0;
  for (int y = 0; y < Canvas::kHeight; ++y) {
    for (int x = 0; x < Canvas::kWidth; ++x) {
      const Rgba want = expected(x, y), got = canvas.At(x, y);
      if (want != got && ++wrong <= 3) {
        ADD_FAILURE() << what << ": pixel " << x << "," << y << " is " << Text(got) << ", expected " << Text(want);
      }
    }
  }
  EXPECT_EQ(wrong, 0) << what;
}

bool In(int x, int y, const RECT& r) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

class ImageCacheTest : public ::testing::Test {
 protected:
  ImageCacheTest() {
    // 4x3, one colour a column: red, green, blue, white.
    std::vector<Rgba> columns;
    for (int y = 0; y < 3; ++y) columns.insert(columns.end(), {kRed, kGreen, kBlue, kWhite});
    m_skin.files["pic/columns.png"] = MakePng(4, 3, columns);
    m_skin.files["pic/half.png"] = MakePng(2, 2, {kHalfBlue, kHalfBlue, kHalfBlue, kHalfBlue});
    // 6x6: black corners of 2x2, red edges, a grey middle of 2x2.
    std::vector<Rgba> framed;
    for (int y = 0; y < 6; ++y) {
      for (int x = 0; x < 6; ++x) {
        const bool edgeX = x < 2 || x >= 4, edgeY = y < 2 || y >= 4;
        framed.push_back(edgeX && edgeY ? kBlack : (edgeX || edgeY ? kRed : kGrey));
      }
    }
    m_skin.files["pic/framed.png"] = MakePng(6, 6, framed);
    std::vector<uint8_t> broken = m_skin.files["pic/columns.png"];
    broken[40] ^= 0xFF;
    m_skin.files["pic/broken.png"] = broken;
  }

  MemorySkin m_skin;
  ImageCache m_images{&m_skin};
};

TEST_F(ImageCacheTest, DrawsAtItsOwnSizeWhereItIsToldAndNowhereElse) {
  Canvas canvas(kWhite);
  ASSERT_TRUE(m_images.Draw(canvas.dc(), "pic/columns.png", RECT{5, 3, 9, 6}));
  const Rgba columns[4] = {kRed, kGreen, kBlue, kWhite};
  ExpectPixels(canvas, [&](int x, int y) { return In(x, y, RECT{5, 3, 9, 6}) ? columns[x - 5] : kWhite; }, "plain");
  EXPECT_EQ(m_images.GetSize("pic\\columns.png").cx, 4);
  EXPECT_EQ(m_images.GetSize("file='pic/columns.png'").cy, 3);
}

TEST_F(ImageCacheTest, BlendsTranslucentPixelsOverTheTarget) {
  Canvas canvas(kRed);
  ASSERT_TRUE(m_images.Draw(canvas.dc(), "pic/half.png", RECT{1, 1, 3, 3}));
  // Premultiplied blue 128 over opaque red: 127 of the red is left.
  const Rgba blended = canvas.At(1, 1);
  EXPECT_NEAR(blended[0], 127, 1);
  EXPECT_EQ(blended[1], 0);
  EXPECT_NEAR(blended[2], 128, 1);
  EXPECT_NEAR(blended[3], 255, 1);
  ExpectPixels(canvas, [&](int x, int y) { return In(x, y, RECT{1, 1, 3, 3}) ? blended : kRed; }, "blended");
  // Over nothing (as in the window shadow's cleared pixels): the picture's
  // own premultiplied pixels and alpha.
  Canvas clear(Rgba{0, 0, 0, 0});
  ASSERT_TRUE(m_images.Draw(clear.dc(), "pic/half.png", RECT{1, 1, 3, 3}));
  ExpectPixels(clear, [&](int x, int y) { return In(x, y, RECT{1, 1, 3, 3}) ? Rgba{0, 0, 128, 128} : Rgba{0, 0, 0, 0}; },
               "over nothing");
}

TEST_F(ImageCacheTest, ClipSourceAndDestChooseWhatIsDrawnWhere) {
  {
    Canvas canvas(kWhite);
    const RECT clip{6, 0, 8, 16};
    ASSERT_TRUE(m_images.Draw(canvas.dc(), "pic/columns.png", RECT{5, 3, 9, 6}, &clip));
    const Rgba columns[4] = {kRed, kGreen, kBlue, kWhite};
    ExpectPixels(canvas, [&](int x, int y) { return In(x, y, RECT{6, 3, 8, 6}) ? columns[x - 5] : kWhite; }, "clip");
    // Outside the clip entirely: nothing drawn, but the picture is there.
    const RECT away{20, 0, 24, 2};
    EXPECT_TRUE(m_images.Draw(canvas.dc(), "pic/columns.png", RECT{5, 3, 9, 6}, &away));
    ExpectPixels(canvas, [&](int x, int y) { return In(x, y, RECT{6, 3, 8, 6}) ? columns[x - 5] : kWhite; }, "away");
  }
  {
    Canvas canvas(kWhite);
    ASSERT_TRUE(m_images.Draw(canvas.dc(), "file='pic/columns.png' source='1,0,3,3' dest='10,2,12,5'",
                              RECT{2, 2, 20, 14}));
    ExpectPixels(canvas, [&](int x, int y) { return In(x, y, RECT{12, 4, 14, 7}) ? (x == 12 ? kGreen : kBlue) : kWhite; },
                 "source and dest");
  }
}

// Stretched, a column of one colour stays exactly that colour right up to
// its edges: nothing of the neighbouring columns bleeds in.
TEST_F(ImageCacheTest, StretchesOnlyThePixelsOfItsSource) {
  Canvas canvas(kWhite);
  ASSERT_TRUE(m_images.Draw(canvas.dc(), "file='pic/columns.png' source='1,0,2,3'", RECT{3, 2, 17, 13}));
  ExpectPixels(canvas, [&](int x, int y) { return In(x, y, RECT{3, 2, 17, 13}) ? kGreen : kWhite; }, "one column");
  Canvas shrunk(kWhite);
  ASSERT_TRUE(m_images.Draw(shrunk.dc(), "file='pic/columns.png' source='2,0,3,3'", RECT{0, 0, 1, 2}));
  ExpectPixels(shrunk, [&](int x, int y) { return In(x, y, RECT{0, 0, 1, 2}) ? kBlue : kWhite; }, "shrunk");
  // The whole picture doubled: the outer columns keep their colours at
  // the edges, the inner ones blend.
  Canvas doubled(kWhite);
  ASSERT_TRUE(m_images.Draw(doubled.dc(), "pic/columns.png", RECT{0, 0, 8, 6}));
  EXPECT_EQ(doubled.At(0, 0), kRed);
  EXPECT_EQ(doubled.At(7, 5), kWhite);
  const Rgba between = doubled.At(2, 3);  // a quarter red, three quarters green
  EXPECT_NEAR(between[0], 64, 1);
  EXPECT_NEAR(between[1], 191, 1);
}

TEST_F(ImageCacheTest, NineSlicesKeepTheCornersAndStretchTheRest) {
  Canvas canvas(kWhite);
  const RECT dest{2, 1, 22, 15};
  ASSERT_TRUE(m_images.Draw(canvas.dc(), "file='pic/framed.png' corner='2,2,2,2'", dest));
  ExpectPixels(canvas,
               [&](int x, int y) {
                 if (!In(x, y, dest)) return kWhite;
                 const bool edgeX = x < 4 || x >= 20, edgeY = y < 3 || y >= 13;
                 return edgeX && edgeY ? kBlack : (edgeX || edgeY ? kRed : kGrey);
               },
               "nine slices");
}

TEST_F(ImageCacheTest, MissingOrBrokenPicturesDrawNothing) {
  Canvas canvas(kWhite);
  for (const char* name : {"pic/none.png", "pic/broken.png", "", "file='' corner='1,1,1,1'"}) {
    EXPECT_FALSE(m_images.Draw(canvas.dc(), name, RECT{0, 0, 10, 10})) << name;
    EXPECT_EQ(m_images.GetSize(name).cx, 0) << name;
  }
  EXPECT_FALSE(m_images.Draw(canvas.dc(), "file='pic/columns.png' source='10,10,12,12'", RECT{0, 0, 10, 10}));
  EXPECT_FALSE(m_images.Draw(canvas.dc(), "pic/columns.png", RECT{5, 5, 5, 9}));
  ExpectPixels(canvas, [](int, int) { return kWhite; }, "nothing drawn");
}

// Names not in the skin are files, relative or absolute; a file of 32 MiB
// or more is not read.
TEST_F(ImageCacheTest, FallsBackToLooseFilesBelowTheSizeLimit) {
  char temp[MAX_PATH];
  ASSERT_NE(::GetTempPathA(MAX_PATH, temp), 0u);
  const std::string small = std::string(temp) + "lumora_image_cache_test.png";
  const std::string huge = std::string(temp) + "lumora_image_cache_test_huge.png";
  const std::vector<uint8_t> png = MakePng(3, 2, std::vector<Rgba>(6, kBlue));
  {
    lumora::ScopedFileHandle file(::CreateFileA(small.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(file);
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(file.get(), png.data(), static_cast<DWORD>(png.size()), &written, nullptr));
  }
  {
    // The same picture padded to 32 MiB after its end.
    lumora::ScopedFileHandle file(::CreateFileA(huge.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(file);
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(file.get(), png.data(), static_cast<DWORD>(png.size()), &written, nullptr));
    ::SetFilePointer(file.get(), 32 << 20, nullptr, FILE_BEGIN);
    ASSERT_TRUE(::SetEndOfFile(file.get()));
  }
  Canvas canvas(kWhite);
  EXPECT_TRUE(m_images.Draw(canvas.dc(), small, RECT{0, 0, 3, 2}));
  EXPECT_EQ(canvas.At(2, 1), kBlue);
  EXPECT_EQ(m_images.GetSize(huge).cx, 0);
  // Relative to the current folder, with either separator.
  char current[MAX_PATH];
  ASSERT_NE(::GetCurrentDirectoryA(MAX_PATH, current), 0u);
  ASSERT_TRUE(::SetCurrentDirectoryA(temp));
  EXPECT_EQ(m_images.GetSize("./lumora_image_cache_test.png").cx, 3);
  ::SetCurrentDirectoryA(current);
  ::DeleteFileA(small.c_str());
  ::DeleteFileA(huge.c_str());
}

// The cache holds decoded pixels up to its byte budget: the pictures drawn
// longest ago go first and are decoded again when drawn again; Clear lets
// everything go.
TEST(ImageCacheBudgetTest, KeepsTheRecentlyDrawnPicturesWithinItsBytes) {
  MemorySkin skin;
  const Rgba colours[3] = {kRed, kGreen, kBlue};
  const char* names[3] = {"a.png", "b.png", "c.png"};
  for (int i = 0; i < 3; ++i) skin.files[names[i]] = MakePng(8, 8, std::vector<Rgba>(64, colours[i]));
  skin.files["big.png"] = MakePng(16, 16, std::vector<Rgba>(256, kGrey));  // 1024 bytes, over the budget alone
  const size_t picture = 8 * 8 * 4;
  ImageCache images(&skin, 2 * picture + picture / 2);  // room for two
  Canvas canvas(kWhite);
  auto draw = [&](const char* name) { return images.Draw(canvas.dc(), name, RECT{0, 0, 8, 8}); };
  auto reads = [&](const char* name) { return skin.reads[name]; };

  ASSERT_TRUE(draw("a.png"));
  ASSERT_TRUE(draw("b.png"));
  ASSERT_TRUE(draw("a.png"));  // a is now the most recent
  EXPECT_EQ(images.DecodedBytes(), 2 * picture);
  ASSERT_TRUE(draw("c.png"));  // b goes
  EXPECT_EQ(images.DecodedBytes(), 2 * picture);
  ASSERT_TRUE(draw("a.png"));
  EXPECT_EQ(reads("a.png"), 1) << "a was kept";
  ASSERT_TRUE(draw("b.png"));  // c goes; b is decoded again and draws as before
  EXPECT_EQ(reads("b.png"), 2);
  EXPECT_EQ(canvas.At(7, 7), kGreen);
  ASSERT_TRUE(draw("a.png"));
  EXPECT_EQ(reads("a.png"), 1);
  EXPECT_EQ(images.GetSize("c.png").cx, 8);
  EXPECT_EQ(reads("c.png"), 2) << "c had gone";

  // A picture over the whole budget is still drawn, alone.
  ASSERT_TRUE(images.Draw(canvas.dc(), "big.png", RECT{0, 0, 16, 16}));
  EXPECT_EQ(canvas.At(15, 15), kGrey);
  EXPECT_EQ(images.DecodedBytes(), 16u * 16 * 4);

  images.Clear();
  EXPECT_EQ(images.DecodedBytes(), 0u);
  ASSERT_TRUE(draw("a.png"));
  EXPECT_EQ(reads("a.png"), 2);
  EXPECT_EQ(canvas.At(3, 3), kRed);
}

BOOL CALLBACK CollectShadow(HWND hwnd, LPARAM param) {
  wchar_t name[64] = {};
  ::GetClassNameW(hwnd, name, 64);
  if (std::wstring(name) == L"LumoraWindowShadow") reinterpret_cast<std::vector<HWND>*>(param)->push_back(hwnd);
  return TRUE;
}

// The licence layout names a shadow picture that the skin does not hold;
// as a loose file below the current folder it gives the window its shadow,
// drawn nine-sliced into the shadow's own pixels.
TEST(ShadowPictureTest, LicenceShadowComesFromTheLooseFileWhenThere) {
  char temp[MAX_PATH], current[MAX_PATH];
  ASSERT_NE(::GetTempPathA(MAX_PATH, temp), 0u);
  ASSERT_NE(::GetCurrentDirectoryA(MAX_PATH, current), 0u);
  const std::string folder = std::string(temp) + "lumora_shadow_picture_test";
  ::CreateDirectoryA(folder.c_str(), nullptr);
  ::CreateDirectoryA((folder + "\\bk").c_str(), nullptr);
  const std::string file = folder + "\\bk\\shadow.png";
  std::vector<Rgba> pixels(12 * 12, Rgba{0, 0, 0, 60});
  const std::vector<uint8_t> png = MakePng(12, 12, pixels);
  {
    lumora::ScopedFileHandle out(::CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(out);
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(out.get(), png.data(), static_cast<DWORD>(png.size()), &written, nullptr));
  }
  ASSERT_TRUE(::SetCurrentDirectoryA(folder.c_str()));
  {
    lumora::testing::TestWindow window("license.xml", "LumoraUiShadowPictureWnd");
    ASSERT_TRUE(window.Open(nullptr, false));
    EXPECT_EQ(window.GetManager().Images().GetSize("bk/shadow.png").cx, 12);
    std::vector<HWND> shadows;
    ::EnumThreadWindows(::GetCurrentThreadId(), &CollectShadow, reinterpret_cast<LPARAM>(&shadows));
    ASSERT_EQ(shadows.size(), 1u);
    ::SetWindowPos(window.GetHWND(), nullptr, 50, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
    lumora::testing::PumpMessages();
    EXPECT_TRUE(::IsWindowVisible(shadows[0]));
    RECT rect, around;
    ::GetWindowRect(window.GetHWND(), &rect);
    ::GetWindowRect(shadows[0], &around);
    // license.xml: shadowsize 6.
    EXPECT_EQ(rect.left - 6, around.left);
    EXPECT_EQ(rect.top - 6, around.top);
    EXPECT_EQ(rect.right + 6, around.right);
    EXPECT_EQ(rect.bottom + 6, around.bottom);
    ::DestroyWindow(window.GetHWND());
  }
  ::SetCurrentDirectoryA(current);
  ::DeleteFileA(file.c_str());
  ::RemoveDirectoryA((folder + "\\bk").c_str());
  ::RemoveDirectoryA(folder.c_str());
}

}  // namespace
}  // namespace ui
}  // namespace lumora
