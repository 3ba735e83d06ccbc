/*
 * Brings the engine's shared services up and down around one local host. Initialize starts Xerces
 * through CXMLParser; Finalize and the destructor both go down in the same order: local host, XML
 * library, logger. The local host is made on demand and owned here, so the pointers handed out are
 * borrowed and end with DeleteLocalHost or teardown.
 */
#include "host/HostManager.h"

#include <fendrel/Log.h>
#include "host/LocalHost.h"
#include "nrt/XMLParser.h"

#include <new>

using namespace corvel;

namespace corvel {
IHostManager::~IHostManager() = default;
}  // namespace corvel

// Defined here because the header only forward-declares CLocalHost, and unique_ptr needs the
// complete type to delete it.
CHostManager::CHostManager() = default;

CHostManager::~CHostManager() {
  // The host goes first, while the XML library and the logger are still running.
  m_localHost.reset();
  m_initialised = false;
  CXMLParser::OneTimeTerminate();
  StopLogger();
}

RESULT CHostManager::QueryInterface(std::int32_t id, void** out) {
  if (out == nullptr) return rc::INVALID_ARG;
  if (id != IID_HOST_MANAGER) return rc::NO_INTERFACE;
  *out = static_cast<IHostManager*>(this);
  return rc::OK;
}

RESULT CHostManager::CreateLocalHost(ILocalHost** out) {
  if (out == nullptr) return rc::INVALID_ARG;
  // The out pointer is filled in here as well: ALREADY_DONE comes with the existing host, not a
  // second one.
  if (m_localHost) {
    *out = m_localHost.get();
    return rc::ALREADY_DONE;
  }
  std::unique_ptr<CLocalHost> host;
  try {
    host = std::make_unique<CLocalHost>(this);
  } catch (const std::bad_alloc&) {
    return rc::OUT_OF_MEMORY;
  }
  void* queried = nullptr;
  // The new host stays in the local pointer until this succeeds, so a failure leaves m_localHost
  // empty and a later call can try again.
  const RESULT r = host->QueryInterface(IID_LOCAL_HOST, &queried);
  if (Failed(r)) return r;  // the new host is deleted here
  m_localHost = std::move(host);
  *out = static_cast<ILocalHost*>(queried);
  return r;
}

RESULT CHostManager::DeleteLocalHost() {
  if (!m_localHost) return rc::NOT_FOUND;
  m_localHost.reset();
  return rc::OK;
}

RESULT CHostManager::GetLocalHost(ILocalHost** out) {
  if (out == nullptr) return rc::INVALID_ARG;
  if (!m_localHost) return rc::NOT_FOUND;
  *out = m_localHost.get();
  return rc::OK;
}

RESULT CHostManager::Reserved5() { return rc::INVALID_ARG; }
RESULT CHostManager::Reserved6() { return rc::NOT_FOUND; }
RESULT CHostManager::Reserved7() { return rc::NOT_FOUND; }
RESULT CHostManager::Reserved8() { return rc::INVALID_ARG; }
RESULT CHostManager::Reserved9() { return rc::INVALID_ARG; }

RESULT CHostManager::Initialize() {
  if (m_initialised) return rc::ALREADY_DONE;
  const RESULT r = CXMLParser::OneTimeInitialize();
  if (Failed(r)) {
    // Logged before Finalize, which stops the logger.
    CRV_LOG(1, "FAILED to Initialize Xerces");
    Finalize();
    return r;
  }
  m_initialised = true;
  return rc::OK;
}

RESULT CHostManager::Finalize() {
  if (m_localHost && Failed(DeleteLocalHost())) CRV_LOG(1, "FAILED to DeleteLocalHost()");
  m_initialised = false;
  CXMLParser::OneTimeTerminate();
  StopLogger();
  return rc::OK;
}
