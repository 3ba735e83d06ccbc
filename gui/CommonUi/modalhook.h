// A seam for the program's test harness: when a hook is installed, the
// message boxes, the error list and the modal frames hand each modal run to
// it instead of running a nested event loop. The hook answers by acting on
// the shown widget (clicking a button, sending a key); the box then returns
// the result its own slots set.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace commonui {

struct ModalRun {
  QString kind;   // "information", "warning", "critical", "question", "errorList", "modalDialog"
  QString title;
  QString text;
  QWidget* widget = nullptr;  // the box, the error list or the frame's content
};

using ModalRunHook = std::function<void(const ModalRun&)>;

// An empty hook restores the nested event loops.
void setModalRunHook(ModalRunHook hook);
bool hasModalRunHook();
void callModalRunHook(const ModalRun& run);

}  // namespace commonui
