// The SDI card interfaces the engine calls: a COM-style interface set (each
// interface derives from IUnknown, results are HRESULT codes) with the ids,
// constants and process set-up calls the output code uses. Card drivers are
// shared libraries found at run time (DeckLinkDriver.h); CoCreateInstance of
// the iterator class loads them.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

using HRESULT = std::int32_t;
using ULONG = std::uint32_t;
// Text handed out by the interfaces; the caller owns the copy.
using BSTR = std::string;

// A 128-bit id split as 32, 16, 16 and eight times 8 bits, which fills 16 bytes with no padding.
// Interfaces and classes share this one type, so the compiler does not notice an IID passed where
// a CLSID belongs.
struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const GUID&;
using REFCLSID = const GUID&;

// Ids are compared by value. The size given to memcmp is 8 because Data4 is a member array here,
// not a pointer.
inline bool IsEqualIID(REFIID a, REFIID b) {
  return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
         std::memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
}

constexpr HRESULT S_OK = 0;
// A success code by its sign: SUCCEEDED(S_FALSE) is true. Loops over the Next methods therefore
// have to compare with S_OK, or they would run on past the end with a null pointer.
constexpr HRESULT S_FALSE = 1;
// The failure codes have the top bit set. The unsigned literal does not fit a signed 32-bit
// number, so the cast wraps it to a negative one, which is what FAILED looks for.
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);

inline bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline bool FAILED(HRESULT hr) { return hr < 0; }

constexpr std::uint32_t CLSCTX_ALL = 23;

