#include "Engine/paintwakeup.h"

#include <QDebug>

int StatePaint(PaintWakeup* wakeup) {
  qDebug("%p", static_cast<void*>(wakeup));
  if (wakeup == nullptr) return 0;
  {
    std::lock_guard<std::mutex> lock(wakeup->mutex);
    ++wakeup->pending;
  }
  wakeup->condition.notify_all();
  return 0;
}
