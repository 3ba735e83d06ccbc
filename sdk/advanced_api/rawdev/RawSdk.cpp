/*
 * Drives two library objects for one picture at a time, a decoder for RAW frames and an adjuster
 * for pictures already decoded. DecInitialize and AdjProcess build their controls afresh on each
 * call, compare them with the stored ones and set the object up again where something differs or
 * it is not initialised. Both share colour_, so StoreColour marks the two objects pending
 * together, and each mark is cleared once its object has taken the settings. DecInitialize has to
 * come before GetPictureInfo and DeProcess, while AdjProcess does its own set-up.
 */
#include "rawdev/RawSdk.h"

#include <fendrel/Log.h>
#include "base/SampleScale.h"
#include "rawdev/LutManager.h"
#include "rawdev/RawCtlDecoder.h"
#include "rawdev/WhiteBalance.h"

#include <cstring>

namespace {

using tolvane_dev::ColorAdjustment;
using tolvane_dev::RawDevControlColorConv;
using tolvane_dev::TolvaneInternal;

constexpr std::int32_t kNoObject = -99;

// Compares raw bytes, padding included, so both sides must have been built on Zeroed memory.
// Differing bytes for equal values, such as 0.0f and -0.0f, count as a change and cost no more
// than another set-up.
template <class T>
bool Same(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

template <class T>
T Zeroed() {
  T value;
  std::memset(&value, 0, sizeof value);
  return value;
}

struct OutputLevels {
  std::uint32_t format;
  std::uint32_t black;
  std::uint32_t white;
};

// The format code and code levels of a decoded picture. 16-bit samples
// widened from codes of `codeBits` have the video levels of that depth,
// widened the same way.
OutputLevels LevelsFor(std::int32_t selector, std::int32_t codecType, std::int32_t range, std::int32_t bitDepth,
                       bool planar, std::int32_t pixelType, std::uint32_t codeBits) {
  std::uint32_t format = 0;
  // Starts from the caller's depth; the branches that fix a sample width override it, so format 13
  // is judged as 16 bits and format 10 as 10 bits whatever bitDepth says.
  std::int32_t bits = bitDepth;
  if (selector == 1) {
    format = 9;
    if (codecType == 18) {
      format = 8;
    } else if (codecType == 10) {
      if (pixelType == 8201) {
        format = 13;
        bits = 16;
      } else {
        format = 8;
      }
    }
  } else if (codecType == 18 && !planar) {
    format = 10;
    bits = 10;
  } else {
    format = planar ? 0 : 1;
  }
  if (range == 2) {
    const std::uint32_t white = bits == 10 ? 1023u : bits == 12 ? 4095u : 65535u;
    return {format, 0, white};
  }
  // Video levels scale with the depth: 64 and 940 at 10 bits become 256 and 3760 at 12 bits, four
  // times as much. Every other depth goes on to the widened 16-bit levels.
  if (bits == 10) return {format, 64, 940};
  if (bits == 12) return {format, 256, 3760};
  const samples::VideoLevels video = samples::WideVideoLevels(codeBits);
  return {format, video.black, video.white};
}

}  // namespace

void InitColorConvControl(RawDevControlColorConv* control, bool defaultLut) {
  if (control == nullptr) return;
  RawDevControlColorConv c = Zeroed<RawDevControlColorConv>();
  c.inputFormat = 1;
  c.outputFormat = 5;
  c.inputBlack = 512;
  c.inputWhite = 6023;
  c.outputBlack = 0;
  c.outputWhite = 255;
  // BT.709 Y'CbCr to R'G'B'.
  const float ycc[9] = {1.0f, 0.0f, 1.5748f, 1.0f, -0.187324f, -0.468124f, 1.0f, 1.8556f, 0.0f};
  std::memcpy(c.inputMatrix, ycc, sizeof ycc);
  for (int i = 0; i < 9; ++i) c.colourMatrix[i] = (i % 4 == 0) ? 1.0f : 0.0f;
  c.cdl.unit = 1.0f;
  if (defaultLut) {
    CLutManager* manager = CLutManager::GetInstance();
    CLutManager::LutRef lut;
    manager->getLut(L"DEFAULT", lut);
    // A curve of another kind or length leaves the 1D LUT disabled, with a null plane pointer from
    // the zeroed control.
    if (lut && lut->kind() == 2 && lut->length() == static_cast<std::int32_t>(tolvane_dev::kLutLength)) {
      // The registry keeps "DEFAULT" until it is reset; set-ups that follow
      // replace this slot with a held reference.
      c.lut1d.enable = 1;
      c.lut1d.plane[0] = lut->data();
      c.lut1d.minimum = manager->getLutMin(L"DEFAULT");
      c.lut1d.maximum = manager->getLutMax(L"DEFAULT");
    }
  }
  *control = c;
}

std::int32_t SetRawDevOutputFormat(RawDevControlColorConv* control, std::int32_t selector, std::int32_t codecType,
                                   std::int32_t range, std::int32_t bitDepth, bool planar, std::int32_t pixelType,
                                   std::uint32_t codeBits) {
  const OutputLevels l = LevelsFor(selector, codecType, range, bitDepth, planar, pixelType, codeBits);
  if (control != nullptr) {
    control->inputFormat = l.format;
    control->inputBlack = l.black;
    control->inputWhite = l.white;
  }
  // Applies the same depth overrides as LevelsFor, so the return value follows the effective
  // depth. Full range at 12 bits returns 4095, while full range with format 10 returns 0 even
  // though the control has received a white of 1023.
  const std::int32_t bits = l.format == 13 ? 16 : l.format == 10 ? 10 : bitDepth;
  if (range == 2 && bits != 10) return static_cast<std::int32_t>(l.white);
  return 0;
}

std::uint32_t GetResizeCode(std::uint32_t width, std::uint32_t height) {
  struct Entry {
    std::uint32_t w, h, code;
  };
  static constexpr Entry kCodes[] = {{1920, 1080, 0x7200}, {2048, 1080, 0x7100}, {3840, 2160, 0x5200},
                                     {4096, 2160, 0x5100}, {7680, 4320, 0xF200}, {8192, 4320, 0xF100}};
  // Only exact sizes match, so 1920x1088 falls through to 0xF001.
  for (const Entry& e : kCodes)
    if (e.w == width && e.h == height) return e.code;
  return 0xF001;
}

// ---------------------------------------------------------------- CRawSdk

CRawSdk::CRawSdk()
    : decoder_(TolvaneInternal::create(), rawctl::DestroyDecoder()),
      adjuster_(ColorAdjustment::create(), rawctl::DestroyAdjuster()) {
  // The controls are cleared byte by byte because Same later compares them whole. No library
  // object is initialised here; that waits for the first DecInitialize or AdjProcess.
  colour_ = Zeroed<RawDevControlColorConv>();
  decControl_ = Zeroed<tolvane_dev::RawDevControlEx2>();
  attributes_ = Zeroed<tolvane_dev::RawDevAttribute2>();
  decResizer_ = Zeroed<tolvane_dev::RawDevControlResizer>();
  adjControl_ = Zeroed<tolvane_dev::ColorAdjControl2>();
  adjSize_ = Zeroed<tolvane_dev::RawDevControlResizer>();
  InitColorConvControl(&colour_, true);
}

CRawSdk::~CRawSdk() {
  // Deinitialises while the objects still exist, then drops them, and releases holder_ last
  // because the colour control given to them may point at curves it holds.
  if (decoder_ && decoder_->isInitialized()) decoder_->deinitialize();
  if (adjuster_ && adjuster_->isInitialized()) adjuster_->deinitialize();
  decoder_.reset();
  adjuster_.reset();
  holder_.Release();
}

// Passes the status through unchanged, so callers can return its result directly. With no object
// to ask, as for kNoObject, the logged text is empty.
std::int32_t CRawSdk::Report(const char* operation, std::int32_t status, bool adjuster) const {
  if (status == 0) return 0;
  char text[256] = {};
  if (adjuster && adjuster_) adjuster_->getLastError(text, sizeof text);
  if (!adjuster && decoder_) decoder_->getLastError(text, sizeof text);
  text[sizeof text - 1] = '\0';
  CRV_LOG1(1, "<%s><Failed. %d %s>", operation, status, text);
  return status;
}

RawDevControlColorConv CRawSdk::ColourFor(const ColorParam& colour, std::uint32_t wbMode, std::uint32_t kelvin) {
  RawDevControlColorConv c = colour_;
  ColorParam copy = colour;
  // Only modes 0 and 255 use the caller's Kelvin value: mode 0 with 3200 passes 3200, while mode 1
  // with 3200 passes 5000.
  const std::uint32_t temperature = (wbMode != 0 && wbMode != 255) ? 5000u : kelvin;
  CLutManager::GetInstance()->getRawDevColorParam(&c, &copy, &holder_, temperature, 8, 1);
  return c;
}

void CRawSdk::StoreColour(const RawDevControlColorConv& colour) {
  if (Same(colour, colour_)) return;
  colour_ = colour;
  decoderPending_ = true;
  adjusterPending_ = true;
}

std::int32_t ApplyDecoderWhiteBalance(tolvane_dev::TolvaneInternal& decoder, const ColorParam& colour,
                                      tolvane_dev::WHITE_BALANCE_MODE mode, bool whiteBalanceInMatrix) {
  // The gains of the engine's own model for the camera type, and none from
  // the layer where the colour matrix already carries them.
  decoder.setWhiteBalanceModel(whiteBalanceInMatrix ? nullptr : &WhiteBalanceModelCoef, colour.ict_wb_camtype);
  // With the correction on, the conversion runs from the source Kelvin and tint to the target
  // ones, each tint being passed three times. With ict_vp_enable off, the blend is forced to 1.0.
  if (colour.ict_wb_enable) {
    return decoder.setWhiteBalance(colour.ict_kelvin_from, colour.ict_kelvin_to, colour.ict_tint_from,
                                   colour.ict_tint_from, colour.ict_tint_from, colour.ict_tint_to, colour.ict_tint_to,
                                   colour.ict_tint_to, mode, colour.ict_vp_kelvin,
                                   colour.ict_vp_enable ? colour.ict_vp_blend : 1.0f);
  }
  // With it off, source and target are the same values, so the conversion itself has nothing to
  // shift, and the ict_vp_meta_ pair supplies the last two arguments.
  return decoder.setWhiteBalance(colour.ict_kelvin_from, colour.ict_kelvin_from, colour.ict_tint_from,
                                 colour.ict_tint_from, colour.ict_tint_from, colour.ict_tint_from, colour.ict_tint_from,
                                 colour.ict_tint_from, mode, colour.ict_vp_meta_kelvin, colour.ict_vp_meta_blend);
}

std::int32_t CRawSdk::DecInitialize(std::uint32_t outputSize, std::uint32_t inputFormat, const ColorParam& colour,
                                    std::uint32_t wbMode, std::uint32_t kelvin, std::uint32_t anamorphic,
                                    std::uint32_t flip) {
  bool reinitialise = false;

  // 1. Decoder control.
  auto control = Zeroed<tolvane_dev::RawDevControlEx2>();
  // Mode 1 covers format codes 96 to 626 and the two codes 61440 and 61441 that GetRawFormatCode
  // gives for codec type 15; code 81, for example, gets mode 0.
  control.processMode = ((inputFormat >= 96 && inputFormat <= 626) || inputFormat == 0xF000 || inputFormat == 0xF001) ? 1 : 0;
  control.pictureFormat = inputFormat;
  control.sizeCode = outputSize;
  control.whiteBalanceMode = wbMode;
  control.clipKelvin = kelvin;
  control.hostOutput = 1;
  control.origin = flip;
  if (!Same(control, decControl_)) {
    decControl_ = control;
    reinitialise = true;
  }

  // 2. Resize control.
  auto resizer = Zeroed<tolvane_dev::RawDevControlResizer>();
  resizer.squeezeCode = anamorphic;
  if (!Same(resizer, decResizer_)) {
    decResizer_ = resizer;
    reinitialise = true;
    if (decoder_ && decoder_->isInitialized()) decoder_->deinitialize();
  } else if (reinitialise) {
    if (decoder_ && decoder_->isInitialized()) decoder_->deinitialize();
  } else if (!decoder_ || !decoder_->isInitialized()) {
    // Reached when the controls match what is stored but the last initialisation failed, so the
    // next call tries again.
    reinitialise = true;
  }

  // 3. Colour.
  RawDevControlColorConv c = ColourFor(colour, wbMode, kelvin);
  // AdjProcess may have left its own input format in colour_, so both formats are set again before
  // the comparison in StoreColour.
  c.inputFormat = 1;
  c.outputFormat = 5;
  StoreColour(c);

  // 4. Initialisation.
  std::int32_t status = 0;
  if (reinitialise) {
    // Without a decoder reinitialise is always true, so a missing object returns here and the
    // later steps can use decoder_ unchecked.
    if (!decoder_) return Report("CRawSdk::DecInitialize", kNoObject, false);
    status = decoder_->initialize(&decControl_, &decResizer_, &colour_);
    ++counters_.decoderInitialize;
    // The object's own state decides success, not the status. A zero status with no initialised
    // decoder becomes -1, and a non-zero one with an initialised decoder goes on and is reported
    // at the end.
    if (!decoder_->isInitialized()) {
      if (status == 0) status = -1;
      return Report("CRawSdk::DecInitialize", status, false);
    }
    decoder_->getAttribute(&decControl_, &decResizer_, &colour_, &attributes_);
    decoderPending_ = false;
  }

  // 5. New colour settings without initialisation.
  if (decoderPending_) {
    // The mark is cleared only on success, so a refused setting is offered again on the next call.
    ++counters_.decoderSetParameter;
    if (decoder_->setParameter(&colour_) == 0) decoderPending_ = false;
  }

  // 6. White balance.
  ApplyDecoderWhiteBalance(*decoder_, colour, static_cast<tolvane_dev::WHITE_BALANCE_MODE>(wbMode),
                           holder_.whiteBalanceInMatrix);
  return Report("CRawSdk::DecInitialize", status, false);
}

std::int32_t CRawSdk::GetPictureInfo(std::uint16_t* width, std::uint16_t* height, std::uint32_t* frameBytes) const {
  // The attributes are those read back by the last successful DecInitialize, hence -1 while no
  // decoder is initialised. Null outputs are skipped.
  if (!decoder_ || !decoder_->isInitialized()) return -1;
  if (width != nullptr) *width = static_cast<std::uint16_t>(attributes_.width);
  if (height != nullptr) *height = static_cast<std::uint16_t>(attributes_.height);
  if (frameBytes != nullptr)
    *frameBytes = attributes_.planeSize[0] + attributes_.planeSize[1] + attributes_.planeSize[2];
  return 0;
}

std::int32_t CRawSdk::GetBitstreamSize(const void* frame, std::uint32_t outputSize) {
  if (!decoder_) return kNoObject;
  std::uint32_t size = 0;
  const std::int32_t status =
      decoder_->getBitstreamSize(frame, outputSize, tolvane_dev::DEBAYER_QUALITY_STANDARD, &size);
  if (status != 0) return status;
  return static_cast<std::int32_t>(size);
}

std::int32_t CRawSdk::DeProcess(const tolvane_dev::RawDevBuffer* in, const tolvane_dev::RawDevBuffer* out) {
  if (!decoder_) return Report("CRawSdk::DeProcess", kNoObject, false);
  return Report("CRawSdk::DeProcess", decoder_->process(in, out), false);
}

std::int32_t CRawSdk::AdjProcess(std::uint32_t inWidth, std::uint32_t inHeight, std::uint32_t outWidth,
                                 std::uint32_t outHeight, std::int32_t bitDepth, std::int32_t codecType,
                                 const ColorParam& colour, std::uint32_t wbMode, std::uint32_t kelvin,
                                 std::int32_t selector, std::int32_t range, const tolvane_dev::RawDevBuffer* in,
                                 const tolvane_dev::RawDevBuffer* out, std::uint32_t anamorphic, std::uint32_t flip,
                                 std::int32_t pixelType, std::uint32_t codeBits) {
  bool changed = false;

  // 1. Adjuster control.
  auto control = Zeroed<tolvane_dev::ColorAdjControl2>();
  control.outputSizeCode = GetResizeCode(outWidth, outHeight);
  control.inputSizeCode = GetResizeCode(inWidth, inHeight);
  control.origin = flip;
  if (!Same(control, adjControl_)) {
    adjControl_ = control;
    changed = true;
  }

  // 2. Colour, input format and levels.
  RawDevControlColorConv c = ColourFor(colour, wbMode, kelvin);
  const bool planar = codecType == 23 || codecType == 24;
  const OutputLevels l = LevelsFor(selector, codecType, range, bitDepth, planar, pixelType, codeBits);
  // The levels go in before the matrix, because c.inputBlack decides its chroma scaling.
  c.inputFormat = l.format;
  c.inputBlack = l.black;
  c.inputWhite = l.white;
  // The Y'CbCr matrix that goes with these levels (legal chroma spans
  // 224/219 of legal luma).
  CLutManager::GetInstance()->getGamutMatrix(c.inputMatrix, colour.input_color, true,
                                             CLutManager::ChromaScaledFor(c.inputBlack));
  c.outputFormat = 5;
  c.outputBlack = 0;
  c.outputWhite = 255;
  StoreColour(c);

  // 3. Sizes.
  auto size = Zeroed<tolvane_dev::RawDevControlResizer>();
  size.inputWidth = inWidth;
  size.inputHeight = inHeight;
  size.outputWidth = outWidth;
  size.outputHeight = outHeight;
  size.squeezeCode = anamorphic;
  if (!Same(size, adjSize_)) {
    adjSize_ = size;
    changed = true;
  }

  // 4. Initialisation on any change.
  if (changed || adjusterPending_ || !adjuster_ || !adjuster_->isInitialized()) {
    if (adjuster_ && adjuster_->isInitialized()) adjuster_->deinitialize();
    if (!adjuster_) return Report("CRawSdk::AdjProcess", kNoObject, true);
    const std::int32_t status = adjuster_->initialize(&adjControl_, &adjSize_, &colour_);
    ++counters_.adjusterInitialize;
    if (!adjuster_->isInitialized()) return Report("CRawSdk::AdjProcess", status != 0 ? status : -1, true);
    adjusterPending_ = false;
  }

  // 5. The picture.
  return Report("CRawSdk::AdjProcess", adjuster_->adjust(in, out), true);
}
