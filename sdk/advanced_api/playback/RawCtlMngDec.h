// CRawCtlMngDec: the decode and colour stage of the RAW player. It develops
// the RAW file buffers of the read stage through the development library's
// decoder (and, in double mode, two colour adjusters) into pooled display
// and SDI buffers, in one of three output modes chosen when it is set up:
// single (display only), single SDI (SDI only; display containers carry
// numbers and status) and double (an intermediate picture, adjusted into a
// display and an SDI picture).
#pragma once

#include "playback/RawCtlBufDec.h"
#include "playback/RawCtlMng.h"
#include "rawdev/RawCtlDecoder.h"
#include "rawdev/RawDevColorParam.h"
#include "rawdev/RawDevObject.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>

// What the player gives one decode stage about the clip and its device.
struct RawCtlDecDevice {
  std::uint32_t codecType = 0;
  std::uint16_t recordedWidth = 0;
  std::uint16_t recordedHeight = 0;
  std::uint8_t highFrameRate = 0;
  DeviceSetting device;
};

class CRawCtlMngDec : public CRawCtlMngQue {
 public:
  enum MODE : std::int32_t { MODE_SINGLE = 0, MODE_SINGLE_SDI = 1, MODE_DOUBLE = 2 };
  static constexpr std::uint32_t kDisplayBuffers = 4;
  static constexpr std::uint32_t kSdiBuffers = 3;

  // openCl: the loader of pinned and device planes; null for the RAW
  // development object's.
  explicit CRawCtlMngDec(CRawCtlMng* owner, const COpenClLoader* openCl = nullptr);
  ~CRawCtlMngDec() override;

  // 0; -3 a worker runs or cannot start; -4 the decoder is not set up;
  // -101 on an exception. A null command or device only clears the stage.
  std::int32_t Initialize(const std::shared_ptr<_SRawPlayCmd>& command, const RawCtlDecDevice* device,
                          bool sdiActive);
  std::int32_t ChangeQuality(std::int32_t quality, bool extraParam);
  // The group state the player writes.
  std::int32_t GetState() override { return m_groupState.load(); }

  // ---- shared with the compressed-video and sequence colour stages ----
  // 0, or -1 for a missing argument.
  static std::int32_t PrepareParam(tolvane_dev::RawDevControlEx2* control, tolvane_dev::RawDevControlResizer* resizer,
                                   const _SRawPlaySetting* setting, const RawCtlDecDevice* device,
                                   std::int32_t itemIndex);
  static std::uint32_t DecodeSizeCode(std::int32_t width, std::int32_t height, std::uint32_t recordedWidth,
                                      std::uint32_t recordedHeight, std::int32_t overrideCode,
                                      std::uint32_t pictureFormat);
  // Fills pool with count output buffers of the layer's output planes
  // (pinned memory first on a processor device, then plain host memory).
  // sdiYCbCr marks SDI buffers that carry 'v210' for the SDI stage (else
  // 'r210'). 0, or -1 (logged with name) when the memory cannot be had.
  static std::int32_t AllocPool(std::vector<BufPtr>* pool, const tolvane_dev::RawDevAttribute2& attributes,
                                std::uint32_t count, bool sdiYCbCr, const DeviceSetting& device,
                                const COpenClLoader* openCl, const char* name);
  static void SetupColorConvControl(tolvane_dev::RawDevControlColorConv* colour, const ColorParam& param,
                                    std::int32_t sdiMode);
  // The display and SDI adjusters of double mode, set up alike for every
  // colour stage. Both read the intermediate picture (float R'G'B' planes of
  // the size of intermediate, pinned host memory when pinned) as it is: the
  // display adjuster makes BGRx pictures into displayPool (kDisplayBuffers),
  // the SDI adjuster the card's pictures of SetupColorConvControl (param,
  // sdiMode) into sdiPool (kSdiBuffers). 0, or the failing step's code,
  // logged as className's InitDouble.
  struct DoubleOutputs {
    CRawCtlColAdj* display;
    CRawCtlColAdj* sdi;
    std::vector<BufPtr>* displayPool;
    std::vector<BufPtr>* sdiPool;
  };
  static std::int32_t InitDoubleOutputs(const DoubleOutputs& outputs,
                                        const tolvane_dev::RawDevAttribute2& intermediate, bool pinned,
                                        const DeviceSetting& device, const COpenClLoader* openCl,
                                        const ColorParam& param, std::int32_t sdiMode, const char* className);
  static void SetupMarkerSetting(tolvane_dev::RawDevControlResizer* resizer, std::int32_t width, std::int32_t height,
                                 std::int32_t target, std::int32_t aspectCode, std::int32_t deAnamorphic,
                                 const ColorParam& param, const std::uint32_t marker[3]);

  // Scheduling fields the player reads without a lock.
  std::atomic<bool> m_decoding{false};
  std::atomic<std::int64_t> m_startMicros{0};  // steady clock; 0 before the first decode
  std::atomic<std::int64_t> m_lastDuration{100000};
  std::atomic<std::int32_t> m_itemIndex{-1};
  std::atomic<std::int32_t> m_groupState{0};
  std::int32_t GetMode() const { return m_mode; }
  const std::uint32_t* GetEffectiveArea() const { return m_effectiveArea; }

 protected:
  bool WorkUnit() override;

 private:
  struct Source {
    const ColorParam* color;
    std::int32_t anamorphic;
    corvel::FLIP_TYPE flip;
    std::int32_t sharpness;
  };
  static Source SourceOf(const _SRawPlaySetting& s, std::int32_t itemIndex);
  _SRawPlayItem* ItemOf(_SRawPlaySetting& s) const;
  void InitWorker();
  std::int32_t InitSingle();
  std::int32_t InitSingleSDI();
  std::int32_t InitDouble();
  std::int32_t PrepareColor(tolvane_dev::RawDevControlColorConv* colour, std::uint32_t* processMode);
  std::int32_t AllocOutBuf(std::vector<BufPtr>* pool, const tolvane_dev::RawDevAttribute2& attributes,
                           std::uint32_t count);
  void ApplyWhiteBalance(const ColorParam& color, std::int32_t mode);
  void ChkSetting(const _SRawPlaySetting& setting);
  void ReleaseAll();
  void Reset();

  CRawCtlMng* const m_ownerStage;
  const COpenClLoader* const m_openCl;
  std::condition_variable m_initCond;  // with the parameter mutex
  std::unique_ptr<RawDevColorParam> m_devParam;
  bool m_settingUp = false;
  std::int32_t m_mode = MODE_SINGLE;
  bool m_needInit = false;
  bool m_setupFailed = false;  // the worker idles until the stage is terminated
  _SRawPlaySetting m_setting;
  RawCtlDecDevice m_device;
  tolvane_dev::RawDevControlEx2 m_control{};
  tolvane_dev::RawDevControlColorConv m_colour{};
  CRawCtlDecoder m_decoder;
  CRawCtlColAdj m_display;
  CRawCtlColAdj m_sdi;
  CRawCtlBufDec m_intermediate{m_openCl};
  std::uint32_t m_effectiveArea[4] = {0, 0, 0, 0};
  std::vector<BufPtr> m_displayPool;
  std::vector<BufPtr> m_sdiPool;
  std::uint32_t m_colorStamp = 0;
};
