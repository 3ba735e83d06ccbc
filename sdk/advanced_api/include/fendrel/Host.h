// Entry points of the engine library and its two root objects.
//
// A caller starts the engine with Initialize, which hands out the one host
// manager; the manager creates the local host, through which every other
// engine object is made: structures (one per opened card, folder or clip
// file), players, image generators, transcoders and the RAW development
// object; the local host also reads and writes EDLs. Objects made through a
// Create... operation are released through the matching Delete...
// operation; DeleteLocalHost releases everything the local host still owns,
// and Finalize tears the engine down (a later Initialize starts it again).
//
//   corvel::IHostManager* manager = nullptr;
//   Initialize(nullptr, &manager);              // 0, or 1 when already running
//   corvel::ILocalHost* host = nullptr;
//   manager->CreateLocalHost(&host);            // 0, or 1 when it existed
//   ... host->StructureExists / CreateStructure / DeleteStructure ...
//   manager->DeleteLocalHost();
//   Finalize();
#pragma once

#include "Base.h"
#include "Edl.h"
#include "FendrelExport.h"
#include "ResultCodes.h"
#include "Timecode.h"
#include "UtilityHelper.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace corvel {

class IStructure;       // Structure.h
class IPlayer;          // the players' header
class IImageGenerator;  // the image generator's header
class ITranscoder;      // the transcoder's header
class IRawDevelopment;  // RawDevelopment.h

class ILocalHost;

// The engine's root object: owns the one local host.
class FENDREL_API IHostManager : public IBase {
 public:
  // Id 0: the manager, 0. Other ids: 0x82000003. Null out: 0x82000002.
  RESULT QueryInterface(std::int32_t id, void** out) override = 0;
  ~IHostManager() override;

  // 0 created, 1 when the local host already existed (the same host is
  // written); 0x82000002 null out; 0x81000001 out of memory.
  virtual RESULT CreateLocalHost(ILocalHost** out) = 0;
  // Deletes the local host and everything it owns. 0; 0x82000005 when there
  // is none.
  virtual RESULT DeleteLocalHost() = 0;
  // 0; 0x82000002 null out; 0x82000005 when there is no local host.
  virtual RESULT GetLocalHost(ILocalHost** out) = 0;
  virtual RESULT Reserved5() = 0;  // always 0x82000002
  virtual RESULT Reserved6() = 0;  // always 0x82000005
  virtual RESULT Reserved7() = 0;  // always 0x82000005
  virtual RESULT Reserved8() = 0;  // always 0x82000002
  virtual RESULT Reserved9() = 0;  // always 0x82000002
  // Starts the XML library. 0; 1 when already initialised; 0x80000001 when
  // the XML library refuses.
  virtual RESULT Initialize() = 0;
  // Deletes the local host, stops the XML library and the engine logger.
  // Always 0.
  virtual RESULT Finalize() = 0;
};

// Base of the hosts of media.
class FENDREL_API IHost : public IBase {
 public:
  ~IHost() override;
};

// Media kind flags of ILocalHost::StructureExists.
namespace media {
enum : std::int32_t {
  MXF = 0x02,        // MXF clip
  SMIL = 0x04,       // SMIL take list (.SMI)
  DPX = 0x08,        // DPX sequence frame
  OPENEXR = 0x10,    // OpenEXR sequence frame
  TIFF = 0x20,       // TIFF sequence frame
  QUICKTIME = 0x40,  // QuickTime movie (.MOV)
};
}  // namespace media

// The host of media on local and removable drives. It owns every object it
// creates; the lists it hands out hold references the caller does not own.
class FENDREL_API ILocalHost : public IHost {
 public:
  // Ids 1, 2 and 12: the host, 0. Other ids: 0x82000003. Null out: 0x82000002.
  RESULT QueryInterface(std::int32_t id, void** out) override = 0;
  ~ILocalHost() override;

