// The modal loop on a worker thread: the owner (on the test's thread) is
// disabled while the dialog runs and enabled again before the dialog is
// destroyed; a WM_QUIT ends the loop and is passed on.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/ui/test_window.h"

namespace lumora {
namespace ui {
namespace {

using testing::PumpUntil;
using testing::TestWindow;

struct ModalRun {
  std::atomic<HWND> dialog{nullptr};
  std::atomic<DWORD> threadId{0};
  std::atomic<bool> finished{false};
  std::atomic<UINT> code{0};
  std::atomic<BOOL> ownerEnabledAtDestroy{-1};
  std::atomic<bool> quitPassedOn{false};
  std::atomic<int> closeIndex{-1};
};

void RunPopup(HWND owner, ModalRun* run) {
  TestWindow popup("popup.xml", "LumoraUiModalWnd");
  if (popup.Create(owner, "提示", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, 0, 0, 396, 146)) {
    popup.CenterWindow();
    run->closeIndex = popup.FindControl("closebtn")->GetIndex();
    run->threadId = ::GetCurrentThreadId();
    run->dialog = popup.GetHWND();
    run->code = popup.ShowModal();
    run->ownerEnabledAtDestroy = popup.ownerEnabledAtDestroy;
    MSG msg;
    run->quitPassedOn = ::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
  }
  run->finished = true;
}

class ModalLoopTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_owner.Open()); }
  TestWindow m_owner{"main.xml", "LumoraUiOwnerWnd"};
};

TEST_F(ModalLoopTest, DisablesTheOwnerOnAnotherThreadAndEnablesItBeforeDestroying) {
  HWND owner = m_owner.GetHWND();
  ASSERT_TRUE(::IsWindowEnabled(owner));
  ModalRun run;
  std::thread worker(RunPopup, owner, &run);
  // The owner's thread keeps pumping, as the installer's UI thread does.
  ASSERT_TRUE(PumpUntil([&] { return run.dialog.load() && !::IsWindowEnabled(owner); }));
  EXPECT_EQ(::GetWindow(run.dialog, GW_OWNER), owner);
  EXPECT_FALSE(run.finished);
  // The popup's close button, clicked the way assistive tools do: the kit's
  // default handling closes with code 1.
  ::PostMessageW(run.dialog, PaintManager::kMsgActivateControl, static_cast<WPARAM>(run.closeIndex.load()), 0);
  ASSERT_TRUE(PumpUntil([&] { return run.finished.load(); }));
  worker.join();
  EXPECT_EQ(run.code, 1u);
  EXPECT_EQ(run.ownerEnabledAtDestroy, TRUE);
  EXPECT_TRUE(::IsWindowEnabled(owner));
  EXPECT_FALSE(::IsWindow(run.dialog));
  EXPECT_FALSE(run.quitPassedOn);
}

TEST_F(ModalLoopTest, QuitEndsTheLoopClosesTheDialogAndIsPostedAgain) {
  HWND owner = m_owner.GetHWND();
  ModalRun run;
  std::thread worker(RunPopup, owner, &run);
  ASSERT_TRUE(PumpUntil([&] { return run.dialog.load() && !::IsWindowEnabled(owner); }));
  ::PostThreadMessageW(run.threadId, WM_QUIT, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return run.finished.load(); }));
  worker.join();
  EXPECT_EQ(run.code, static_cast<UINT>(IDOK)) << "no Close(): the initial code";
  EXPECT_EQ(run.ownerEnabledAtDestroy, TRUE);
  EXPECT_TRUE(::IsWindowEnabled(owner));
  EXPECT_FALSE(::IsWindow(run.dialog));
  EXPECT_TRUE(run.quitPassedOn);
}

TEST_F(ModalLoopTest, DialogWithoutOwnerRunsOnTheCallingThread) {
  ModalRun run;
  std::thread worker(RunPopup, nullptr, &run);
  ASSERT_TRUE(PumpUntil([&] { return run.dialog.load() != nullptr; }));
  EXPECT_TRUE(::IsWindowEnabled(m_owner.GetHWND()));
  ::PostMessageW(run.dialog, WM_CLOSE, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return run.finished.load(); }));
  worker.join();
  EXPECT_FALSE(::IsWindow(run.dialog));
}

}  // namespace
}  // namespace ui
}  // namespace lumora
