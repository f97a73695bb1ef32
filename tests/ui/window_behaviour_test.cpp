// Behaviour of a kit window: message map, default close, focus and
// "killfocus", keyboard, hover, setters, timers, accessibility, sizing
// borders and the kit-drawn shadow.
#include <windows.h>
#include <oleacc.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "common/unique_handle.h"
#include "tests/ui/test_window.h"
#include "ui/accessible.h"
#include "ui/window_shadow.h"

namespace lumora {
namespace ui {
namespace {

using testing::PumpMessages;
using testing::PumpUntil;
using testing::TestWindow;

// Exact match against any recorded note, so the tests check that a note appears without depending
// on the order of notes.
bool Has(const std::vector<std::string>& notes, const std::string& note) {
  return std::find(notes.begin(), notes.end(), note) != notes.end();
}

// A window with its own map entries before the kit's, and a timer counter.
class MappedWindow : public TestWindow {
 public:
  MappedWindow() : TestWindow("main.xml", "LumoraUiMappedWnd") {}
  // Incremented only by the map entry for "textchanged" from "pathEdit", never by the kit's own
  // handlers.
  int pathChanges = 0;
  int clicks = 0;
  int timerTicks = 0;
  // When true, clicks are counted but the kit's OnClick is skipped, so buttons such as "closebtn"
  // lose their default action.
  bool replaceClick = false;

