#include "cmasterflow.h"

#include "cmainwindow.h"

#include <memory>

namespace {

std::unique_ptr<CMasterFlow>& singleton() {
  static std::unique_ptr<CMasterFlow> flow;
  return flow;
}

}  // namespace

CMasterFlow* CMasterFlow::instance() { return singleton().get(); }

CMasterFlow* CMasterFlow::createInstance() {
  std::unique_ptr<CMasterFlow>& flow = singleton();
  if (!flow) flow.reset(new CMasterFlow());
  return flow.get();
}
