// The control trees the skin's layouts build: names, types, initial values
// the installer relies on, geometry and the pictures fitting their areas.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/ui/test_window.h"
#include "ui/attribute_values.h"
#include "ui/image_cache.h"

namespace lumora {
namespace ui {
namespace {

using testing::TestWindow;

// Compares all four edges, because RECT has no equality operator.
bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Formats a rectangle as left,top,right,bottom for failure messages.
std::string RectText(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// The client rectangle starts at 0,0, so right and bottom are the width and height.
SIZE ClientSize(HWND hwnd) {
  RECT r;
  ::GetClientRect(hwnd, &r);
  return SIZE{r.right, r.bottom};
}

// Each test gets a fresh window built from main.xml; the ASSERT in SetUp stops the test when the
// layout fails to open.
class MainLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_window.Open(nullptr, false)); }
  TestWindow m_window{"main.xml"};
};

// Counts above one are the parts repeated on each page: all three pages carry their own title bar
// with minimise and close buttons, and up appears twice.
TEST_F(MainLayoutTest, HasEveryNamedControlWithItsType) {
  const struct {
    const char* name;
    const char* type;
    size_t count;
  } cases[] = {
      {"root", "VerticalLayout", 1},        {"stepTabLayout", "TabLayout", 1},
      {"item1", "VerticalLayout", 1},       {"item2", "VerticalLayout", 1},
      {"item3", "VerticalLayout", 1},       {"up", "VerticalLayout", 2},
      {"syslayout", "HorizontalLayout", 3}, {"sysbar", "HorizontalLayout", 3},
      {"minbtn", "Button", 3},              {"closebtn", "Button", 3},
      {"installBtn", "Button", 1},          {"pathEdit", "Edit", 1},
      {"browseBtn", "Button", 1},           {"diskText", "Text", 1},
      {"diskTextError", "Text", 1},         {"OptLicense", "Option", 1},
      {"labelStatic", "Label", 1},          {"btnLicense", "Button", 1},
      {"progressLayout", "VerticalLayout", 1}, {"progressTip", "Text", 1},
      {"progressBar", "Progress", 1},       {"OptStartOn", "Option", 1},
      {"OptStartOnStatic", "Label", 1},     {"OptDesktop", "Option", 1},
      {"OptDesktopStatic", "Label", 1},     {"OptStartMenu", "Option", 1},
      {"OptStartMenuStatic", "Label", 1},   {"OptTaskBar", "Option", 1},
      {"OptTaskBarStatic", "Label", 1},     {"btnStartTy", "Button", 1},
  };
  for (const auto& c : cases) {
    auto found = m_window.GetManager().FindControls(c.name);
    ASSERT_EQ(found.size(), c.count) << c.name;
    for (Control* control : found) EXPECT_STREQ(control->GetClass(), c.type) << c.name;
  }
  // The window's init hook runs once per open, not once per page.
  EXPECT_EQ(m_window.initCalls, 1);
}

TEST_F(MainLayoutTest, StartsWithTheValuesTheInstallerReliesOn) {
  // The install button starts disabled; the path box starts with its default folder and the user
  // data "valid", and only the normal disk text is shown, not the error one.
  auto* installBtn = m_window.FindControl("installBtn");
  EXPECT_FALSE(installBtn->IsEnabled());
  auto* pathEdit = m_window.FindControlAs<Edit>("pathEdit");
  ASSERT_NE(pathEdit, nullptr);
  EXPECT_EQ(pathEdit->GetText(), "C:\\KAVOEM");
  EXPECT_EQ(pathEdit->GetUserData(), "valid");
  EXPECT_FALSE(m_window.FindControl("diskTextError")->IsVisible());
  EXPECT_TRUE(m_window.FindControl("diskText")->IsVisible());
  EXPECT_EQ(m_window.FindControl("diskText")->GetText(), "正在获取版本信息...");
  const struct {
    const char* name;
    bool selected;
  } options[] = {
      {"OptLicense", true}, {"OptStartOn", false}, {"OptDesktop", true}, {"OptStartMenu", false}, {"OptTaskBar", true},
  };
  for (const auto& o : options) {
    auto* option = m_window.FindControlAs<Option>(o.name);
    ASSERT_NE(option, nullptr) << o.name;
    EXPECT_EQ(option->IsSelected(), o.selected) << o.name;
  }
  // The tab layout starts on page 0, and the progress bar starts at 0 in a range of 0 to 100, with
  // its tip reading 0%.
  auto* tab = m_window.FindControlAs<TabLayout>("stepTabLayout");
  EXPECT_EQ(tab->GetCurSel(), 0);
  auto* progress = m_window.FindControlAs<Progress>("progressBar");
  EXPECT_EQ(progress->GetMinValue(), 0);
  EXPECT_EQ(progress->GetMaxValue(), 100);
  EXPECT_EQ(progress->GetValue(), 0);
  EXPECT_EQ(m_window.FindControl("progressTip")->GetText(), "0%");
  EXPECT_EQ(m_window.FindControl("btnLicense")->GetText(), "用户许可协议");
  EXPECT_EQ(m_window.FindControl("labelStatic")->GetText(), "阅读并同意");
  EXPECT_EQ(m_window.FindControl("OptTaskBarStatic")->GetText(), "添加到任务栏");
}

TEST_F(MainLayoutTest, PageOneShowsTheFirstSlideshowPicture) {
  Control* item2 = m_window.FindControl("item2");
  // Skin names may use either separator, so they are normalized before comparing; the picture's
  // width of 530 equals the window's.
  EXPECT_EQ(NormalizeSkinName(item2->GetBkImage()), "bk_local/1.png");
  EXPECT_EQ(m_window.GetManager().Images().GetSize(item2->GetBkImage()).cx, 530);
  EXPECT_EQ(NormalizeSkinName(m_window.FindControl("root")->GetBkImage()), "bk/defaultbk.png");
  EXPECT_EQ(NormalizeSkinName(m_window.FindControl("item3")->GetBkImage()), "bk/defaultbk3.png");
}

TEST_F(MainLayoutTest, EveryPageCarriesItsOwnTitleBar) {
  auto bars = m_window.GetManager().FindControls("syslayout");
  ASSERT_EQ(bars.size(), 3u);
  const char* pages[] = {"item1", "item2", "item3"};
  for (size_t i = 0; i < bars.size(); ++i) {
    Control* page = bars[i];
    while (page && page->GetName().compare(0, 4, "item") != 0) page = page->GetParent();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetName(), pages[i]);
    EXPECT_EQ(bars[i]->GetHeight(), 31);
  }
  auto closes = m_window.GetManager().FindControls("closebtn");
  ASSERT_EQ(closes.size(), 3u);
  for (Control* close : closes) {
    // The pages overlap in the tab layout, so every close button sits at the same rectangle.
    EXPECT_TRUE(SameRect(close->GetPos(), RECT{498, 8, 526, 32})) << RectText(close->GetPos());
    EXPECT_EQ(close->GetToolTip(), "关闭");
  }
  EXPECT_EQ(m_window.GetManager().FindControls("minbtn")[0]->GetToolTip(), "最小化");
}

