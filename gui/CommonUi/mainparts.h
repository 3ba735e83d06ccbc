// The parts of the main window that widgets and the engine layer ask for
// without being handed them: the window, its engine, its grading panel (also
// as its colour computations and its gamma group export), its viewer and its
// EDL window. Those stand on floors above the code that asks,
// so the start-up sets a source for each (a function that answers the part
// of the running program); before that, without a source, or when the
// source answers none, there is none.
#pragma once

#include <atomic>

namespace commonui {

template <typename T>
class MainPart {
 public:
  using Source = T* (*)();

  static void setSource(Source source) { slot().store(source); }
  static T* get() {
    const Source source = slot().load();
    return source != nullptr ? source() : nullptr;
  }

 private:
  static std::atomic<Source>& slot() {
    static std::atomic<Source> source{nullptr};
    return source;
  }
};

}  // namespace commonui
