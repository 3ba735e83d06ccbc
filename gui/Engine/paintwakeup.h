// The viewer's wake-up block: the player bridge counts a frame in and wakes
// the viewer's worker, which then has the GUI thread take the frame.
#pragma once

#include <condition_variable>
#include <mutex>

struct PaintWakeup {
  std::mutex mutex;
  std::condition_variable condition;
  int pending = 0;  // wake-ups not yet consumed by the viewer
};

// Counts one wake-up and wakes every waiter; a null block does nothing.
// Always 0.
int StatePaint(PaintWakeup* wakeup);