  virtual RESULT Reserved2() = 0;  // always 0x80000001
  virtual RESULT Reserved3() = 0;  // always 0x80000001
  virtual RESULT Reserved4() = 0;  // always 0x80000001
  // Structure kinds: 32 a card in a KAR-P6 dock, 64 a card in a Zelto-J2
  // card reader; any other value opens an ordinary folder or a single clip
  // file (stored as the host mode, 4).
  //
  // Whether path holds media that a structure of this kind would open.
  // 0 with *exists true; 0x81000007 nothing found (or the path is missing);
  // 0x81000006 null path; 0x82000002 null exists; 0x80000001 on an
  // unexpected failure. single (optional): the folder holds one MXF clip and
  // at most its XML sidecar. flags (optional): media kind flags (media::).
  virtual RESULT StructureExists(const wchar_t* path, std::int32_t kind, bool* exists, bool* single,
                                 std::int32_t* flags) = 0;
  // Stops the structure's work, detaches its clips from players and image
  // generators and deletes it. 0; 0x82000002 null or not a structure of this
  // host.
  virtual RESULT DeleteStructure(IStructure* structure) = 0;
  // 0; 0x82000002 null list.
  virtual RESULT GetStructureList(std::vector<IStructure*>* list) = 0;
  virtual RESULT Reserved8() = 0;  // always 0x80000001
  // Opens a structure on root (compared exactly, case kept, with the roots
  // already open). 0; 0x82000011 root already open; 0x81000006 null root;
  // 0x82000002 null out; 0x80000001 not created.
  virtual RESULT CreateStructure(const wchar_t* root, std::int32_t kind, IStructure** out) = 0;
  // 0 for mode 4; 0x82000002 other modes; 0x80000001 while a structure is open.
  virtual RESULT SetHostMode(std::int32_t mode) = 0;
  // The card-reader kind of the drive that holds path. 0; 0x81000006 null
  // path; 0x82000002 null out.
  virtual RESULT GetFolderType(const wchar_t* path, drive::VANTORIX_DRIVE* kind) = 0;
  virtual RESULT Reserved12() = 0;  // always 0x80000001
  // Reads a CMX3600 EDL into events (the reader's result); 0x81000006 null
  // path; 0x82000002 null list.
  virtual RESULT ImportEDL(const wchar_t* path, FRAMEMODE mode, std::vector<EDL_EVENT>* events) = 0;
  // Writes events as a CMX3600 EDL (the writer's result); 0x81000006 null
  // path; 0x82000002 null list.
  virtual RESULT ExportEDL(const wchar_t* path, FRAMEMODE mode, const std::vector<EDL_EVENT>* events) = 0;
  // 0; 0x82000002 null out; the player's failure code.
  virtual RESULT CreatePlayer(IPlayer** out) = 0;
  // 0; 0x82000002 null or not a player of this host.
  virtual RESULT DeletePlayer(IPlayer* player) = 0;
  virtual RESULT GetPlayerList(std::vector<IPlayer*>* list) = 0;
  virtual RESULT CreateImageGenerator(IImageGenerator** out) = 0;
  // 0; 0x82000002 null or not an image generator of this host.
  virtual RESULT DeleteImageGenerator(IImageGenerator* generator) = 0;
  virtual RESULT GetImageGeneratorList(std::vector<IImageGenerator*>* list) = 0;
  virtual RESULT CreateTranscoder(ITranscoder** out) = 0;
  // 0 whether or not it was a transcoder of this host; 0x82000002 null.
  virtual RESULT DeleteTranscoder(ITranscoder* transcoder) = 0;
  virtual RESULT GetTranscoderList(std::vector<ITranscoder*>* list) = 0;
  // The process-wide RAW development object. 0; 0x82000002 null out.
  virtual RESULT GetRawDevelopment(IRawDevelopment** out) = 0;
  // Image-sequence kinds to recognise (sequence_support:: flags, DPX and
  // OpenEXR until set) and whether
  // time codes follow SMPTE 12M; passed on to every structure and player.
  // Always 0.
  virtual RESULT SetSequenceSupport(std::int32_t flags, bool use12M) = 0;
  virtual RESULT Reserved26() = 0;  // always 0
  // Deletes every player, image generator, transcoder and structure and
  // clears the RAW development device settings. Always 0.
  virtual RESULT DeleteAll() = 0;
};

}  // namespace corvel

// Version of the engine's programming interface (filled by GetSDKVersion,
// owned by the caller).
struct SDK_VERSION {
  std::wstring name;
  std::uint32_t versionWord1 = 0;
  std::uint32_t versionWord2 = 0;
  std::wstring versionName;
  std::wstring notice;
};

static_assert(std::is_standard_layout_v<SDK_VERSION>);
static_assert(offsetof(SDK_VERSION, name) == 0);
static_assert(offsetof(SDK_VERSION, versionWord1) == sizeof(std::wstring));
static_assert(offsetof(SDK_VERSION, versionWord2) == sizeof(std::wstring) + 4);
static_assert(offsetof(SDK_VERSION, versionName) == sizeof(std::wstring) + 8);
static_assert(offsetof(SDK_VERSION, notice) == 2 * sizeof(std::wstring) + 8);

extern "C" {

// Creates the engine's host manager (a second call hands out the same one)
// and starts it. reserved is not used (pass null). 0 first start, 1 already
// running; 0x82000002 null out; 0x81000001 out of memory; 0x80000001 the XML
// library refused (out must then not be used).
FENDREL_API corvel::RESULT Initialize(void* reserved, corvel::IHostManager** out);
// Tears the engine down: the local host with everything it owns, the XML
// library and the engine logger. Always 0, also without an Initialize.
FENDREL_API corvel::RESULT Finalize(void);
// Fills version. 0; 0x82000002 when version is null.
FENDREL_API corvel::RESULT GetSDKVersion(SDK_VERSION* version);

}  // extern "C"
