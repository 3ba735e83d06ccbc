// The interface layer: process set-up calls and the card iterator, which
// loads the driver libraries it finds and lists their cards in driver order.
#include <decklink/DeckLinkAPI.h>
#include <decklink/DeckLinkDriver.h>

#include <dlfcn.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

// Gives a program the card interfaces through plain library loading: set-up and tear-down do
// nothing, and creating the iterator is where the work happens. CoCreateInstance opens each listed
// driver library through LoadDriver and hands the drivers that open to one CDeckLinkIterator,
// whose Next walks their cards. The iterator holds one reference to each driver until its own last
// release. A mutex guards the text of the latest load failure, which callers can read afterwards.
HRESULT CoInitialize(void*) { return S_OK; }
void CoUninitialize() {}

namespace {

// The folder of the module that holds this code (the engine library, or a
// program linking the engine's objects).
std::filesystem::path ModuleFolder() {
  Dl_info info{};
  // Passing this function's own address makes the loader report the module that contains it. An
  // empty path makes LoadDriver go straight to the search path.
  if (dladdr(reinterpret_cast<void*>(&ModuleFolder), &info) == 0 || info.dli_fname == nullptr) return {};
  return std::filesystem::path(info.dli_fname).parent_path();
}

std::mutex g_loadFailureMutex;
std::string g_loadFailure;

// Opens a driver library beside the module first, then through the loader's
// search path. Drivers stay loaded: their cards may outlive any iterator.
DeckLinkDriverOpenFn LoadDriver(const char* name) {
  void* module = nullptr;
  const std::filesystem::path folder = ModuleFolder();
  if (!folder.empty()) {
    const std::filesystem::path beside = folder / name;
    std::error_code ec;
    if (std::filesystem::exists(beside, ec)) {
      module = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
      if (module == nullptr) {
        const char* why = dlerror();
        std::lock_guard lock(g_loadFailureMutex);
        g_loadFailure = "cannot load " + beside.string() + ": " + (why != nullptr ? why : "unknown error");
      }
    }
  }
  // Also reached when the library beside the module failed to load, so the recorded failure text
  // remains even if this second try succeeds.
  if (module == nullptr) module = dlopen(name, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (module == nullptr) return nullptr;
  // A library without the entry symbol yields null here, and CoCreateInstance skips it just like
  // one that did not load.
  return reinterpret_cast<DeckLinkDriverOpenFn>(dlsym(module, kDeckLinkDriverEntry));
}

class CDeckLinkIterator final : public IDeckLinkIterator, public IDeckLinkAPIInformation {
 public:
  explicit CDeckLinkIterator(std::vector<IDeckLinkDriver*> drivers) : drivers_(std::move(drivers)) {}

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDeckLinkIterator)) {
      *out = static_cast<IDeckLinkIterator*>(this);
    } else if (IsEqualIID(iid, IID_IDeckLinkAPIInformation)) {
      *out = static_cast<IDeckLinkAPIInformation*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT Next(IDeckLink** deckLink) override {
    if (deckLink == nullptr) return E_POINTER;
    *deckLink = nullptr;
    while (driver_ < drivers_.size()) {
      // With two drivers of 2 and 1 cards, successive calls return cards 0 and 1 of the first,
      // then card 0 of the second, then S_FALSE. The loop passes over drivers that have no cards.
      if (device_ < drivers_[driver_]->GetDeviceCount()) {
        return drivers_[driver_]->GetDevice(device_++, deckLink);
      }
      ++driver_;
      device_ = 0;
    }
    return S_FALSE;
  }

  // The API version of the first driver loaded.
  HRESULT GetInt(BMDDeckLinkAPIInformationID id, std::int64_t* value) override {
    if (value == nullptr) return E_POINTER;
    if (id != BMDDeckLinkAPIVersion || drivers_.empty()) return E_INVALIDARG;
    *value = drivers_.front()->GetApiVersion();
    return S_OK;
  }

 private:
  ~CDeckLinkIterator() override {
    for (IDeckLinkDriver* d : drivers_) d->Release();
  }

  std::vector<IDeckLinkDriver*> drivers_;
  std::size_t driver_ = 0;
  std::uint32_t device_ = 0;
  std::atomic<ULONG> refs_{1};
};

}  // namespace

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown*, std::uint32_t, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (!IsEqualIID(clsid, CLSID_CDeckLinkIterator)) return REGDB_E_CLASSNOTREG;
  std::vector<IDeckLinkDriver*> drivers;
  {
    std::lock_guard lock(g_loadFailureMutex);
    g_loadFailure.clear();
  }
  for (const char* name : kDeckLinkDriverNames) {
    const DeckLinkDriverOpenFn open = LoadDriver(name);
    IDeckLinkDriver* driver = nullptr;
    if (open != nullptr && SUCCEEDED(open(&driver)) && driver != nullptr) drivers.push_back(driver);
  }
  if (drivers.empty()) return REGDB_E_CLASSNOTREG;
  auto* iterator = new CDeckLinkIterator(std::move(drivers));
  const HRESULT hr = iterator->QueryInterface(iid, out);
  // The iterator starts with one reference and a successful query adds the caller's. Dropping the
  // first leaves the caller as sole owner; after a failed query it deletes the iterator, which
  // releases the drivers.
  iterator->Release();
  return hr;
}

std::string DeckLinkDriverLoadFailure() {
  std::lock_guard lock(g_loadFailureMutex);
  return g_loadFailure;
}