// A four-character code as the interfaces use it ('v210' -> 0x76323130).
constexpr std::uint32_t FourCC(const char (&s)[5]) {
  // The first character lands in the highest byte whatever the byte order of the machine. The step
  // through unsigned char keeps a character above 0x7F from sign-extending over the other bytes.
  // The parameter type admits four characters plus the terminator, so a literal of another length
  // does not compile.
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(s[0])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(s[1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(s[2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[3]));
}

using BMDDisplayMode = std::uint32_t;
using BMDPixelFormat = std::uint32_t;
using BMDVideoOutputFlags = std::uint32_t;
using BMDFrameFlags = std::uint32_t;
using BMDTimeValue = std::int64_t;
using BMDTimeScale = std::int64_t;
using BMDDeckLinkAPIInformationID = std::uint32_t;
using BMDDeckLinkAttributeID = std::uint32_t;
using BMDDeckLinkConfigurationID = std::uint32_t;
using BMDVideoConnection = std::uint32_t;
using BMDLinkConfiguration = std::uint32_t;

// The answer of DoesSupportVideoMode, kept apart from its HRESULT: a mode that is not supported
// can come back as S_OK with the value 0 here, so both have to be looked at.
enum BMDDisplayModeSupport : std::int32_t {
  bmdDisplayModeNotSupported = 0,
  bmdDisplayModeSupported = 1,
  bmdDisplayModeSupportedWithConversion = 2,
};

constexpr BMDPixelFormat bmdFormat8BitYUV = FourCC("2vuy");
constexpr BMDPixelFormat bmdFormat10BitYUV = FourCC("v210");
// A plain number, unlike its neighbours, so code that prints a pixel format as four characters
// needs a case for it.
constexpr BMDPixelFormat bmdFormat8BitARGB = 32;
constexpr BMDPixelFormat bmdFormat8BitBGRA = FourCC("BGRA");
constexpr BMDPixelFormat bmdFormat10BitRGB = FourCC("r210");

constexpr BMDDisplayMode bmdModeHD1080p2398 = FourCC("23ps");

constexpr BMDVideoOutputFlags bmdVideoOutputFlagDefault = 0;
constexpr BMDFrameFlags bmdFrameFlagDefault = 0;

// The information, attribute and configuration ids are all aliases of the same 32-bit integer.
// Passing one kind to the GetInt of another interface compiles, so the pairing is up to the
// caller.
constexpr BMDDeckLinkAPIInformationID BMDDeckLinkAPIVersion = FourCC("vers");
constexpr BMDDeckLinkAttributeID BMDDeckLinkVideoOutputConnections = FourCC("vocn");
constexpr BMDDeckLinkAttributeID BMDDeckLinkMaximumAudioChannels = FourCC("mach");
constexpr BMDDeckLinkConfigurationID bmdDeckLinkConfig444SDIVideoOutput = FourCC("444o");
constexpr BMDDeckLinkConfigurationID bmdDeckLinkConfigSDIOutputLinkConfiguration = FourCC("solc");

constexpr BMDLinkConfiguration bmdLinkConfigurationSingleLink = FourCC("lcsl");
constexpr BMDLinkConfiguration bmdLinkConfigurationDualLink = FourCC("lcdl");
constexpr BMDLinkConfiguration bmdLinkConfigurationQuadLink = FourCC("lcql");

// Each connection is one bit, so a card's set of outputs is a sum: 3 means SDI (1) and HDMI (2).
// Test with a mask, not with equality.
constexpr BMDVideoConnection bmdVideoConnectionSDI = 1;
constexpr BMDVideoConnection bmdVideoConnectionHDMI = 2;
constexpr BMDVideoConnection bmdVideoConnectionOpticalSDI = 4;
constexpr BMDVideoConnection bmdVideoConnectionComponent = 8;
constexpr BMDVideoConnection bmdVideoConnectionComposite = 16;
constexpr BMDVideoConnection bmdVideoConnectionSVideo = 32;

// Interface and class ids.
constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// These constants have internal linkage, so each source file has its own copy. Compare them with
// IsEqualIID, not by address.
constexpr CLSID CLSID_CDeckLinkIterator = {0x1F2E109A, 0x8F4F, 0x49E4, {0x92, 0x03, 0x13, 0x55, 0x95, 0xCB, 0x6F, 0xA5}};
constexpr IID IID_IDeckLinkIterator = {0x50FB36CD, 0x3063, 0x4B73, {0xBB, 0xDB, 0x95, 0x80, 0x87, 0xF2, 0xD8, 0xBA}};
constexpr IID IID_IDeckLinkAPIInformation = {0x7BEA3C68, 0x730D, 0x4322, {0xAF, 0x34, 0x8A, 0x71, 0x52, 0xB5, 0x32, 0xA4}};
constexpr IID IID_IDeckLinkAttributes = {0xABC11843, 0xD966, 0x44CB, {0x96, 0xE2, 0xA1, 0xCB, 0x5D, 0x31, 0x35, 0xC4}};
constexpr IID IID_IDeckLinkOutput = {0xCC5C8A6E, 0x3F2F, 0x4B3A, {0x87, 0xEA, 0xFD, 0x78, 0xAF, 0x30, 0x05, 0x64}};
constexpr IID IID_IDeckLinkConfiguration = {0xCB71734A, 0xFE37, 0x4E8D, {0x8E, 0x13, 0x80, 0x21, 0x33, 0xA1, 0xC3, 0xF2}};

// The root of the set. The destructor is protected, so a holder cannot delete an interface and
// gives up its reference with Release instead.
class IUnknown {
 public:
  // The result travels as void*, so the pointer type the caller reads it back as must be the one
  // the iid names. On success the caller owns a reference and has to release it.
  virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  virtual ~IUnknown() = default;
};

class IDeckLinkDisplayMode : public IUnknown {
 public:
  virtual HRESULT GetName(BSTR* name) = 0;
  virtual BMDDisplayMode GetDisplayMode() = 0;
  virtual long GetWidth() = 0;
  virtual long GetHeight() = 0;
  // Frames per second are timeScale divided by frameDuration: 1001 and 24000 give 24000/1001,
  // about 23.976.
  virtual HRESULT GetFrameRate(BMDTimeValue* frameDuration, BMDTimeScale* timeScale) = 0;
};

class IDeckLinkDisplayModeIterator : public IUnknown {
 public:
  // S_OK with the next mode, S_FALSE and null at the end.
  virtual HRESULT Next(IDeckLinkDisplayMode** mode) = 0;
};

class IDeckLinkVideoFrame : public IUnknown {
 public:
  virtual long GetWidth() = 0;
  virtual long GetHeight() = 0;
  // The distance from one row to the next, padding included. A v210 row is padded to whole groups
  // of 48 pixels in 128 bytes, so 128 pixels take 384 bytes.
  virtual long GetRowBytes() = 0;
  virtual BMDPixelFormat GetPixelFormat() = 0;
  virtual BMDFrameFlags GetFlags() = 0;
  virtual HRESULT GetBytes(void** buffer) = 0;
};

// Adds no methods, because GetBytes already hands out writable memory. It can be passed wherever
// an IDeckLinkVideoFrame is taken, as for display.
class IDeckLinkMutableVideoFrame : public IDeckLinkVideoFrame {};

// Frame memory handed to the card by the application.
class IDeckLinkMemoryAllocator : public IUnknown {
 public:
  // The size is that of a whole frame, row bytes times height: 384 by 4 asks for 1536.
  virtual HRESULT AllocateBuffer(std::uint32_t bufferSize, void** allocatedBuffer) = 0;
  virtual HRESULT ReleaseBuffer(void* buffer) = 0;
  virtual HRESULT Commit() = 0;
  virtual HRESULT Decommit() = 0;
};

class IDeckLinkOutput : public IUnknown {
 public:
  virtual HRESULT DoesSupportVideoMode(BMDDisplayMode mode, BMDPixelFormat format, BMDVideoOutputFlags flags,
                                       BMDDisplayModeSupport* result, IDeckLinkDisplayMode** resultMode) = 0;
  virtual HRESULT GetDisplayModeIterator(IDeckLinkDisplayModeIterator** iterator) = 0;
  virtual HRESULT SetVideoOutputFrameMemoryAllocator(IDeckLinkMemoryAllocator* allocator) = 0;
  virtual HRESULT EnableVideoOutput(BMDDisplayMode mode, BMDVideoOutputFlags flags) = 0;
  virtual HRESULT DisableVideoOutput() = 0;
  virtual HRESULT CreateVideoFrame(std::int32_t width, std::int32_t height, std::int32_t rowBytes,
                                   BMDPixelFormat format, BMDFrameFlags flags,
                                   IDeckLinkMutableVideoFrame** frame) = 0;
  // Returns when the frame has gone out.
  virtual HRESULT DisplayVideoFrameSync(IDeckLinkVideoFrame* frame) = 0;
  virtual HRESULT DisableAudioOutput() = 0;
};

class IDeckLinkAttributes : public IUnknown {
 public:
  virtual HRESULT GetInt(BMDDeckLinkAttributeID id, std::int64_t* value) = 0;
};

class IDeckLinkConfiguration : public IUnknown {
 public:
  virtual HRESULT GetFlag(BMDDeckLinkConfigurationID id, bool* value) = 0;
  virtual HRESULT GetInt(BMDDeckLinkConfigurationID id, std::int64_t* value) = 0;
  virtual HRESULT SetInt(BMDDeckLinkConfigurationID id, std::int64_t value) = 0;
};

// Queried from the iterator, so it needs no card. The version is packed one byte a part from the
// top: 11.2.3 reads 0x0B020300.
class IDeckLinkAPIInformation : public IUnknown {
 public:
  virtual HRESULT GetInt(BMDDeckLinkAPIInformationID id, std::int64_t* value) = 0;
};

// One card. Its output, attributes and configuration are separate interfaces, each reached through
// QueryInterface on this one.
class IDeckLink : public IUnknown {
 public:
  virtual HRESULT GetModelName(BSTR* name) = 0;
};

class IDeckLinkIterator : public IUnknown {
 public:
  // S_OK with the next card, S_FALSE and null after the last.
  virtual HRESULT Next(IDeckLink** deckLink) = 0;
};

// Process set-up of the interface set; both do nothing here.
HRESULT CoInitialize(void* reserved);
void CoUninitialize();
// CLSID_CDeckLinkIterator for IID_IDeckLinkIterator: loads the card drivers
// found now; REGDB_E_CLASSNOTREG (and a null *out) when none loads.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, std::uint32_t context, REFIID iid, void** out);