 protected:
  void OnPathChanged(Notification& msg) { ++pathChanges; }
  void OnClick(Notification& msg) override {
    ++clicks;
    if (!replaceClick) WindowImplBase::OnClick(msg);
  }
  // Counts only timer id 1000. It sets bHandled to FALSE so every message, timers included, still
  // goes on to the kit's normal handling.
  LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override {
    if (msg == WM_TIMER && wParam == 1000) ++timerTicks;
    bHandled = FALSE;
    return 0;
  }
  // The entry table ends in an all-null row. The map links to the kit's kNotifyMap, so a
  // notification not matched here is looked up in the kit's entries next.
  const NotifyMap* GetNotifyMap() const override {
    static const NotifyMapEntry entries[] = {
        {"textchanged", "pathEdit", static_cast<NotifyHandler>(&MappedWindow::OnPathChanged)},
        {nullptr, nullptr, nullptr},
    };
    static const NotifyMap map = {&WindowImplBase::kNotifyMap, entries};
    return &map;
  }
};

// Integer midpoint in the coordinates GetPos uses; for example, a 162 x 46 rectangle at 183,183
// gives 264,206.
POINT Center(Control* c) {
  RECT r = c->GetPos();
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The move comes first so the control under the point is tracked as hot before the button goes
// down. SendMessageW is synchronous, so all three messages are handled before this returns.
void ClickAt(HWND hwnd, POINT pt) {
  LPARAM lp = MAKELPARAM(pt.x, pt.y);
  ::SendMessageW(hwnd, WM_MOUSEMOVE, 0, lp);
  ::SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, lp);
  ::SendMessageW(hwnd, WM_LBUTTONUP, 0, lp);
}

// Writes Shift into this thread's key state so the window sees Shift+key (0x80 is the down bit),
// then clears it again so later presses are not shifted.
void PressKey(HWND hwnd, WPARAM key, bool shift = false) {
  BYTE state[256] = {};
  ::GetKeyboardState(state);
  state[VK_SHIFT] = shift ? 0x80 : 0;
  ::SetKeyboardState(state);
  ::SendMessageW(hwnd, WM_KEYDOWN, key, 0);
  state[VK_SHIFT] = 0;
  ::SetKeyboardState(state);
}

// The box holds margins: left 4, top 5, right 6, bottom 7. With a 100 x 80 client, x < 4 is the
// left edge, x >= 100 - 6 = 94 the right, y < 5 the top and y >= 80 - 7 = 73 the bottom. A corner
// needs two edges at once, and each case sits one pixel either side of a boundary.
TEST(SizingBorderTest, MarginsOfTheSizeBoxGiveTheBorders) {
  const RECT client{0, 0, 100, 80};
  const RECT box{4, 5, 6, 7};
  struct Case {
    POINT pt;
    UINT hit;
  };
  const Case cases[] = {
      {{0, 0}, HTTOPLEFT},       {{50, 4}, HTTOP},        {{99, 0}, HTTOPRIGHT}, {{3, 40}, HTLEFT},
      {{4, 40}, HTNOWHERE},      {{50, 40}, HTNOWHERE},   {{93, 40}, HTNOWHERE}, {{94, 40}, HTRIGHT},
      {{50, 5}, HTNOWHERE},      {{50, 72}, HTNOWHERE},   {{50, 73}, HTBOTTOM},  {{0, 79}, HTBOTTOMLEFT},
      {{99, 79}, HTBOTTOMRIGHT},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.hit, SizingBorderHit(box, client, c.pt)) << c.pt.x << "," << c.pt.y;
  }
  // "sizebox" 0,0,0,0 (every skin window): no sizing border anywhere.
  for (POINT pt : {POINT{0, 0}, POINT{99, 79}, POINT{0, 40}}) {
    EXPECT_EQ(static_cast<UINT>(HTNOWHERE), SizingBorderHit(RECT{0, 0, 0, 0}, client, pt));
  }
}

// With no size box, hit testing falls back to the caption and client areas instead of any sizing
// border.
TEST(SizingBorderTest, SkinWindowsWithoutASizeBoxHaveNoBorder) {
  TestWindow window("main.xml", "LumoraUiSizeBoxWnd");
  ASSERT_TRUE(window.Open());
  RECT rect;
  ::GetWindowRect(window.GetHWND(), &rect);
  // The top-left corner lies in the caption area, the bottom-right one in the client.
  EXPECT_EQ(HTCAPTION, ::SendMessageW(window.GetHWND(), WM_NCHITTEST, 0, MAKELPARAM(rect.left, rect.top)));
  EXPECT_EQ(HTCLIENT, ::SendMessageW(window.GetHWND(), WM_NCHITTEST, 0, MAKELPARAM(rect.right - 1, rect.bottom - 1)));
  ::DestroyWindow(window.GetHWND());
}

// From these cases: distance 0 gives the full darkness, any distance at or past the size gives 0,
// and a size of 0 gives 0 everywhere.
TEST(ShadowTest, AlphaFadesFromTheDarknessToNothing) {
  EXPECT_EQ(75, ShadowAlpha(0.0, 4, 75, 200));
  EXPECT_EQ(0, ShadowAlpha(4.0, 4, 75, 200));
  EXPECT_EQ(0, ShadowAlpha(10.0, 4, 75, 200));
  EXPECT_EQ(0, ShadowAlpha(0.0, 0, 75, 200));
  // A straight fade at sharpness 255: half way, half the darkness.
  EXPECT_EQ(100, ShadowAlpha(2.0, 4, 200, 255));
  // Softer below 255: less than the straight fade, and falling all the way.
  EXPECT_LT(ShadowAlpha(2.0, 4, 200, 200), 100);
  // Starts at 256, above any alpha, so the first sample passes; the eight samples from 0 to 3.5
  // must each be strictly lower than the one before.
  int last = 256;
  for (double d = 0.0; d < 4.0; d += 0.5) {
    const int alpha = ShadowAlpha(d, 4, 75, 200);
    EXPECT_LT(alpha, last) << d;
    last = alpha;
  }
}

// Always returns TRUE so enumeration visits every window of the thread. A class name longer than
// the 64-character buffer is cut short and cannot match.
BOOL CALLBACK CollectShadow(HWND hwnd, LPARAM param) {
  wchar_t name[64] = {};
  ::GetClassNameW(hwnd, name, 64);
  if (std::wstring(name) == L"LumoraWindowShadow") reinterpret_cast<std::vector<HWND>*>(param)->push_back(hwnd);
  return TRUE;
}

// The shadow windows of this thread.
std::vector<HWND> ShadowWindows() {
  std::vector<HWND> found;
  ::EnumThreadWindows(::GetCurrentThreadId(), &CollectShadow, reinterpret_cast<LPARAM>(&found));
  return found;
}

TEST(ShadowTest, MainWindowHasAShadowThatFollowsIt) {
  TestWindow window("main.xml", "LumoraUiShadowWnd");
  // Opened hidden, so the checks below show the shadow stays hidden until the window itself is
  // shown.
  ASSERT_TRUE(window.Open(nullptr, false));
  std::vector<HWND> shadows = ShadowWindows();
  ASSERT_EQ(1u, shadows.size());
  const HWND shadow = shadows[0];
  const LONG_PTR exStyle = ::GetWindowLongPtrW(shadow, GWL_EXSTYLE);
  EXPECT_EQ(WS_EX_LAYERED | WS_EX_TRANSPARENT, exStyle & (WS_EX_LAYERED | WS_EX_TRANSPARENT));
  EXPECT_FALSE(::IsWindowVisible(shadow));  // the window is not shown yet

  ::SetWindowPos(window.GetHWND(), nullptr, 100, 120, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
  // Lets any queued work from the move and show run before the shadow is checked.
  PumpMessages();
  EXPECT_TRUE(::IsWindowVisible(shadow));
  RECT rect, around;
  ::GetWindowRect(window.GetHWND(), &rect);
  ::GetWindowRect(shadow, &around);
  // main.xml: shadowsize 4 on every side of the 530 x 360 window.
  EXPECT_EQ((RECT{100, 120, 630, 480}.left), rect.left);
  // The shadow is a ring that reaches 4 pixels past the window on every side.
  EXPECT_EQ(rect.left - 4, around.left);
  EXPECT_EQ(rect.top - 4, around.top);
  EXPECT_EQ(rect.right + 4, around.right);
  EXPECT_EQ(rect.bottom + 4, around.bottom);
  // Where it stacks is not checked: without a window manager (Wine under
  // Xvfb) a newly shown window ends up in front whatever was asked, which
  // is why the shadow is a ring that leaves the window's own area clear.

  ::SetWindowPos(window.GetHWND(), nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  PumpMessages();
  ::GetWindowRect(shadow, &around);
  // After the move to 40,30 the ring follows: 40 - 4 = 36 and 30 - 4 = 26.
  EXPECT_EQ(36, around.left);
  EXPECT_EQ(26, around.top);

  // Hiding the window hides the shadow, and destroying the window destroys the shadow with it.
  window.ShowWindow(false);
  EXPECT_FALSE(::IsWindowVisible(shadow));
  ::DestroyWindow(window.GetHWND());
  EXPECT_FALSE(::IsWindow(shadow));
}

TEST(ShadowTest, NoShadowWhereTheLayoutHasNoneOrItsPictureIsMissing) {
  for (const char* layout : {"popup.xml", "license.xml"}) {
    // Labels any failure with the layout that produced it.
    SCOPED_TRACE(layout);
    TestWindow window(layout, "LumoraUiNoShadowWnd");
    ASSERT_TRUE(window.Open());
    EXPECT_TRUE(ShadowWindows().empty());
    ::DestroyWindow(window.GetHWND());
  }
}

TEST(WindowBehaviourTest, MessageMapRoutesToTheMostDerivedEntryThenTheKit) {
  MappedWindow window;
  // Set before Open, so the close button is already stripped of the kit's action when it is
  // activated below.
  window.replaceClick = true;
  ASSERT_TRUE(window.Open());
  auto* edit = window.FindControlAs<Edit>("pathEdit");
  edit->TypeText(L"D:\\Apps");
  // Typing raises exactly one "textchanged", and it reaches this window's own map entry.
  EXPECT_EQ(window.pathChanges, 1);
  EXPECT_EQ(edit->GetText(), "D:\\Apps");
  edit->SetText("E:\\KAVOEM");  // set by code: no notification
  EXPECT_EQ(window.pathChanges, 1);
  window.FindControl("browseBtn")->Activate();
  // Counted by the override, which here does not call the kit.
  EXPECT_EQ(window.clicks, 1);
  // The replaced click handler keeps "closebtn" from closing.
  window.FindControl("closebtn")->Activate();
  // Pumping would deliver a posted WM_CLOSE if one had been sent; the window staying alive shows
  // none was.
  PumpMessages();
  EXPECT_FALSE(window.destroyed);
}

TEST(WindowBehaviourTest, KitClosesOnCloseButtonWithCodeOne) {
  MappedWindow window;
  ASSERT_TRUE(window.Open());
  window.FindControl("closebtn")->Activate();
  // Closing goes through the message queue, so the window still exists straight after Activate.
  EXPECT_FALSE(window.destroyed) << "Close posts WM_CLOSE";
  EXPECT_TRUE(PumpUntil([&] { return window.destroyed; }));
  // Once the window is destroyed, its handle is cleared.
  EXPECT_EQ(window.GetHWND(), nullptr);
}

TEST(WindowBehaviourTest, ClickingElsewhereTakesTheFocusFromTheEdit) {
  TestWindow window("main.xml");
  ASSERT_TRUE(window.Open());
  ::SetForegroundWindow(window.GetHWND());
  auto* edit = window.FindControlAs<Edit>("pathEdit");
  ClickAt(window.GetHWND(), Center(edit));
  PumpMessages();
  // Focus lives in two places: the operating system's focus on the host window, and the kit's
  // focus on the edit.
  ASSERT_EQ(::GetFocus(), edit->GetHostWindow());
  EXPECT_EQ(window.GetManager().GetFocus(), edit);
  // Cleared so only the notes from the next click are checked.
  window.notes.clear();
  ClickAt(window.GetHWND(), Center(window.FindControl("browseBtn")));
  PumpMessages();
  EXPECT_TRUE(Has(window.notes, "killfocus pathEdit"));
  EXPECT_TRUE(Has(window.notes, "click browseBtn"));
  // A click on empty background takes it too.
  ClickAt(window.GetHWND(), Center(edit));
  window.notes.clear();
  ClickAt(window.GetHWND(), POINT{20, 200});
  PumpMessages();
  EXPECT_TRUE(Has(window.notes, "killfocus pathEdit"));
}

TEST(WindowBehaviourTest, OptionSendsClickBeforeItToggles) {
  class Probe : public TestWindow {
   public:
    Probe() : TestWindow("main.xml", "LumoraUiProbeWnd") {}
    bool selectedAtClick = false;

   protected:
    void OnClick(Notification& msg) override {
      // Records the option's state at the moment the click notification arrives. It does not call
      // the kit, so no other click handling runs.
      if (msg.pSender->GetName() == "OptLicense") selectedAtClick = static_cast<Option*>(msg.pSender)->IsSelected();
    }
  } window;
  ASSERT_TRUE(window.Open());
  auto* option = window.FindControlAs<Option>("OptLicense");
  ClickAt(window.GetHWND(), Center(option));
  // The option starts selected: it is still selected when the click arrives and only afterwards
  // toggles off.
  EXPECT_TRUE(window.selectedAtClick);
  EXPECT_FALSE(option->IsSelected());
  // A disabled button neither turns hot nor clicks.
  window.notes.clear();
  Control* install = window.FindControl("installBtn");
  ClickAt(window.GetHWND(), Center(install));
  EXPECT_FALSE(install->IsHot());
  EXPECT_TRUE(window.notes.empty());
  ::SendMessageW(window.GetHWND(), WM_MOUSEMOVE, 0, MAKELPARAM(Center(window.FindControl("browseBtn")).x,
                                                               Center(window.FindControl("browseBtn")).y));
  // The same pointer move does make an enabled button hot.
  EXPECT_TRUE(window.FindControl("browseBtn")->IsHot());
}

TEST(WindowBehaviourTest, TabMovesBetweenEnabledControlsAndKeysPressThem) {
  TestWindow window("main.xml");
  ASSERT_TRUE(window.Open());
  ::SetForegroundWindow(window.GetHWND());
  HWND hwnd = window.GetHWND();
  // installBtn is disabled and skipped; the order wraps around.
  const char* order[] = {"minbtn", "closebtn", "pathEdit", "browseBtn", "OptLicense", "btnLicense", "minbtn"};
  // Focus starts nowhere, so the first Tab lands on "minbtn" and the seventh wraps back to it.
  for (const char* name : order) {
    PressKey(hwnd, VK_TAB);
    ASSERT_NE(window.GetManager().GetFocus(), nullptr);
    EXPECT_EQ(window.GetManager().GetFocus()->GetName(), name);
  }
  PressKey(hwnd, VK_TAB, true);
  EXPECT_EQ(window.GetManager().GetFocus()->GetName(), "btnLicense");
  PressKey(hwnd, VK_TAB, true);
  EXPECT_EQ(window.GetManager().GetFocus()->GetName(), "OptLicense");
  window.notes.clear();
  // With focus on the still-selected option, Space toggles it off and Return toggles it back on.
  PressKey(hwnd, VK_SPACE);
  EXPECT_FALSE(window.FindControlAs<Option>("OptLicense")->IsSelected());
  PressKey(hwnd, VK_RETURN);
  EXPECT_TRUE(window.FindControlAs<Option>("OptLicense")->IsSelected());
  // Shift+Tab from "OptLicense" goes to "browseBtn", and Return then clicks it.
  PressKey(hwnd, VK_TAB, true);
  PressKey(hwnd, VK_RETURN);
  EXPECT_TRUE(Has(window.notes, "click browseBtn"));
  // Tab inside the hosted edit leaves it too.
  window.GetManager().SetFocus(window.FindControl("pathEdit"), true);
  ::SendMessageW(window.FindControlAs<Edit>("pathEdit")->GetHostWindow(), WM_KEYDOWN, VK_TAB, 0);
  EXPECT_EQ(window.GetManager().GetFocus()->GetName(), "browseBtn");
  // Esc acts as the shown page's close button.
  PressKey(hwnd, VK_ESCAPE);
  EXPECT_TRUE(Has(window.notes, "click closebtn"));
  // The click from Esc closes the window through the queue, as with the close button.
  EXPECT_TRUE(PumpUntil([&] { return window.destroyed; }));
}

TEST(WindowBehaviourTest, SettersChangeWhatShowsAndTabSelectionHidesTheEdit) {
  TestWindow window("main.xml");
  ASSERT_TRUE(window.Open());
  auto* edit = window.FindControlAs<Edit>("pathEdit");
  EXPECT_TRUE(::IsWindowVisible(edit->GetHostWindow()));
  auto* tab = window.FindControlAs<TabLayout>("stepTabLayout");
  ASSERT_TRUE(tab->SelectItem(1));
  // Index 3 is refused, and the checks below show page 1 stays shown.
  EXPECT_FALSE(tab->SelectItem(3));
  // Native host windows are shown or hidden only when layout runs, so layout must finish before
  // their visibility is checked.
  window.GetManager().EnsureLayout();
  EXPECT_FALSE(::IsWindowVisible(edit->GetHostWindow()));
  EXPECT_FALSE(edit->IsReallyVisible());
  EXPECT_TRUE(window.FindControl("progressBar")->IsReallyVisible());
  // "closebtn" exists on more than one page. FindShownControl returns the copy on the current
  // page, which is the second one FindControls lists.
  EXPECT_EQ(window.GetManager().FindShownControl("closebtn"), window.GetManager().FindControls("closebtn")[1]);

  window.FindControlAs<Progress>("progressBar")->SetValue(37);
  EXPECT_EQ(window.FindControlAs<Progress>("progressBar")->GetValue(), 37);
  window.FindControlAs<Progress>("progressBar")->SetValue(150);
  // Values above the top are clamped: 150 is stored as 100.
  EXPECT_EQ(window.FindControlAs<Progress>("progressBar")->GetValue(), 100);

  Control* tip = window.FindControl("progressTip");
  RECT r = tip->GetPos();
  ::OffsetRect(&r, 100, 0);
  tip->SetPos(r);
  window.GetManager().NeedLayout();
  window.GetManager().EnsureLayout();
  // The tip starts at left 0, so the 100-pixel offset gives 100. A relayout does not reset where a
  // floating control was moved.
  EXPECT_EQ(tip->GetPos().left, 100) << "a moved floating control keeps its place";

  window.FindControl("item2")->SetBkImage("bk_local\\4.png");
  EXPECT_EQ(window.FindControl("item2")->GetBkImage(), "bk_local\\4.png");
  Control* error = window.FindControl("diskTextError");
  error->SetText("当前路径不合法！");
  error->SetVisible(true);
  EXPECT_EQ(error->GetText(), "当前路径不合法！");
  edit->SetUserData("invalid");
  EXPECT_EQ(edit->GetUserData(), "invalid");
  edit->SetEnabled(false);
  // Disabling the edit also disables its native host window.
  EXPECT_FALSE(::IsWindowEnabled(edit->GetHostWindow()));
  ASSERT_TRUE(tab->SelectItem(0));
  window.GetManager().EnsureLayout();
  EXPECT_TRUE(error->IsReallyVisible());
  EXPECT_GT(error->GetWidth(), 0) << "auto width follows the text";
  // Painting every page with the changes must not fail.
  ::RedrawWindow(window.GetHWND(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

TEST(WindowBehaviourTest, TimersReachTheCustomMessageHandler) {
  MappedWindow window;
  ASSERT_TRUE(window.Open());
  // A 10 ms repeating timer. Waiting for two ticks shows it keeps firing and keeps reaching
  // HandleCustomMessage.
  window.SetTimer(1000, 10);
  EXPECT_TRUE(PumpUntil([&] { return window.timerTicks >= 2; }));
  window.KillTimer(1000);
}

TEST(WindowBehaviourTest, AccessibilityListsShownControlsAndClicksThem) {
  // Keeps COM initialised for the accessibility calls below.
  ScopedCoInit com;
  TestWindow window("main.xml");
  ASSERT_TRUE(window.Open());
  ComPtr<IAccessible> acc;
  ASSERT_EQ(::AccessibleObjectFromWindow(window.GetHWND(), static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                         acc.put_void()),
            S_OK);
  LONG count = 0;
  ASSERT_EQ(acc->get_accChildCount(&count), S_OK);
  auto children = AccessibleChildren(&window.GetManager());
  // The child count the window reports must match the kit's own list of accessible controls.
  ASSERT_EQ(static_cast<size_t>(count), children.size());
  // Builds the VT_I4 child id that IAccessible methods take to address one control.
  auto childOf = [&](const char* name) {
    VARIANT v;
    ::VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = AccessibleChildIdOf(&window.GetManager(), window.FindControl(name));
    return v;
  };
  // Only page 0's controls: one close button.
  int closes = 0;
  for (Control* c : children) closes += c->GetName() == "closebtn";
  EXPECT_EQ(closes, 1);
  // The progress bar is on hidden page 1, so it has no child id: 0.
  EXPECT_EQ(AccessibleChildIdOf(&window.GetManager(), window.FindControl("progressBar")), 0);

  // For each control: the expected name (nullptr means the name is not checked), the role, state
  // bits that must all be set, and bits that must all be clear.
  const struct {
    const char* name;
    const wchar_t* accName;
    LONG role;
    LONG stateOn;
    LONG stateOff;
  } cases[] = {
      {"installBtn", L"立即安装", ROLE_SYSTEM_PUSHBUTTON, STATE_SYSTEM_UNAVAILABLE, STATE_SYSTEM_INVISIBLE},
      {"closebtn", L"关闭", ROLE_SYSTEM_PUSHBUTTON, STATE_SYSTEM_FOCUSABLE, STATE_SYSTEM_UNAVAILABLE},
      {"OptLicense", L"阅读并同意用户许可协议", ROLE_SYSTEM_CHECKBUTTON, STATE_SYSTEM_CHECKED, 0},
      {"diskText", L"正在获取版本信息...", ROLE_SYSTEM_STATICTEXT, 0, STATE_SYSTEM_INVISIBLE},
      {"diskTextError", nullptr, ROLE_SYSTEM_STATICTEXT, STATE_SYSTEM_INVISIBLE, 0},
      {"pathEdit", L"安装路径", ROLE_SYSTEM_TEXT, STATE_SYSTEM_FOCUSABLE, 0},
      {"stepTabLayout", nullptr, ROLE_SYSTEM_PAGETABLIST, 0, 0},
  };
  for (const auto& c : cases) {
    VARIANT child = childOf(c.name);
    // Ids must be positive, since 0 addresses the window object itself.
    ASSERT_GT(child.lVal, 0) << c.name;
    BSTR name = nullptr;
    HRESULT hr = acc->get_accName(child, &name);
    if (c.accName) {
      EXPECT_EQ(hr, S_OK) << c.name;
      // A null name is compared as an empty string, so the failure output stays readable.
      EXPECT_EQ(std::wstring(name ? name : L""), c.accName) << c.name;
    }
    ::SysFreeString(name);
    VARIANT role, state;
    ASSERT_EQ(acc->get_accRole(child, &role), S_OK);
    EXPECT_EQ(role.lVal, c.role) << c.name;
    ASSERT_EQ(acc->get_accState(child, &state), S_OK);
    EXPECT_EQ(state.lVal & c.stateOn, c.stateOn) << c.name;
    EXPECT_EQ(state.lVal & c.stateOff, 0) << c.name;
  }
  BSTR value = nullptr;
  ASSERT_EQ(acc->get_accValue(childOf("pathEdit"), &value), S_OK);
  EXPECT_EQ(std::wstring(value), L"C:\\KAVOEM");
  ::SysFreeString(value);

  LONG x, y, w, h;
  ASSERT_EQ(acc->accLocation(&x, &y, &w, &h, childOf("installBtn")), S_OK);
  POINT origin{0, 0};
  ::ClientToScreen(window.GetHWND(), &origin);
  // accLocation gives screen coordinates; subtracting the client origin gives the button at
  // 183,183 in the client area.
  EXPECT_EQ(x - origin.x, 183);
  EXPECT_EQ(y - origin.y, 183);
  EXPECT_EQ(w, 162);
  EXPECT_EQ(h, 46);
  VARIANT hit;
  // Client point 200,200 lies inside 183..345 by 183..229, so the hit is the install button.
  ASSERT_EQ(acc->accHitTest(origin.x + 200, origin.y + 200, &hit), S_OK);
  EXPECT_EQ(hit.lVal, childOf("installBtn").lVal);

  // The default action clicks, later, from the window's queue.
  EXPECT_EQ(acc->accDoDefaultAction(childOf("OptLicense")), S_OK);
  // The action is queued, so the option is still selected here. The posted click then toggles it
  // off.
  EXPECT_TRUE(window.FindControlAs<Option>("OptLicense")->IsSelected());
  EXPECT_TRUE(PumpUntil([&] { return Has(window.notes, "click OptLicense"); }));
  EXPECT_FALSE(window.FindControlAs<Option>("OptLicense")->IsSelected());
  // A disabled control refuses its default action.
  EXPECT_NE(acc->accDoDefaultAction(childOf("installBtn")), S_OK) << "disabled";

  BSTR typed = ::SysAllocString(L"D:\\KAVOEM");
  EXPECT_EQ(acc->put_accValue(childOf("pathEdit"), typed), S_OK);
  ::SysFreeString(typed);
  EXPECT_EQ(window.FindControl("pathEdit")->GetText(), "D:\\KAVOEM");
  // Setting the value this way raises "textchanged" as typing does, unlike SetText.
  EXPECT_TRUE(Has(window.notes, "textchanged pathEdit"));

  // Progress value as a percentage, on page 1.
  window.FindControlAs<TabLayout>("stepTabLayout")->SelectItem(1);
  window.FindControlAs<Progress>("progressBar")->SetValue(37);
  ASSERT_EQ(acc->get_accValue(childOf("progressBar"), &value), S_OK);
  EXPECT_EQ(std::wstring(value), L"37%");
  ::SysFreeString(value);
}

}  // namespace
}  // namespace ui
}  // namespace lumora
