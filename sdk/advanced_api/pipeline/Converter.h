// The converters of the converter nodes: the set-up of the development
// library's controls from the frame formats and the job's settings, the
// library's initialisation on the transcoder's device (with a retry on the
// processor), and the per-frame call.
//
//   CConvertRaw    RAW frames      tolvane_dev::TolvaneInternal
//   CConvertCodec  decoded frames  tolvane_dev::ColorAdjustment
//   CConvertSeq    sequence frames (larger fixed sizes, any output size)
//
// One converter is used by one node; the node serialises Process.
#pragma once

#include "pipeline/Buffers.h"

#include <fendrel/ColorParam.h>
#include <fendrel/ResultCodes.h>
#include <fendrel/TranscodeParam.h>

#include <tolvane/Tolvane.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct RawDevColorParam;

// The controls at the byte offsets the converters fill.
static_assert(offsetof(tolvane_dev::RawDevControlColorConv, inputFormat) == 0);
static_assert(offsetof(tolvane_dev::RawDevControlColorConv, outputFormat) == 4);
static_assert(offsetof(tolvane_dev::RawDevControlColorConv, inputBlack) == 8);
static_assert(offsetof(tolvane_dev::RawDevControlColorConv, inputWhite) == 12);
static_assert(offsetof(tolvane_dev::RawDevControlColorConv, outputBlack) == 16);
static_assert(offsetof(tolvane_dev::RawDevControlColorConv, outputWhite) == 20);
static_assert(offsetof(tolvane_dev::RawDevControlColorConv, inputMatrix) == 24);
static_assert(offsetof(tolvane_dev::RawDevControlResizer, outputHeight) == 12);
static_assert(offsetof(tolvane_dev::RawDevControlResizer, squeezeCode) == 16);
static_assert(offsetof(tolvane_dev::RawDevControlResizer, marker1Num) == 20);
static_assert(offsetof(tolvane_dev::RawDevControlResizer, marker2Num) == 28);
static_assert(offsetof(tolvane_dev::RawDevControlResizer, markerLine) == 36);
static_assert(offsetof(tolvane_dev::RawDevControlResizer, markerLevel2) == 44);
static_assert(offsetof(tolvane_dev::RawDevControlEx2, pictureFormat) == 4);
static_assert(offsetof(tolvane_dev::RawDevControlEx2, sizeCode) == 8);
static_assert(offsetof(tolvane_dev::RawDevControlEx2, debayerQuality) == 12);
static_assert(offsetof(tolvane_dev::RawDevControlEx2, clipKelvin) == 20);
static_assert(offsetof(tolvane_dev::RawDevControlEx2, vpBlend) == 28);
static_assert(offsetof(tolvane_dev::RawDevControlEx2, origin) == 36);
static_assert(offsetof(tolvane_dev::RawDevControlEx2, threadCount) == 44);
static_assert(offsetof(tolvane_dev::RawDevControlEx2, deviceKind) == 48);
static_assert(offsetof(tolvane_dev::RawDevControlEx2, device) == 56);
static_assert(offsetof(tolvane_dev::RawDevControlEx2, context) == 64);
static_assert(offsetof(tolvane_dev::ColorAdjControl2, inputSizeCode) == 4);
static_assert(offsetof(tolvane_dev::ColorAdjControl2, outputSizeCode) == 12);
static_assert(offsetof(tolvane_dev::ColorAdjControl2, origin) == 16);
static_assert(offsetof(tolvane_dev::ColorAdjControl2, threadCount) == 24);
static_assert(offsetof(tolvane_dev::ColorAdjControl2, deviceKind) == 28);
static_assert(offsetof(tolvane_dev::ColorAdjControl2, device) == 32);
static_assert(offsetof(tolvane_dev::ColorAdjControl2, context) == 40);

class ITolvane {
 public:
  virtual ~ITolvane() = default;
  // Initialises the library on the transcoder's device, once more on the
  // processor when that fails. 0 or 0x80000001.
  virtual corvel::RESULT InitDevice() = 0;
  // The library's result; -99 without a library object.
  virtual std::int32_t Process(IBuf* in, IBuf* out) = 0;
};

class CTolvaneColor {
 public:
  CTolvaneColor();
  virtual ~CTolvaneColor();
  // Input pixel format, levels and (Y'CbCr) input matrix of a decoded
  // picture; the colour set-ups then keep the picture's code range.
  virtual void SetInputFormat(const VideoFrameFormat& format, const ColorParam& colour);
  // Output pixel format, levels and matrix.
  virtual void SetOutputFormat(const VideoFrameFormat& format, const ColorParam& colour);
  // The colour pipeline of the settings; the colour set-up code.
  virtual std::int32_t SetColorParam(const VideoFrameFormat& format, const ColorParam& colour, std::uint32_t kelvin);

