// CQuarroColorConvMng: the colour stage of the compressed-video player, and
// (through CSeqColorConvMng) of the image-sequence player. Its input frames
// arrive already decoded into three planes; the stage develops nothing but
// runs the clip's colour pipeline over them with three colour adjusters of
// the development library: the main adjuster (the full colour parameters),
// and in double mode a display and an SDI adjuster that turn the main
// adjuster's intermediate picture into the display and the SDI picture.
//
// Single mode makes display pictures only (the main adjuster writes them);
// double mode, chosen when SDI output is active, makes SDI pictures with
// every frame and display pictures for frames whose command asks for them.
#pragma once

#include "playback/RawCtlBufDec.h"
#include "playback/RawCtlMng.h"
#include "rawdev/RawCtlDecoder.h"
#include "rawdev/RawDevColorParam.h"
#include "rawdev/RawDevObject.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What the player gives a colour stage about the clip and its device.
struct QuarroColorDevice {
  std::uint16_t recordedWidth = 0;  // size of the decoded pictures
  std::uint16_t recordedHeight = 0;
  std::int32_t bitDepth = 0;
  std::int32_t formatCode = 0;    // 9, 10 or 18; 23 to 25 for sequences
  std::int32_t colorCode = 0;     // colour kind of the clip's video format
  std::int32_t transferKind = 0;  // range code (2 full range)
  std::uint32_t readerPixelType = 0;
  DeviceSetting device;
  // Depth of the codes 16-bit planes were widened from (a sequence's
  // 10-bit frames): their video levels are that depth's.
  std::uint32_t codeBits = 16;
};

// Where the compressed-video and the sequence colour stages differ.
struct QuarroColorRules {
  const char* className;
  // The colour source is the playlist item of the item index (else always
  // the setting's own).
  bool useItems;
  // Format ids 23 and 24 are float planes (else the input is never float).
  bool floatFormats;
  // ChkSetting refreshes the marker levels with a colour change.
  bool refreshMarkers;
  // Outputs carry the input's clip index and frame in the clip (both
  // modes), and double-mode display containers the stage's sharpness.
  bool copyClipPosition;
  // Inputs may carry packed file bytes that are unpacked before conversion.
  bool unpackInput;
};

class CQuarroColorConvMng : public CRawCtlMngQue {
 public:
  static constexpr std::uint32_t kDisplayBuffers = 4;
  static constexpr std::uint32_t kSdiBuffers = 3;

  // openCl: the loader of pinned and device planes; null for the RAW
  // development object's.
  explicit CQuarroColorConvMng(CRawCtlMng* owner, const COpenClLoader* openCl = nullptr);
  ~CQuarroColorConvMng() override;

  // Sets the stage up for command's setting in double mode (sdiActive) or
  // single mode. 0; -3 a worker runs or cannot start; -4 the main adjuster
  // is not set up; -101 on an exception. A null command or device leaves
  // the stage idle with unallocated display buffers.
  std::int32_t Initialize(const std::shared_ptr<_SRawPlayCmd>& command, const QuarroColorDevice* device,
                          bool sdiActive);
  // Empties the queues, deinitialises the adjusters and frees the pools.
  void ReleaseColorConvMng();
  std::int32_t GetState() override { return m_groupState.load(); }

  // Fills the main adjuster's control from the setting and the device.
  // 0, or -1 for a missing argument.
  // className names the stage in the log.
  static std::int32_t PrepareParam(tolvane_dev::ColorAdjControl2* control, const _SRawPlaySetting* setting,
                                   const QuarroColorDevice* device, const char* className = "CQuarroColorConvMng");
  // The output size code the main adjuster is told: a named size, or 0xF001.
  static std::uint32_t OutputSizeCode(const _SRawPlaySetting& setting, const QuarroColorDevice& device);

  // Set while a frame is being converted (also for IsDrained).
  std::atomic<bool> m_decoding{false};
  // Written by the player without a lock.
  std::atomic<std::int32_t> m_itemIndex{-1};
  std::atomic<std::int32_t> m_groupState{0};

  bool IsDoubleMode() const { return m_double; }
  const std::uint32_t* GetEffectiveArea() const { return m_effectiveArea; }

  // Inspection for the engine's own checks (under the parameter mutex).
  tolvane_dev::ColorAdjControl2 GetMainControl();
  tolvane_dev::RawDevControlColorConv GetColorConv();
  std::size_t DisplayPoolSize();
  std::size_t AllocatedDisplayBuffers();
  // Frames this stage took on to convert (its own worker counts them).
  std::uint64_t FramesTaken() const { return m_framesTaken.load(); }

 protected:
  CQuarroColorConvMng(CRawCtlMng* owner, const COpenClLoader* openCl, const QuarroColorRules& rules);
  bool WorkUnit() override;

  // The main adjuster's per-frame changes (seams for the engine's checks).
  virtual std::int32_t MainSetOutputOrigin(tolvane_dev::ORIGIN origin);
  virtual std::int32_t MainSetParameter(const tolvane_dev::RawDevControlColorConv* colour);

 private:
  struct Source {
    const ColorParam* color;
    std::int32_t anamorphic;
    corvel::FLIP_TYPE flip;
    std::int32_t sharpness;
  };
  Source SourceOf(const _SRawPlaySetting& s) const;
  void SetSourceFlip(corvel::FLIP_TYPE flip);
  std::string Name(const char* method) const;
  void InitWorker();
  std::int32_t InitDouble();
  std::int32_t InitSingle();
  std::int32_t PrepareColor(tolvane_dev::RawDevControlColorConv* colour);
  void PrepareResizer(tolvane_dev::RawDevControlResizer* resizer);
  bool StoreEffectiveArea(const tolvane_dev::RawDevAttribute2& attributes, const char* method);
  std::int32_t AllocOutBuf(std::vector<BufPtr>* pool, const tolvane_dev::RawDevAttribute2& attributes,
                           std::uint32_t count);
  void ChkSetting(const _SRawPlaySetting& setting);
  void Reset();
  void ReleaseLocked();
  void Decoding(bool on) {
    m_decoding = on;
    SetDecoding(on);
  }

  const QuarroColorRules m_rules;
  CRawCtlMng* const m_ownerStage;
  const COpenClLoader* const m_openCl;
  std::condition_variable m_initCond;  // with the parameter mutex
  std::unique_ptr<RawDevColorParam> m_devParam;
  bool m_settingUp = false;
  std::atomic<std::uint64_t> m_framesTaken{0};
  bool m_double = false;
  bool m_needInit = false;
  bool m_setupFailed = false;
  _SRawPlaySetting m_setting;
  QuarroColorDevice m_device;
  tolvane_dev::ColorAdjControl2 m_control{};
  tolvane_dev::RawDevControlColorConv m_colour{};
  // The decoded picture's own input levels (its recorded range): every
  // colour set-up starts from them, not from the last set-up's levels.
  std::uint32_t m_recordedBlack = 4096;
  std::uint32_t m_recordedWhite = 60160;
  CRawCtlColAdj m_main;
  CRawCtlColAdj m_display;
  CRawCtlColAdj m_sdi;
  CRawCtlBufDec m_intermediate{m_openCl};
  std::uint32_t m_effectiveArea[4] = {0, 0, 0, 0};
  std::vector<BufPtr> m_displayPool;
  std::vector<BufPtr> m_sdiPool;
  std::uint32_t m_colorStamp = 0;
};
