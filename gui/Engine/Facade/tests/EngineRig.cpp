/*
 * Plays the engine's side for the facade's tests: it answers from public fields a test has set and
 * writes most calls as text into a log the test reads back. CEngine gets its entry functions from
 * an EntryHook, whose initialize hands out the manager; the manager owns the one host, and the
 * host hands out players and the device object. Entry, manager and host calls share the manager's
 * log, so their order can be compared, while device and LUT calls go into a separate one. The hook
 * must be made before the CEngine and outlive it, because the static entry functions find their
 * state through a global pointer.
 */
#include "EngineRig.h"

#include "Engine/cengine.h"

namespace clipdata {

// The kind is logged but filters nothing: the ids of all scripted devices come back, in the order
// the test listed them.
corvel::RESULT DeviceRaw::GetDeviceList(const std::int32_t* kind, std::vector<std::uint64_t>* list) {
  if (kind == nullptr || list == nullptr) return corvel::rc::INVALID_ARG;
  log.Add("GetDeviceList(" + std::to_string(*kind) + ")");
  list->clear();
  for (const auto& device : devices) list->push_back(device.first);
  return corvel::rc::OK;
}

corvel::RESULT DeviceRaw::GetDevice(std::uint64_t* device) {
  if (device == nullptr) return corvel::rc::INVALID_ARG;
  *device = current;
  return corvel::rc::OK;
}

// Takes any id, even one that is not among the devices, so a test can watch the facade select 0.
corvel::RESULT DeviceRaw::SetDevice(const std::uint64_t* device) {
  if (device == nullptr) return corvel::rc::INVALID_ARG;
  log.Add("SetDevice(" + std::to_string(*device) + ")");
  current = *device;
  return corvel::rc::OK;
}

// Several ids may carry the same name, so the search goes by id; an unknown id leaves the name
// untouched.
corvel::RESULT DeviceRaw::GetDeviceName(const std::uint64_t* device, std::wstring* name) {
  if (device == nullptr || name == nullptr) return corvel::rc::INVALID_ARG;
  for (const auto& entry : devices) {
    if (entry.first == *device) {
      *name = entry.second;
      return corvel::rc::OK;
    }
  }
  return corvel::rc::NOT_FOUND;
}

corvel::RESULT DeviceRaw::Load3DLut(std::wstring path, std::wstring name, std::int32_t* profile) {
  log.Add("Load3DLut(" + fakes::Narrow(path) + "," + fakes::Narrow(name) + ")");
  // The profile is written even when lutResult is a failure. The fixed 7 lets a test see that its
  // own pointer was passed down.
  if (profile != nullptr) *profile = 7;
  return lutResult;
}

corvel::RESULT DeviceRaw::Load1DLut(std::wstring path) {
  log.Add("Load1DLut(" + fakes::Narrow(path) + ")");
  return lutResult;
}

corvel::RESULT DeviceRaw::Load3x3Matrix(std::wstring path) {
  log.Add("Load3x3Matrix(" + fakes::Narrow(path) + ")");
  return lutResult;
}

corvel::RESULT DeviceRaw::ResetLut() {
  log.Add("ResetLut");
  return corvel::rc::OK;
}

corvel::RESULT EngineHost::CreateImageGenerator(corvel::IImageGenerator** out) {
  m_order.Add("CreateImageGenerator");
  return ImageHost::CreateImageGenerator(out);
}

corvel::RESULT EngineHost::DeleteImageGenerator(corvel::IImageGenerator* generator) {
  m_order.Add("DeleteImageGenerator");
  return ImageHost::DeleteImageGenerator(generator);
}

// The pointers are borrowed: each one dangles once DeletePlayer erases its player or the host
// goes.
std::vector<FakePlayer*> EngineHost::players() const {
  std::vector<FakePlayer*> out;
  for (const auto& p : m_players) out.push_back(p.get());
  return out;
}

corvel::RESULT EngineHost::CreatePlayer(corvel::IPlayer** out) {
  m_order.Add("CreatePlayer");
  if (out == nullptr) return corvel::rc::INVALID_ARG;
  // Checked after logging, so a refused creation still shows in the log.
  if (corvel::Failed(createPlayerResult)) return createPlayerResult;
  m_players.push_back(std::make_unique<FakePlayer>());
  *out = m_players.back().get();
  return corvel::rc::OK;
}

corvel::RESULT EngineHost::DeletePlayer(corvel::IPlayer* player) {
  m_order.Add("DeletePlayer");
  for (auto it = m_players.begin(); it != m_players.end(); ++it) {
    if (it->get() == player) {
      // Erasing the entry destroys the player, so deleting the same pointer twice ends in
      // INVALID_ARG.
      m_players.erase(it);
      return corvel::rc::OK;
    }
  }
  return corvel::rc::INVALID_ARG;
}

corvel::RESULT EngineHost::SetHostMode(std::int32_t mode) {
  m_order.Add("SetHostMode(" + std::to_string(mode) + ")");
  return corvel::rc::OK;
}

corvel::RESULT EngineHost::SetSequenceSupport(std::int32_t flags, bool use12M) {
  m_order.Add("SetSequenceSupport(" + std::to_string(flags) + "," + (use12M ? "true" : "false") + ")");
  return corvel::rc::OK;
}

corvel::RESULT EngineHost::GetRawDevelopment(corvel::IRawDevelopment** out) {
  if (out == nullptr) return corvel::rc::INVALID_ARG;
  *out = haveRaw ? &raw : nullptr;
  return haveRaw ? corvel::rc::OK : corvel::rc::NOT_FOUND;
}

corvel::RESULT EngineHost::ImportEDL(const wchar_t* path, corvel::FRAMEMODE mode, std::vector<EDL_EVENT>* events) {
  if (path == nullptr || events == nullptr) return corvel::rc::INVALID_ARG;
  // Logs how many events the vector held on entry, before it is overwritten, so a test can tell
  // whether the caller passed an empty one.
  m_order.Add("ImportEDL(" + fakes::Narrow(path) + "," + std::to_string(mode) + "," +
              std::to_string(events->size()) + ")");
  if (importResult == corvel::rc::OK) *events = importEvents;
  return importResult;
}

corvel::RESULT EngineHost::ExportEDL(const wchar_t* path, corvel::FRAMEMODE mode,
                                     const std::vector<EDL_EVENT>* events) {
  if (path == nullptr || events == nullptr) return corvel::rc::INVALID_ARG;
  m_order.Add("ExportEDL(" + fakes::Narrow(path) + "," + std::to_string(mode) + ")");
  // Kept even when exportResult is a failure, so a test can check both the code and what was sent.
  exported = *events;
  return exportResult;
}

corvel::RESULT EngineManager::CreateLocalHost(corvel::ILocalHost** out) {
  order.Add("CreateLocalHost");
  if (out == nullptr) return corvel::rc::INVALID_ARG;
  // Comes before the check for an existing host, so a scripted failure also hits a repeated call.
  if (corvel::Failed(createHostResult)) return createHostResult;
  if (m_host) {
    *out = m_host.get();
    return corvel::rc::ALREADY_DONE;
  }
  m_host = std::make_unique<EngineHost>(order);
  *out = m_host.get();
  return corvel::rc::OK;
}

corvel::RESULT EngineManager::DeleteLocalHost() {
  order.Add("DeleteLocalHost");
  if (!m_host) return corvel::rc::NOT_FOUND;
  // Runs while the host still exists, so the callback sees the state just before the deletion.
  if (onDeleteHost) onDeleteHost();
  m_host.reset();
  return corvel::rc::OK;
}

corvel::RESULT EngineManager::GetLocalHost(corvel::ILocalHost** out) {
  if (out == nullptr) return corvel::rc::INVALID_ARG;
  *out = m_host.get();
  return m_host ? corvel::rc::OK : corvel::rc::NOT_FOUND;
}

namespace {
// Only one hook can be active at a time: a second would take over this pointer and null it on
// leaving.
EntryHook* g_hook = nullptr;
}

EntryHook::EntryHook() {
  g_hook = this;
  CEngine::EntryFunctions functions;
  functions.initialize = &EntryHook::initialize;
  functions.finalize = &EntryHook::finalize;
  CEngine::setEntryFunctions(functions);
}

EntryHook::~EntryHook() {
  // An empty set of functions takes this hook's out of CEngine before the pointer they use is
  // cleared.
  CEngine::setEntryFunctions(CEngine::EntryFunctions{});
  g_hook = nullptr;
}

corvel::RESULT EntryHook::initialize(void*, corvel::IHostManager** out) {
  g_hook->manager.order.Add("Initialize");
  if (out == nullptr) return corvel::rc::INVALID_ARG;
  if (g_hook->m_initialized) {
    *out = &g_hook->manager;
    return corvel::rc::ALREADY_DONE;
  }
  // A failed start leaves the flag false, so the next call tries again and does not answer
  // ALREADY_DONE.
  if (corvel::Failed(g_hook->initializeResult)) return g_hook->initializeResult;
  g_hook->m_initialized = true;
  *out = &g_hook->manager;
  return corvel::rc::OK;
}

corvel::RESULT EntryHook::finalize() {
  g_hook->manager.order.Add("Finalize");
  // Lets a later facade initialize afresh; the host is not touched here, DeleteLocalHost has to
  // come first.
  g_hook->m_initialized = false;
  return corvel::rc::OK;
}

}  // namespace clipdata
