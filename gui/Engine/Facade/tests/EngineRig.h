// The engine behind the facade in its suites: entry functions installed
// through the facade's hook hand out a host manager whose local host has an
// image generator, scripted EDL answers and a RAW development object with
// processing devices. Every call goes into one log, so orders can be read.
#pragma once

#include "FakeImageGenerator.h"
#include "FakePlayer.h"
#include "FakeRawDevelopment.h"

#include <fendrel/Host.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace clipdata {

// Processing devices by id, with their names.
class DeviceRaw : public fakes::FakeRawDevelopment {
 public:
  std::vector<std::pair<std::uint64_t, std::wstring>> devices;
  std::uint64_t current = 0;
  corvel::RESULT lutResult = corvel::rc::OK;

  corvel::RESULT GetDeviceList(const std::int32_t* kind, std::vector<std::uint64_t>* list) override;
  corvel::RESULT GetDevice(std::uint64_t* device) override;
  corvel::RESULT SetDevice(const std::uint64_t* device) override;
  corvel::RESULT GetDeviceName(const std::uint64_t* device, std::wstring* name) override;
  corvel::RESULT Load3DLut(std::wstring path, std::wstring name, std::int32_t* profile) override;
  corvel::RESULT Load1DLut(std::wstring path) override;
  corvel::RESULT Load3x3Matrix(std::wstring path) override;
  corvel::RESULT ResetLut() override;
};

class EngineHost : public ImageHost {
 public:
  explicit EngineHost(fakes::CallLog& order) : m_order(order) {}
  DeviceRaw raw;
  bool haveRaw = true;
  corvel::RESULT importResult = corvel::rc::OK;
  std::vector<EDL_EVENT> importEvents;
  corvel::RESULT exportResult = corvel::rc::OK;
  std::vector<EDL_EVENT> exported;

  corvel::RESULT CreateImageGenerator(corvel::IImageGenerator** out) override;
  corvel::RESULT DeleteImageGenerator(corvel::IImageGenerator* generator) override;
  corvel::RESULT createPlayerResult = corvel::rc::OK;
  // The players handed out and not deleted.
  std::vector<FakePlayer*> players() const;
  corvel::RESULT CreatePlayer(corvel::IPlayer** out) override;
  corvel::RESULT DeletePlayer(corvel::IPlayer* player) override;
  corvel::RESULT SetHostMode(std::int32_t mode) override;
  corvel::RESULT SetSequenceSupport(std::int32_t flags, bool use12M) override;
  corvel::RESULT GetRawDevelopment(corvel::IRawDevelopment** out) override;
  corvel::RESULT ImportEDL(const wchar_t* path, corvel::FRAMEMODE mode, std::vector<EDL_EVENT>* events) override;
  corvel::RESULT ExportEDL(const wchar_t* path, corvel::FRAMEMODE mode,
                           const std::vector<EDL_EVENT>* events) override;

 private:
  fakes::CallLog& m_order;
  std::vector<std::unique_ptr<FakePlayer>> m_players;
};

class EngineManager : public corvel::IHostManager {
 public:
  EngineManager() = default;
  corvel::RESULT createHostResult = corvel::rc::OK;
  fakes::CallLog order;
  // Runs inside DeleteLocalHost before the host goes (the suite checks
  // what still runs then).
  std::function<void()> onDeleteHost;
  EngineHost* host() const { return m_host.get(); }

  corvel::RESULT QueryInterface(std::int32_t, void**) override { return corvel::rc::NOT_SUPPORTED; }
  corvel::RESULT CreateLocalHost(corvel::ILocalHost** out) override;
  corvel::RESULT DeleteLocalHost() override;
  corvel::RESULT GetLocalHost(corvel::ILocalHost** out) override;
  corvel::RESULT Reserved5() override { return corvel::rc::INVALID_ARG; }
  corvel::RESULT Reserved6() override { return corvel::rc::NOT_FOUND; }
  corvel::RESULT Reserved7() override { return corvel::rc::NOT_FOUND; }
  corvel::RESULT Reserved8() override { return corvel::rc::INVALID_ARG; }
  corvel::RESULT Reserved9() override { return corvel::rc::INVALID_ARG; }
  corvel::RESULT Initialize() override { return corvel::rc::OK; }
  corvel::RESULT Finalize() override { return corvel::rc::OK; }

 private:
  std::unique_ptr<EngineHost> m_host;
};

// Installs the entry functions for the life of the object: Initialize
// answers `initializeResult` the first time (1 later) and hands out the
// manager; Finalize is logged.
class EntryHook {
 public:
  EntryHook();
  ~EntryHook();
  EngineManager manager;
  corvel::RESULT initializeResult = corvel::rc::OK;

 private:
  static corvel::RESULT initialize(void* reserved, corvel::IHostManager** out);
  static corvel::RESULT finalize();
  bool m_initialized = false;
};

}  // namespace clipdata
