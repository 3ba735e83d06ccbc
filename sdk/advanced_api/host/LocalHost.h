// The local host: the engine's host of media on local and removable drives.
// It opens and closes structures, hands out players, image generators,
// transcoders and the RAW development object, reads and writes EDLs, and
// owns everything it creates.
//
// Locks: one per list. The only nesting is structure lock, then player
// lock, then image generator lock, then transcoder lock (DeleteStructure,
// which also waits there for the cancelled exports of the structure's clips
// to end); DeleteAll takes them one after another.
#pragma once

#include <fendrel/Host.h>
#include <fendrel/Structure.h>
#include "host/HostPaths.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace corvel {

class IClip;

// The local host's second interface. It has no callable operations.
class IHostOperator : public IOperator {
 public:
  virtual RESULT OperatorReserved2() = 0;
  virtual RESULT OperatorReserved3() = 0;
  virtual RESULT OperatorReserved4() = 0;
  virtual RESULT OperatorReserved5() = 0;
  virtual RESULT OperatorReserved6() = 0;
  virtual RESULT OperatorReserved7() = 0;
  virtual RESULT OperatorReserved8() = 0;
  virtual RESULT OperatorReserved9() = 0;
  virtual RESULT OperatorReserved10() = 0;
  virtual RESULT OperatorReserved11() = 0;
};

}  // namespace corvel

class CHostManager;

class CLocalHost final : public corvel::ILocalHost, public corvel::IHostOperator {
 public:
  // An object the host owns, seen through its interface I. The owner
  // deletes it; the two hooks reach operations of interfaces that the
  // host's own code does not depend on.
  template <class I>
  struct Hosted {
    I* ref = nullptr;
    std::unique_ptr<corvel::IBase> owner;
    std::function<corvel::RESULT(corvel::IClip*)> cancelByClip;  // players, image generators
    std::function<corvel::RESULT(bool)> setTimecodeOption;       // players: 12M time code
  };

  // Made by the host manager that owns it (tests make hosts of their own).
  explicit CLocalHost(CHostManager* manager);
  // Runs DeleteAll.
  ~CLocalHost() override;
  CLocalHost(const CLocalHost&) = delete;
  CLocalHost& operator=(const CLocalHost&) = delete;

  // corvel::ILocalHost (and the second interface's first slot)
  corvel::RESULT QueryInterface(std::int32_t id, void** out) override;
  corvel::RESULT Reserved2() override;
  corvel::RESULT Reserved3() override;
  corvel::RESULT Reserved4() override;
  corvel::RESULT StructureExists(const wchar_t* path, std::int32_t kind, bool* exists, bool* single,
                                 std::int32_t* flags) override;
  corvel::RESULT DeleteStructure(corvel::IStructure* structure) override;
  corvel::RESULT GetStructureList(std::vector<corvel::IStructure*>* list) override;
  corvel::RESULT Reserved8() override;
  corvel::RESULT CreateStructure(const wchar_t* root, std::int32_t kind, corvel::IStructure** out) override;
  corvel::RESULT SetHostMode(std::int32_t mode) override;
  corvel::RESULT GetFolderType(const wchar_t* path, corvel::drive::VANTORIX_DRIVE* kind) override;
  corvel::RESULT Reserved12() override;
  corvel::RESULT ImportEDL(const wchar_t* path, corvel::FRAMEMODE mode, std::vector<EDL_EVENT>* events) override;
  corvel::RESULT ExportEDL(const wchar_t* path, corvel::FRAMEMODE mode,
                           const std::vector<EDL_EVENT>* events) override;
  corvel::RESULT CreatePlayer(corvel::IPlayer** out) override;
  corvel::RESULT DeletePlayer(corvel::IPlayer* player) override;
  corvel::RESULT GetPlayerList(std::vector<corvel::IPlayer*>* list) override;
  corvel::RESULT CreateImageGenerator(corvel::IImageGenerator** out) override;
  corvel::RESULT DeleteImageGenerator(corvel::IImageGenerator* generator) override;
  corvel::RESULT GetImageGeneratorList(std::vector<corvel::IImageGenerator*>* list) override;
  corvel::RESULT CreateTranscoder(corvel::ITranscoder** out) override;
  corvel::RESULT DeleteTranscoder(corvel::ITranscoder* transcoder) override;
  corvel::RESULT GetTranscoderList(std::vector<corvel::ITranscoder*>* list) override;
  corvel::RESULT GetRawDevelopment(corvel::IRawDevelopment** out) override;
  corvel::RESULT SetSequenceSupport(std::int32_t flags, bool use12M) override;
  corvel::RESULT Reserved26() override;
  corvel::RESULT DeleteAll() override;

  // corvel::IHostOperator: nothing callable, each answers 0x80000001.
  corvel::RESULT OperatorReserved2() override;
  corvel::RESULT OperatorReserved3() override;
  corvel::RESULT OperatorReserved4() override;
  corvel::RESULT OperatorReserved5() override;
  corvel::RESULT OperatorReserved6() override;
  corvel::RESULT OperatorReserved7() override;
  corvel::RESULT OperatorReserved8() override;
  corvel::RESULT OperatorReserved9() override;
  corvel::RESULT OperatorReserved10() override;
  corvel::RESULT OperatorReserved11() override;

  // Cancels the clip's pending work in every player (under the player lock)
  // and then in every image generator (under the image generator lock). A
  // null clip does nothing. Called when a clip goes away.
  void CancelByClip(corvel::IClip* clip);

  std::int32_t GetHostMode() const { return m_hostMode; }
  std::int32_t GetSequenceFlags() const { return m_sequenceFlags.load(); }
  bool GetUse12MTimecode() const { return m_use12M.load(); }

 private:
  CHostManager* m_manager;  // the owner; none for a host made on its own
  std::vector<Hosted<corvel::IPlayer>> m_players;
  std::vector<Hosted<corvel::ITranscoder>> m_transcoders;
  std::vector<Hosted<corvel::IImageGenerator>> m_imageGenerators;
  std::vector<std::unique_ptr<corvel::IStructure>> m_structures;
  std::mutex m_playerLock;
  std::mutex m_transcoderLock;
  std::mutex m_imageGeneratorLock;
  std::mutex m_structureLock;
  std::int32_t m_hostMode = 4;  // guarded by the structure lock
  std::atomic<std::int32_t> m_sequenceFlags{corvel::sequence_support::DEFAULT};
  std::atomic<bool> m_use12M{false};
};
