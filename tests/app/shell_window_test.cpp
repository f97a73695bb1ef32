// The main window and the two dialogs in-process (real windows under the
// test run's Xvfb), without the background threads: the progress tip, the
// slideshow order, the folder browser's result, the popup's buttons, owner
// and answers, and one licence object per opening.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>

#include "app/dialogs.h"
#include "app/main_frame.h"

namespace {

// Runs `action` on this thread from a timer once a top-level window of class
// `className` exists, while a modal loop runs.
struct WhenWindowShows {
  // Kept in function-local statics because Tick is a plain timer callback with no context pointer.
  // A second WhenWindowShows replaces the class and action of the first.
  static std::function<void(HWND)>& Action() {
    static std::function<void(HWND)> action;
    return action;
  }
  static const wchar_t*& ClassName() {
    static const wchar_t* name = nullptr;
    return name;
  }
  // Polls every 50 ms and ignores a window that exists but is not yet visible. It kills its own
  // timer before calling the action, so a timer message dispatched while the action runs does not
  // call it again.
  static void CALLBACK Tick(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND found = ::FindWindowW(ClassName(), nullptr);
    if (!found || !::IsWindowVisible(found)) return;
    ::KillTimer(nullptr, timer);
    Action()(found);
  }
  // A timer with no window posts WM_TIMER to this thread's queue. It therefore fires only while a
  // message loop on this thread dispatches, here the modal loop inside ShowPopup or ShowLicense.
  WhenWindowShows(const wchar_t* className, std::function<void(HWND)> action) {
    ClassName() = className;
    Action() = std::move(action);
    ::SetTimer(nullptr, 0, 50, &Tick);
  }
};

// Reads the object pointer the window library keeps in GWLP_USERDATA; dynamic_cast gives null if
// that object is not a T.
template <typename T>
T* WindowObject(HWND hwnd) {
  return dynamic_cast<T*>(reinterpret_cast<lumora::ui::WindowImplBase*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA)));
}

// Delivers the "click" notification straight through the window's manager, without a real mouse
// event.
void ClickControl(lumora::ui::WindowImplBase* window, const char* name) {
  window->GetManager().SendNotify(window->FindControl(name), "click");
}

class ShellWindowTest : public ::testing::Test {
 protected:
  // The hooks are installed before the frame is constructed, so the frame already sees them when
  // it is created.
  void SetUp() override {
    hooks_.replaceThreads = true;  // no background threads
    CMainFrame::SetTestHooks(&hooks_);
    frame_ = new CMainFrame();
    hwnd_ = frame_->Create(nullptr, kMainWindowTitle, WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                           WS_EX_WINDOWEDGE);
    ASSERT_NE(nullptr, hwnd_);
    ::ShowWindow(hwnd_, SW_SHOW);
  }
  void TearDown() override {
    if (::IsWindow(hwnd_)) ::DestroyWindow(hwnd_);  // deletes the frame
    // Empties the queue without dispatching, so messages left by this test are not handled during
    // the next one.
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    // Cleared because hooks_ dies with the fixture and later frames must not reach it.
    CMainFrame::SetTestHooks(nullptr);
  }
  CShellTestHooks hooks_;
  CMainFrame* frame_ = nullptr;
  HWND hwnd_ = nullptr;
};

// Rows 0% and 4% both expect left 0. The last row, 37 after 100, checks that the tip moves back to
// the left.
TEST_F(ShellWindowTest, ProgressTipFollowsTheFill) {
  frame_->m_pStepTab->SelectItem(1);
  const struct {
    int percent;
    int tipLeft;
    const char* text;
  } steps[] = {{0, 0, "0%"}, {4, 0, "4%"}, {50, 243, "50%"}, {95, 481, "95%"}, {100, 486, "100%"}, {37, 174, "37%"}};
  for (const auto& s : steps) {
    frame_->SetProgress(s.percent);
    // Layout is forced after each SetProgress, so the tip's position is read after the new value
    // has been laid out.
    frame_->GetManager().EnsureLayout();
    EXPECT_EQ(s.tipLeft, frame_->m_pProgressTip->GetPos().left) << s.percent;
    EXPECT_EQ(s.text, frame_->m_pProgressTip->GetText()) << s.percent;
    EXPECT_EQ(s.percent, frame_->m_pProgressBar->GetValue());
  }
  EXPECT_EQ(530, frame_->m_pProgressBar->GetWidth());
  EXPECT_EQ(45, frame_->m_pProgressTip->GetWidth());
}

// At STEP_READY a tick leaves the skin's picture in place. Each tick during the install steps
// advances one picture. After 7.png it wraps to 1.png, and at STEP_FINISH the picture stays where
// it was.
TEST_F(ShellWindowTest, SlideshowRunsOnlyWhileInstallingInProcessWideOrder) {
  for (const char* name : {"bk_local\\1.png", "bk_local\\4.png", "bk_local\\5.png", "bk_local\\6.png", "bk_local\\7.png"}) {
    frame_->m_pShared->m_vecSlidePic.Append(name);
  }
  frame_->m_pShared->m_bSlideShow = 1;
  frame_->m_pShared->m_nStep = STEP_READY;
  ::SendMessageW(hwnd_, WM_TIMER, TIMER_SLIDESHOW, 0);
  EXPECT_EQ("bk_local\\1.png", frame_->m_pItem2->GetBkImage());  // the skin's own

  const char* expected[] = {"bk_local\\4.png", "bk_local\\5.png", "bk_local\\6.png", "bk_local\\7.png",
                            "bk_local\\1.png", "bk_local\\4.png"};
  // Mixed step values show that the order depends only on the number of ticks taken while
  // installing, not on which install step is current.
  LONG steps[] = {STEP_DOWNLOAD, 3, STEP_EXTRACT, STEP_DOWNLOAD, STEP_DOWNLOAD, STEP_EXTRACT};
  for (int i = 0; i < 6; ++i) {
    frame_->m_pShared->m_nStep = steps[i];
    ::SendMessageW(hwnd_, WM_TIMER, TIMER_SLIDESHOW, 0);
    EXPECT_EQ(expected[i], frame_->m_pItem2->GetBkImage()) << i;
  }
  frame_->m_pShared->m_nStep = STEP_FINISH;
  ::SendMessageW(hwnd_, WM_TIMER, TIMER_SLIDESHOW, 0);
  EXPECT_EQ("bk_local\\4.png", frame_->m_pItem2->GetBkImage());
}