TEST_F(MainLayoutTest, TakesItsSizeAndPlacesControlsWhereTheLayoutSays) {
  // The layout gives the window 530 by 360 pixels; the caption area ends at 64 and the minimum
  // width equals the client width.
  SIZE size = ClientSize(m_window.GetHWND());
  EXPECT_EQ(size.cx, 530);
  EXPECT_EQ(size.cy, 360);
  EXPECT_EQ(m_window.GetManager().Attributes().caption.bottom, 64);
  EXPECT_EQ(m_window.GetManager().Attributes().minSize.cx, 530);
  const struct {
    const char* name;
    RECT rect;
  } cases[] = {
      {"installBtn", {183, 183, 345, 229}}, {"pathEdit", {60, 274, 396, 299}}, {"browseBtn", {406, 274, 470, 299}},
      {"btnStartTy", {184, 274, 346, 320}}, {"progressTip", {0, 333, 45, 356}}, {"progressBar", {0, 356, 530, 360}},
      {"OptStartOn", {100, 180, 115, 195}}, {"OptTaskBar", {300, 208, 315, 223}}, {"item2", {0, 0, 530, 360}},
  };
  // Positions are in window coordinates: the progress bar is the bottom four rows, 356 to 360, and
  // its tip fills the 23 rows above it.
  for (const auto& c : cases) {
    RECT r = m_window.FindControl(c.name)->GetPos();
    EXPECT_TRUE(SameRect(r, c.rect)) << c.name << " at " << RectText(r);
  }
  EXPECT_EQ(m_window.FindControl("OptLicense")->GetWidth(), 15);
  EXPECT_EQ(m_window.FindControl("OptLicense")->GetHeight(), 15);
}

// Pictures are drawn at the sizes of their areas, never squeezed.
TEST_F(MainLayoutTest, ButtonPicturesFitTheirControls) {
  // Every non-empty state picture of every button must decode to exactly the button's size; a
  // picture that is not found has size 0 and fails here.
  ImageCache& images = m_window.GetManager().Images();
  int checked = 0;
  for (Control* c : m_window.GetManager().GetAllControls()) {
    auto* button = dynamic_cast<Button*>(c);
    if (!button) continue;
    for (const std::string* image : {&button->GetNormalImage(), &button->GetHotImage(), &button->GetPushedImage(),
                                     &button->GetDisabledImage()}) {
      if (image->empty()) continue;
      SIZE size = images.GetSize(*image);
      EXPECT_EQ(size.cx, button->GetWidth()) << c->GetName() << " " << *image;
      EXPECT_EQ(size.cy, button->GetHeight()) << c->GetName() << " " << *image;
      ++checked;
    }
  }
  // At least 25 pictures must have been checked, so the test cannot pass when no buttons are
  // found.
  EXPECT_GE(checked, 25);
  auto* edit = m_window.FindControlAs<Edit>("pathEdit");
  // The edit box and the progress tip are checked by width only.
  EXPECT_EQ(images.GetSize(edit->GetNormalImage()).cx, 336);
  EXPECT_EQ(images.GetSize(m_window.FindControl("progressTip")->GetBkImage()).cx, 45);
}

