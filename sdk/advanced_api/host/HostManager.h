// The engine's host manager: the root object that Initialize hands out. It
// starts and stops the XML library, owns the one local host and stops the
// engine logger at teardown.
//
// Not guarded by a lock: Initialize, Finalize and the local host's creation
// and deletion run on the caller's main thread while no other thread uses
// the engine.
#pragma once

#include <fendrel/Host.h>

#include <memory>

class CLocalHost;

class CHostManager final : public corvel::IHostManager {
 public:
  CHostManager();
  // Tears down as Finalize does (harmless after a Finalize).
  ~CHostManager() override;
  CHostManager(const CHostManager&) = delete;
  CHostManager& operator=(const CHostManager&) = delete;

  corvel::RESULT QueryInterface(std::int32_t id, void** out) override;
  corvel::RESULT CreateLocalHost(corvel::ILocalHost** out) override;
  corvel::RESULT DeleteLocalHost() override;
  corvel::RESULT GetLocalHost(corvel::ILocalHost** out) override;
  corvel::RESULT Reserved5() override;
  corvel::RESULT Reserved6() override;
  corvel::RESULT Reserved7() override;
  corvel::RESULT Reserved8() override;
  corvel::RESULT Reserved9() override;
  corvel::RESULT Initialize() override;
  corvel::RESULT Finalize() override;

  bool IsInitialized() const { return m_initialised; }

 private:
  bool m_initialised = false;
  std::unique_ptr<CLocalHost> m_localHost;
};

// The process-wide host manager behind the exported entry points.
namespace host_manager {
// The current manager, or null.
CHostManager* Current();
// Finalizes and deletes the current manager, if any.
void DestroyHostManager();
}  // namespace host_manager
