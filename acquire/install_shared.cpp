/*
 * Starts a suspended thread with a heap copy of the start data, stores its handle in the slot,
 * then resumes it; the thread takes the copy through AdoptThreadStart.
 */
#include "acquire/install_shared.h"

#include <process.h>

bool StartSharedThread(ThreadProc proc, const CThreadStart& start, CThreadSlot& slot) {
  auto* arg = new CThreadStart(start);
  HANDLE thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, proc, arg, CREATE_SUSPENDED, nullptr));
  if (!thread) {
    delete arg;
    return false;
  }
  slot.Set(thread);
  ResumeThread(thread);
  return true;
}

std::unique_ptr<CThreadStart> AdoptThreadStart(void* arg) {
  return std::unique_ptr<CThreadStart>(static_cast<CThreadStart*>(arg));
}