TEST_F(ShellWindowTest, BrowsedFolderGetsTheProductFolder) {
  const struct {
    const char* chosen;
    const char* path;
  } cases[] = {{"C:\\", "C:\\KAVOEM"}, {"C:\\Apps", "C:\\Apps\\KAVOEM"}, {"C:\\\x81\x5C", "C:\\\x81\x5C\\KAVOEM"}};
  // The edit's user data is set to "invalid" first, so each case shows ApplyBrowsedFolder marking
  // it "valid". In the third case the trail byte 0x5C is not taken as a trailing backslash, so a
  // separator is added before KAVOEM.
  for (const auto& c : cases) {
    frame_->m_pPathEdit->SetUserData("invalid");
    frame_->ApplyBrowsedFolder(c.chosen);
    EXPECT_EQ(c.path, frame_->m_pPathEdit->GetText());
    EXPECT_EQ(c.path, frame_->m_strInstallPath);
    EXPECT_EQ("valid", frame_->m_pPathEdit->GetUserData());
  }
}

struct PopupCase {
  int okOnly;
  const char* click;  // nullptr: the popup is ended by the quit message
  int answer;
};

TEST_F(ShellWindowTest, PopupButtonsOwnerAndAnswers) {
  const PopupCase cases[] = {{0, "continueUp", 1}, {0, "cancelUp", 0}, {0, "closebtn", 0}, {1, "onlyOkBtn", 1}};
  for (const PopupCase& c : cases) {
    bool continueShown = false, cancelShown = false, okShown = false;
    // A non-null dummy, so a null owner can be told apart from an action that never ran.
    HWND owner = reinterpret_cast<HWND>(1);
    std::string text;
    WhenWindowShows when(L"PopUpWnd", [&](HWND popup) {
      auto* window = WindowObject<CPopWnd>(popup);
      continueShown = window->m_pBtnContinue->IsVisible();
      cancelShown = window->m_pBtnCancel->IsVisible();
      okShown = window->m_pBtnOnlyOk->IsVisible();
      text = window->m_pTipContent->GetText();
      owner = ::GetWindow(popup, GW_OWNER);
      ClickControl(window, c.click);
    });
    // The popup runs its own modal loop, and the timer's action clicks inside it. Closing with
    // closebtn answers 0, the same as cancel.
    EXPECT_EQ(c.answer, frame_->ShowPopup("检测到主程序正在运行，是否需要强制关闭?", c.okOnly, 0)) << c.click;
    EXPECT_EQ(!c.okOnly, continueShown) << c.click;
    EXPECT_EQ(!c.okOnly, cancelShown) << c.click;
    EXPECT_EQ(c.okOnly != 0, okShown) << c.click;
    EXPECT_EQ(hwnd_, owner) << c.click;
    EXPECT_EQ("检测到主程序正在运行，是否需要强制关闭?", text);
  }
}

// With the main window hidden the popup gets no owner. The third ShowPopup argument, 1, gives the
// continue button the retry images.
TEST_F(ShellWindowTest, PopupHasNoOwnerWhileTheWindowIsHiddenAndShowsTheRetryLook) {
  ::ShowWindow(hwnd_, SW_HIDE);
  HWND owner = reinterpret_cast<HWND>(1);
  std::string normal, hot;
  WhenWindowShows when(L"PopUpWnd", [&](HWND popup) {
    owner = ::GetWindow(popup, GW_OWNER);
    auto* window = WindowObject<CPopWnd>(popup);
    normal = window->m_pBtnContinue->GetNormalImage();
    hot = window->m_pBtnContinue->GetHotImage();
    ClickControl(window, "continueUp");
  });
  EXPECT_EQ(1, frame_->ShowPopup("客户端版本信息获取失败,是否重试！", 0, 1));
  EXPECT_EQ(nullptr, owner);
  EXPECT_EQ("icon/retry_default.png", normal);
  EXPECT_EQ("icon/retry_hover.png", hot);
}

// Every opening raises CreatedCount by one, while LiveCount stays at 1. The dialog of the previous
// opening has therefore been deleted, and only the latest is alive.
TEST_F(ShellWindowTest, EachLicenceOpeningMakesAFreshDialogAndDeletesTheLastOne) {
  int created = CLicenseDlg::CreatedCount();
  for (int opening = 1; opening <= 2; ++opening) {
    bool ownerDisabled = false;
    WhenWindowShows when(L"LicenseDlg", [&](HWND dialog) {
      ownerDisabled = !::IsWindowEnabled(hwnd_);
      ClickControl(WindowObject<CLicenseDlg>(dialog), "bigOkBtn");
    });
    EXPECT_EQ(1, frame_->ShowLicense());
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(::IsWindowEnabled(hwnd_));
    EXPECT_EQ(created + opening, CLicenseDlg::CreatedCount());
    EXPECT_EQ(1, CLicenseDlg::LiveCount());
  }
}

}  // namespace