// The popup's caption area is 36 high, it has no shadow, and its OK-only button starts hidden
// while the two-button row shows.
TEST(PopupLayoutTest, ShowsTwoButtonsSideBySideAndHidesTheOkOnlyButton) {
  TestWindow popup("popup.xml");
  ASSERT_TRUE(popup.Open(nullptr, false));
  SIZE size = ClientSize(popup.GetHWND());
  EXPECT_EQ(size.cx, 396);
  EXPECT_EQ(size.cy, 146);
  EXPECT_EQ(popup.GetManager().Attributes().caption.bottom, 36);
  EXPECT_FALSE(popup.GetManager().Attributes().shadow);
  for (const char* name : {"root", "titleLayout", "title", "closebtn", "tipLayout", "tipIcon", "tipContent",
                           "controlLayout", "continueUp", "cancelUp", "onlyOkBtn"}) {
    EXPECT_NE(popup.FindControl(name), nullptr) << name;
  }
  EXPECT_EQ(popup.FindControl("title")->GetText(), "提示");
  EXPECT_EQ(popup.FindControl("tipContent")->GetText(), "");
  EXPECT_FALSE(popup.FindControl("onlyOkBtn")->IsVisible());
  RECT cont = popup.FindControl("continueUp")->GetPos();
  RECT cancel = popup.FindControl("cancelUp")->GetPos();
  EXPECT_EQ(cont.right - cont.left, 74);
  EXPECT_EQ(cancel.left, cont.right + 10);
  EXPECT_EQ(cancel.top, cont.top);
  // Two 74-pixel buttons with a 10-pixel gap take 158 pixels, and (396 - 158) / 2 = 119 places the
  // first one; the second then starts at 119 + 74 + 10 = 203.
  EXPECT_EQ(cont.left, 119);
  // Shown (as an OK-only popup does), the single button floats at 43,0 of its row.
  popup.FindControl("onlyOkBtn")->SetVisible(true);
  // Changing visibility moves controls only after EnsureLayout recomputes their positions.
  popup.GetManager().EnsureLayout();
  RECT ok = popup.FindControl("onlyOkBtn")->GetPos();
  EXPECT_EQ(ok.left, cont.left + 43);
  EXPECT_EQ(ok.right - ok.left, 74);
}

// A shadow picture that cannot be found reads as size 0, yet the window still opens.
TEST(LicenseLayoutTest, OpensAlthoughItsShadowPictureIsMissing) {
  TestWindow license("license.xml");
  ASSERT_TRUE(license.Open(nullptr, false));
  EXPECT_EQ(license.GetManager().Attributes().shadowImage, "bk/shadow.png");
  EXPECT_EQ(license.GetManager().Images().GetSize("bk/shadow.png").cx, 0);
  SIZE size = ClientSize(license.GetHWND());
  EXPECT_EQ(size.cx, 530);
  EXPECT_EQ(size.cy, 360);
  // The minimum width of 538 is set apart from the 530-pixel client width.
  EXPECT_EQ(license.GetManager().Attributes().minSize.cx, 538);
  Control* ok = license.FindControl("bigOkBtn");
  ASSERT_NE(ok, nullptr);
  EXPECT_TRUE(SameRect(ok->GetPos(), RECT{217, 321, 331, 354})) << RectText(ok->GetPos());
  auto* text = license.FindControlAs<RichEdit>("licenseText");
  ASSERT_NE(text, nullptr);
  const std::wstring& body = text->GetTextW();
  const wchar_t* sections[] = {L"一、", L"二、", L"三、", L"四、", L"五、", L"六、",
                               L"七、", L"八、", L"九、", L"十、", L"十一、", L"十二、"};
  // Each numbered section heading must appear in the loaded text.
  for (const wchar_t* s : sections) EXPECT_NE(body.find(s), std::wstring::npos);
  EXPECT_NE(body.find(L"Kavren Advisory Co., Ltd."), std::wstring::npos);
  EXPECT_GT(text->GetScrollRange(), 0) << "the text is longer than its box";
  text->ScrollBy(100000);
  // Scrolling far past the end stops at the scroll range.
  EXPECT_EQ(text->GetScrollPos(), text->GetScrollRange());
}

}  // namespace
}  // namespace ui
}  // namespace lumora
