// The exported plain functions of the engine library.
#include <fendrel/Host.h>
#include <fendrel/Log.h>
#include "host/HostManager.h"
#include "platform/os/Text.h"

#include <memory>
#include <new>

using namespace corvel;

namespace {

// The manager is held in a function-local static, set up on first use. If it still exists at
// normal process exit, the unique_ptr deletes it and its destructor does the teardown.
std::unique_ptr<CHostManager>& CurrentManager() {
  static std::unique_ptr<CHostManager> manager;
  return manager;
}

// The interface version this library implements.
constexpr const char* kSdkName = "K90RAW SDK";
constexpr std::uint32_t kSdkVersionWord1 = 0x00010000;
constexpr std::uint32_t kSdkVersionWord2 = 0x03200006;
constexpr const char* kSdkVersionName = "Alpha 6";
constexpr const char* kSdkNotice = "Fendrel engine library for Tavrin camera media. Copyright Tavrin.";

}  // namespace

namespace host_manager {

CHostManager* Current() { return CurrentManager().get(); }

void DestroyHostManager() {
  // Taken by reference, so the reset below empties the shared holder itself.
  auto& manager = CurrentManager();
  if (!manager) return;
  manager->Finalize();
  manager.reset();
}

}  // namespace host_manager

extern "C" {

FENDREL_API RESULT Initialize(void* /*reserved*/, IHostManager** out) {
  if (out == nullptr) return rc::INVALID_ARG;
  auto& manager = CurrentManager();
  // A repeated call reuses the existing manager, and the ALREADY_DONE from its Initialize is what
  // the caller gets back.
  if (!manager) {
    try {
      manager = std::make_unique<CHostManager>();
    } catch (const std::bad_alloc&) {
      CRV_LOG(0, "PANIC: Failed to create [IHostManager].");
      *out = nullptr;
      return rc::OUT_OF_MEMORY;
    }
  }
  *out = manager.get();
  const RESULT r = manager->Initialize();
  // A manager that failed to start is destroyed, so the next call begins with a new one. The out
  // pointer is cleared after that because it would otherwise dangle.
  if (Failed(r)) {
    host_manager::DestroyHostManager();
    *out = nullptr;
    return r;
  }
  return r;
}

FENDREL_API RESULT Finalize(void) {
  // Deletes the object Initialize handed out, so the caller's pointer is invalid from here on.
  // Without a manager this does nothing and still returns OK.
  host_manager::DestroyHostManager();
  return rc::OK;
}

FENDREL_API RESULT GetSDKVersion(SDK_VERSION* version) {
  if (version == nullptr) return rc::INVALID_ARG;
  version->versionWord1 = kSdkVersionWord1;
  version->versionWord2 = kSdkVersionWord2;
  version->name = platform::os::Utf8ToWide(kSdkName);
  version->versionName = platform::os::Utf8ToWide(kSdkVersionName);
  version->notice = platform::os::Utf8ToWide(kSdkNotice);
  return rc::OK;
}

}  // extern "C"