  const tolvane_dev::RawDevControlColorConv& ColorControl() const { return m_color; }
  // The depth of the codes that 16-bit input samples were widened from (an
  // image sequence's 10-bit frames), whose video levels they have; 16 unless
  // set. Takes effect with the next SetInputFormat.
  void SetCodeBits(std::uint32_t bits) { m_codeBits = bits; }

 protected:
  tolvane_dev::RawDevControlColorConv m_color{};
  std::unique_ptr<RawDevColorParam> m_param;
  // Set by SetInputFormat: the input is a decoded picture, not RAW.
  bool m_picture = false;
  std::uint32_t m_codeBits = 16;
};

class CTolvaneResizer {
 public:
  virtual ~CTolvaneResizer() = default;
  virtual void SetGeometry(const VideoFrameFormat& output, const corvel::FramingSetting& framing,
                           const ColorParam& colour);
  const tolvane_dev::RawDevControlResizer& ResizerControl() const { return m_resizer; }

 protected:
  tolvane_dev::RawDevControlResizer m_resizer{};
};

// What the converters share: the device set-up and its log lines.
class CTolvane : public ITolvane, public CTolvaneColor, public CTolvaneResizer {
 public:
  corvel::RESULT InitDevice() override;

 protected:
  // Puts the device into the converter's own control.
  virtual void SetDevice(std::uint32_t threads, std::uint32_t kind, std::uint64_t device) = 0;
  // Initialises the library object with the three controls; -99 without it.
  virtual std::int32_t InitLibrary() = 0;
  virtual std::string LastError() const = 0;
};

class CConvertRaw : public CTolvane {
 public:
  CConvertRaw();
  ~CConvertRaw() override;
  std::int32_t Process(IBuf* in, IBuf* out) override;

  void SetColorSetup(std::int32_t code) { m_control.processMode = static_cast<std::uint32_t>(code); }
  void SetInputMode(std::uint32_t codec, const VideoFrameFormat& input, bool highFrameRate);
  void SetDebayerQuality(const corvel::DebayerSetting& setting);
  void SetWhiteBalanceMode(std::int32_t mode, std::uint32_t kelvin);
  virtual void SetOutputSize(const VideoFrameFormat& output, const corvel::FramingSetting& framing);
  std::int32_t SetWhiteBalance(const ColorParam& colour, std::int32_t autoMode);
  std::int32_t SetSharpness(std::int32_t level);
  bool IsReady() const { return static_cast<std::int32_t>(m_control.sizeCode) >= 0; }

  const tolvane_dev::RawDevControlEx2& Control() const { return m_control; }

 protected:
  void SetDevice(std::uint32_t threads, std::uint32_t kind, std::uint64_t device) override;
  std::int32_t InitLibrary() override;
  std::string LastError() const override;

 private:
  std::shared_ptr<tolvane_dev::TolvaneInternal> m_library;
  tolvane_dev::RawDevControlEx2 m_control{};
};

class CConvertCodec : public CTolvane {
 public:
  CConvertCodec();
  ~CConvertCodec() override;
  std::int32_t Process(IBuf* in, IBuf* out) override;

  void SetColorSetup(std::int32_t code) { m_control.processMode = static_cast<std::uint32_t>(code); }
  virtual void SetOutputSize(const VideoFrameFormat& output, const corvel::FramingSetting& framing);
  virtual void SetInputSize(const VideoFrameFormat& input);
  bool IsReady() const {
    return static_cast<std::int32_t>(m_control.inputSizeCode) >= 0 &&
           static_cast<std::int32_t>(m_control.outputSizeCode) >= 0;
  }

  const tolvane_dev::ColorAdjControl2& Control() const { return m_control; }

 protected:
  void SetDevice(std::uint32_t threads, std::uint32_t kind, std::uint64_t device) override;
  std::int32_t InitLibrary() override;
  std::string LastError() const override;
  // Sets the output code (with the flip) the sequence rules chose.
  void SetOutputCode(std::int32_t code, const corvel::FramingSetting& framing);

  std::shared_ptr<tolvane_dev::ColorAdjustment> m_library;
  tolvane_dev::ColorAdjControl2 m_control{};
};

class CConvertSeq : public CConvertCodec {
 public:
  void SetOutputSize(const VideoFrameFormat& output, const corvel::FramingSetting& framing) override;
  void SetInputSize(const VideoFrameFormat& input) override;
};
