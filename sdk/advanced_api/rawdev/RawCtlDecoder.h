// Thin wrappers of the development library for the playback stages and the
// decode benchmark: CRawCtlDecoder over the RAW decoder, CRawCtlColAdj over
// the colour-only adjuster. Each owns its library object for its whole life,
// answers -99 without one, and logs a failing call once with the library's
// own error text ("<operation><Failed. code text>") before returning the code.
//
// Process takes the stages' frame buffers: any class with GetData/
// GetDataSize (RAW file data) or GetPlane/GetPlaneSize (planes 0 to 2).
//
// A wrapper is used by one stage only, under that stage's lock.
#pragma once

#include <fendrel/ResultCodes.h>

#include <tolvane/Tolvane.h>

#include <cstdint>
#include <memory>

struct ColorParam;

namespace rawctl {

// Deleters that release library objects through the library.
struct DestroyDecoder {
  void operator()(tolvane_dev::TolvaneInternal* p) const { tolvane_dev::TolvaneInternal::destroy(p); }
};
struct DestroyAdjuster {
  void operator()(tolvane_dev::ColorAdjustment* p) const { tolvane_dev::ColorAdjustment::destroy(p); }
};

// Logs a non-zero code with the object's last error text; returns the code.
template <class Object>
std::int32_t ReportFailure(const Object* object, const char* operation, std::int32_t code);

void LogInvalidParameter(const char* operation);

template <class Buffer>
tolvane_dev::RawDevBuffer PlanesOf(Buffer& buffer, bool correctReaderSizes) {
  tolvane_dev::RawDevBuffer b{};
  for (std::uint32_t i = 0; i < 3; ++i) {
    b.plane[i] = buffer.GetPlane(i);
    b.size[i] = static_cast<std::uint32_t>(buffer.GetPlaneSize(i));
  }
  // Readers deliver 1920 x 1088 pictures of 16-bit 4:2:2 samples; the
  // adjuster is given the 1920 x 1080 picture inside them.
  if (correctReaderSizes && b.size[0] == 4177920u && b.size[1] == 2088960u && b.size[2] == 2088960u) {
    b.size[0] = 4147200u;
    b.size[1] = 2073600u;
    b.size[2] = 2073600u;
  }
  return b;
}

}  // namespace rawctl

class CRawCtlDecoder {
 public:
  CRawCtlDecoder();
  ~CRawCtlDecoder();
  CRawCtlDecoder(const CRawCtlDecoder&) = delete;
  CRawCtlDecoder& operator=(const CRawCtlDecoder&) = delete;

  bool HasObject() const { return decoder_ != nullptr; }
  bool IsInitialized() const;

  std::int32_t GetAttribute(const tolvane_dev::RawDevControlEx2* control, const tolvane_dev::RawDevControlResizer* resizer,
                            const tolvane_dev::RawDevControlColorConv* colour, tolvane_dev::RawDevAttribute2* out);
  // Deinitialises first; a null control or colour conversion stops there (0).
  std::int32_t Initialize(const tolvane_dev::RawDevControlEx2* control, const tolvane_dev::RawDevControlResizer* resizer,
                          const tolvane_dev::RawDevControlColorConv* colour);
  template <class RawBuffer, class DecodedBuffer>
  std::int32_t Process(RawBuffer* raw, DecodedBuffer* decoded) {
    constexpr const char* kOperation = "CRawCtlDecoder::Process";
    if (!decoder_) return rawctl::ReportFailure(decoder_.get(), kOperation, -99);
    if (raw == nullptr || decoded == nullptr) {
      rawctl::LogInvalidParameter(kOperation);
      return corvel::rc::INVALID_ARG;
    }
    tolvane_dev::RawDevBuffer in{};
    in.plane[0] = raw->GetData();
    in.size[0] = static_cast<std::uint32_t>(raw->GetDataSize());
    const tolvane_dev::RawDevBuffer out = rawctl::PlanesOf(*decoded, false);
    return rawctl::ReportFailure(decoder_.get(), kOperation, decoder_->process(&in, &out));
  }
  std::int32_t SetOutputOrigin(tolvane_dev::ORIGIN origin);
  std::int32_t SetParameter(const tolvane_dev::RawDevControlColorConv* colour);
  std::int32_t SetProcessMode(std::uint32_t mode);
  std::int32_t setSharpness(std::int32_t level);
  std::int32_t setWhiteBalance(std::int32_t kelvinFrom, std::int32_t kelvinTo, std::int32_t tintFrom0,
                               std::int32_t tintFrom1, std::int32_t tintFrom2, std::int32_t tintTo0,
                               std::int32_t tintTo1, std::int32_t tintTo2, tolvane_dev::WHITE_BALANCE_MODE mode,
                               std::int32_t vpKelvin, float vpBlend);
  // A ColorParam's white balance, as the stills and the export send it
  // (ApplyDecoderWhiteBalance, RawSdk.h); logged as setWhiteBalance.
  std::int32_t applyWhiteBalance(const ColorParam& colour, tolvane_dev::WHITE_BALANCE_MODE mode,
                                 bool whiteBalanceInMatrix);
  std::int32_t isSharpnessSupported(bool* supported);
  std::int32_t isVPModeSupported(bool* supported);
  // Not logged.
  std::int32_t setMarkerSetting(float level1, float level2);
  // The raw decode call for callers that fill the library's buffer records
  // themselves (the decode benchmark); logged as Process.
  std::int32_t ProcessBuffers(const tolvane_dev::RawDevBuffer* in, const tolvane_dev::RawDevBuffer* out);
  // The library's last error text (empty without the object).
  void LastError(char* text, std::uint32_t size) const;

