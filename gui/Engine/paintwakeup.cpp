/*
 * The count rises under the block's mutex and the wake-up follows after unlocking, so a waiter
 * testing pending cannot miss it.
 */
#include "Engine/paintwakeup.h"

#include "capplog.h"



int StatePaint(PaintWakeup* wakeup) {
  CAppLog::write(CAppLog::LOG_INFO, "paintwakeup", __LINE__, "StatePaint", "%p", static_cast<void*>(wakeup));
  if (wakeup == nullptr) return 0;
  {
    std::lock_guard<std::mutex> lock(wakeup->mutex);
    ++wakeup->pending;
  }
  wakeup->condition.notify_all();
  return 0;
}
