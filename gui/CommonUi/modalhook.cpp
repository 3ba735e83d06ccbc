#include "CommonUi/modalhook.h"

namespace commonui {

namespace {

ModalRunHook& hook() {
  static ModalRunHook installed;
  return installed;
}

}  // namespace

void setModalRunHook(ModalRunHook newHook) { hook() = std::move(newHook); }
bool hasModalRunHook() { return static_cast<bool>(hook()); }

void callModalRunHook(const ModalRun& run) {
  // A copy: the hook may replace itself.
  const ModalRunHook current = hook();
  if (current) current(run);
}

}  // namespace commonui
