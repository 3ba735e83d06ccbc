// Still pictures on the processor: CRawSdk decodes and colours one RAW frame
// at a time, or colour-adjusts one decoded frame, for the image generator
// (thumbnails and stills). It keeps one decoder and one adjuster of the
// development library and initialises them again only when their controls
// change; colour changes alone reach the decoder through setParameter.
//
// Not thread-safe: the image generator serialises every call.
//
// InitColorConvControl and SetRawDevOutputFormat prepare the colour-
// conversion control for the players' colour stages.
#pragma once

#include <fendrel/ColorParam.h>
#include "rawdev/RawDevColorParam.h"

#include <tolvane/Tolvane.h>

#include <cstdint>
#include <memory>

// The default colour conversion (BT.709 input matrix, 16-bit code levels
// 512..6023 in, 0..255 out); with defaultLut the "DEFAULT" curve as the 1D LUT.
void InitColorConvControl(tolvane_dev::RawDevControlColorConv* control, bool defaultLut);

// Format code and code levels of a decoded picture: selector 1 for the
// compressed-RAW video formats, codec type, range (2 full), bit depth, planar
// data, pixel type. 0, or the white level for full range at other than 10 bits.
// codeBits: the depth of the codes that 16-bit samples were widened from
// (an image sequence's 10-bit frames), whose video levels they have.
std::int32_t SetRawDevOutputFormat(tolvane_dev::RawDevControlColorConv* control, std::int32_t selector,
                                   std::int32_t codecType, std::int32_t range, std::int32_t bitDepth, bool planar,
                                   std::int32_t pixelType, std::uint32_t codeBits = 16);

// Resize code of a picture size (0xF001 for sizes without a code of their own).
std::uint32_t GetResizeCode(std::uint32_t width, std::uint32_t height);

// Hands a ColorParam's white balance to a development-layer decoder, the
// one way the stills, the players and the export do it: the engine's own
// white-balance model for the camera type (no gains where the colour matrix
// already carries them, whiteBalanceInMatrix of the colour set-up), the
// conversion from and to Kelvin and tint as the ColorParam holds them (the
// model's units), the LED-wall temperature and blend.
std::int32_t ApplyDecoderWhiteBalance(tolvane_dev::TolvaneInternal& decoder, const ColorParam& colour,
                                      tolvane_dev::WHITE_BALANCE_MODE mode, bool whiteBalanceInMatrix);

class CRawSdk {
 public:
  // How often the library objects were set up; tests read it.
  struct Counters {
    int decoderInitialize = 0;
    int decoderSetParameter = 0;
    int adjusterInitialize = 0;
  };

  CRawSdk();
  ~CRawSdk();
  CRawSdk(const CRawSdk&) = delete;
  CRawSdk& operator=(const CRawSdk&) = delete;

  // outputSize: 0x100 full .. 0x500 sixteenth; anamorphic 0-6; flip 0-3.
  std::int32_t DecInitialize(std::uint32_t outputSize, std::uint32_t inputFormat, const ColorParam& colour,
                             std::uint32_t wbMode, std::uint32_t kelvin, std::uint32_t anamorphic,
                             std::uint32_t flip);
  std::int32_t GetPictureInfo(std::uint16_t* width, std::uint16_t* height, std::uint32_t* frameBytes) const;
  std::int32_t GetBitstreamSize(const void* frame, std::uint32_t outputSize);
  std::int32_t DeProcess(const tolvane_dev::RawDevBuffer* in, const tolvane_dev::RawDevBuffer* out);
  std::int32_t AdjProcess(std::uint32_t inWidth, std::uint32_t inHeight, std::uint32_t outWidth,
                          std::uint32_t outHeight, std::int32_t bitDepth, std::int32_t codecType,
                          const ColorParam& colour, std::uint32_t wbMode, std::uint32_t kelvin, std::int32_t selector,
                          std::int32_t range, const tolvane_dev::RawDevBuffer* in, const tolvane_dev::RawDevBuffer* out,
                          std::uint32_t anamorphic, std::uint32_t flip, std::int32_t pixelType,
                          std::uint32_t codeBits = 16);

  const Counters& counters() const { return counters_; }
  const tolvane_dev::RawDevControlColorConv& colourControl() const { return colour_; }

 private:
  // Logs a non-zero status with the library's text; returns it.
  std::int32_t Report(const char* operation, std::int32_t status, bool adjuster) const;
  // The colour control for colour settings (DecInitialize step 3).
  tolvane_dev::RawDevControlColorConv ColourFor(const ColorParam& colour, std::uint32_t wbMode, std::uint32_t kelvin);
  void StoreColour(const tolvane_dev::RawDevControlColorConv& colour);

  RawDevColorParam holder_;
  tolvane_dev::RawDevControlColorConv colour_{};
  std::shared_ptr<tolvane_dev::TolvaneInternal> decoder_;
  tolvane_dev::RawDevControlEx2 decControl_{};
  tolvane_dev::RawDevAttribute2 attributes_{};
  bool decoderPending_ = true;
  tolvane_dev::RawDevControlResizer decResizer_{};
  std::shared_ptr<tolvane_dev::ColorAdjustment> adjuster_;
  tolvane_dev::ColorAdjControl2 adjControl_{};
  bool adjusterPending_ = true;
  tolvane_dev::RawDevControlResizer adjSize_{};
  Counters counters_;
};