 private:
  std::shared_ptr<tolvane_dev::TolvaneInternal> decoder_;
};

class CRawCtlColAdj {
 public:
  CRawCtlColAdj();
  ~CRawCtlColAdj();
  CRawCtlColAdj(const CRawCtlColAdj&) = delete;
  CRawCtlColAdj& operator=(const CRawCtlColAdj&) = delete;

  bool HasObject() const { return adjuster_ != nullptr; }
  bool IsInitialized() const;

  std::int32_t GetAttribute(const tolvane_dev::ColorAdjControl2* control, const tolvane_dev::RawDevControlResizer* resizer,
                            const tolvane_dev::RawDevControlColorConv* colour, tolvane_dev::RawDevAttribute2* out);
  std::int32_t Initialize(const tolvane_dev::ColorAdjControl2* control, const tolvane_dev::RawDevControlResizer* resizer,
                          const tolvane_dev::RawDevControlColorConv* colour);
  // Reader buffers (compressed video and sequence readers): 1920 x 1088
  // plane sizes are passed as the 1920 x 1080 picture.
  template <class InBuffer, class OutBuffer>
  std::int32_t ProcessReaderBuffer(InBuffer* in, OutBuffer* out) {
    return ProcessPlanes(in, out, true);
  }
  // Decoded buffers: sizes as they are.
  template <class InBuffer, class OutBuffer>
  std::int32_t Process(InBuffer* in, OutBuffer* out) {
    return ProcessPlanes(in, out, false);
  }
  std::int32_t SetOutputOrigin(tolvane_dev::ORIGIN origin);
  std::int32_t SetParameter(const tolvane_dev::RawDevControlColorConv* colour);
  std::int32_t setMarkerSetting(float level1, float level2);

 private:
  template <class InBuffer, class OutBuffer>
  std::int32_t ProcessPlanes(InBuffer* in, OutBuffer* out, bool readerSizes) {
    constexpr const char* kOperation = "CRawCtlColAdj::Process";
    if (!adjuster_) return rawctl::ReportFailure(adjuster_.get(), kOperation, -99);
    if (in == nullptr || out == nullptr) {
      rawctl::LogInvalidParameter(kOperation);
      return corvel::rc::INVALID_ARG;
    }
    const tolvane_dev::RawDevBuffer a = rawctl::PlanesOf(*in, readerSizes);
    const tolvane_dev::RawDevBuffer b = rawctl::PlanesOf(*out, false);
    return rawctl::ReportFailure(adjuster_.get(), kOperation, adjuster_->adjust(&a, &b));
  }

  std::shared_ptr<tolvane_dev::ColorAdjustment> adjuster_;
};
