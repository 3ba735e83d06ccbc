// Tolvane: RAW development and colour adjustment on the processor.
//
// Two objects do the work:
//  - TolvaneInternal decodes one RAW frame of our own coding (see README.md),
//    debayers it, white-balances it, runs the colour pipeline, resizes,
//    de-squeezes, flips, draws frame markers and packs the result into the
//    requested output pixel format;
//  - ColorAdjustment does the same for pictures that are already decoded
//    (planar float, 16-bit, packed 10-bit and the other input formats).
//
// Objects are made with create() and released with destroy(). One object is
// used by one thread at a time; inside a call it spreads its work over its
// own worker threads. Every operation returns a status: 0 for success, a
// negative Status value for failure; getLastError() tells why.
//
// The records below cross the library boundary and keep fixed byte layouts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#define TOLVANE_API __attribute__((visibility("default")))

namespace tolvane_dev {

// ---------------------------------------------------------------- codes ---

enum Status : int32_t {
  kOk = 0,
  kInvalidArgument = -1,   // a null pointer or a value outside its range
  kNotInitialized = -2,    // process/adjust/setParameter before initialize
  kUnsupported = -3,       // a pixel-format, size or picture-format code we do not know
  kBadBitstream = -4,      // the RAW frame is not of our coding, damaged or truncated
  kBufferTooSmall = -5,    // an output plane is smaller than the picture needs
  kOutOfMemory = -6,
  kNeedsInitialize = -7,   // setParameter with settings that change the output layout
};

enum DEBAYER_QUALITY : uint32_t {
  DEBAYER_QUALITY_STANDARD = 0,  // reduced sizes come from binned layers
  DEBAYER_QUALITY_HIGH = 1,      // full-size bilinear debayer, then resize
};

// Auto-white-balance mode of the recording; 255 when none. Accepted and kept;
// the gains come from setWhiteBalance().
enum WHITE_BALANCE_MODE : uint32_t {
  WHITE_BALANCE_MODE_0 = 0,
  WHITE_BALANCE_MODE_1 = 1,
  WHITE_BALANCE_MODE_2 = 2,
  WHITE_BALANCE_MODE_3 = 3,
  WHITE_BALANCE_MODE_NONE = 255,
};

enum ORIGIN : uint32_t {
  ORIGIN_AS_RECORDED = 0,
  ORIGIN_VERTICAL_FLIP = 1,
  ORIGIN_HORIZONTAL_FLIP = 2,
  ORIGIN_BOTH_FLIPS = 3,
};

// Pixel formats (input formats of ColorAdjustment, output formats of both
// objects). Planar formats take their planes in the order given; rows are
// packed unless a RawDevBuffer pitch says otherwise. All multi-byte samples
// are little-endian unless stated.
enum PIXEL_FORMAT : uint32_t {
  PIXEL_FORMAT_RGB_F32 = 0,        // 3 planes R, G, B of 32-bit floats
  PIXEL_FORMAT_RGB_U16 = 1,        // 3 planes R, G, B of 16-bit samples
  PIXEL_FORMAT_RGB_F16 = 3,        // 3 planes R, G, B of IEEE half floats
  PIXEL_FORMAT_BGRX_U8 = 5,        // 1 plane, bytes B, G, R, 0xFF per pixel
  PIXEL_FORMAT_YCC444_U16 = 6,     // 3 planes Y, Cb, Cr of 16-bit samples
  PIXEL_FORMAT_R210 = 7,           // 1 plane, 32-bit big-endian words 2:R10:G10:B10
  PIXEL_FORMAT_V210 = 8,           // 1 plane, YCbCr 4:2:2 10-bit, 6 pixels in 16 bytes,
                                   // rows of ((width + 47) / 48) * 128 bytes
  PIXEL_FORMAT_YCC422_U16 = 9,     // 3 planes Y, Cb, Cr; Cb and Cr of (width + 1) / 2 samples a row
  PIXEL_FORMAT_AYCC_U16 = 10,      // 1 plane, four 16-bit samples A, Y, Cb, Cr per pixel
  PIXEL_FORMAT_X2RGB10 = 11,       // 1 plane, 32-bit words, R bits 20-29, G 10-19, B 0-9
  PIXEL_FORMAT_X2BGR10 = 12,       // 1 plane, 32-bit words, B bits 20-29, G 10-19, R 0-9
  PIXEL_FORMAT_YCC422_SEMI_U16 = 13,  // plane 0 Y, plane 1 interleaved Cb, Cr (4:2:2);
                                      // as input, plane 2 may repeat plane 1
};

// Size codes: reductions of the RAW frame's own size, or fixed sizes.
enum SIZE_CODE : uint32_t {
  SIZE_FULL = 0x100,
  SIZE_HALF = 0x200,
  SIZE_QUARTER = 0x300,
  SIZE_EIGHTH = 0x400,
  SIZE_SIXTEENTH = 0x500,
  SIZE_8192x4320 = 0x1100,
  SIZE_7680x4320 = 0x1200,
  SIZE_6144x3240 = 0x3100,
  SIZE_4096x2160 = 0x5100,
  SIZE_3840x2160 = 0x5200,
  SIZE_2048x1080 = 0x7100,
  SIZE_1920x1080 = 0x7200,
  SIZE_8192x4320_SCALED = 0xF100,
  SIZE_7680x4320_SCALED = 0xF200,
  SIZE_OTHER = 0xF001,  // the resizer record gives the size
};

// ------------------------------------------------------------- records ---

// Decoder control.
struct RawDevControlEx2 {
  uint32_t processMode;       // 0: kept, no effect on development
  uint32_t pictureFormat;     // 4: RAW input mode; gives the recorded size (README)
  uint32_t sizeCode;          // 8: SIZE_CODE of the output
  uint32_t debayerQuality;    // 12: DEBAYER_QUALITY
  uint32_t whiteBalanceMode;  // 16: WHITE_BALANCE_MODE
  uint32_t clipKelvin;        // 20: white balance the frames were recorded with
  uint32_t vpKelvin;          // 24: secondary (LED wall) colour temperature, 0 none
  float vpBlend;              // 28: weight of the primary white balance, 1.0 = no secondary
  uint32_t hostOutput;        // 32: accepted; output always goes to the given memory
  uint32_t origin;            // 36: ORIGIN
  uint32_t pinned;            // 40: accepted; no effect
  uint32_t threadCount;       // 44: worker threads, 0 = every processor
  uint32_t deviceKind;        // 48: 0 OpenCL CPU, 1 OpenCL GPU, 2 processor; all run here
  uint32_t reserved0;         // 52
  uint64_t device;            // 56: OpenCL device handle, not used
  uint64_t context;           // 64: OpenCL context handle, not used
};

// Resize and frame-marker control. May be null (all zero) where allowed.
struct RawDevControlResizer {
  uint32_t inputWidth;      // 0: size of the input picture (ColorAdjustment) or of the
  uint32_t inputHeight;     // 4:   RAW frames (overrides the picture format); 0 = unknown
  uint32_t outputWidth;     // 8: output size for SIZE_OTHER
  uint32_t outputHeight;    // 12
  uint32_t squeezeCode;     // 16: de-squeeze 0 none, 1 x1.25, 2 x1.3, 3 x1.5, 4 x1.65, 5 x1.8, 6 x2.0
  uint32_t marker1Num;      // 20: crop aspect: the centred part of the picture of this
  uint32_t marker1Den;      // 24:   aspect is shown, fitted into the output; 0:0 none
  uint32_t marker2Num;      // 28: frame marker aspect, 0:0 none
  uint32_t marker2Den;      // 32
  uint32_t markerLine;      // 36: marker line thickness in pixels (0 counts as 1)
  float markerLevel1;       // 40: brightness of marker lines, 0..1 of the output scale
  float markerLevel2;       // 44: mask strength outside a marker, 0 none .. 1 black
};

// Colour-only adjuster control.
struct ColorAdjControl2 {
  uint32_t processMode;     // 0: kept, no effect
  uint32_t inputSizeCode;   // 4: fixed-size code, or any other code with the resizer's input size
  uint32_t inputPinned;     // 8: accepted; no effect
  uint32_t outputSizeCode;  // 12
  uint32_t origin;          // 16: ORIGIN
  uint32_t outputPinned;    // 20: accepted; no effect
  uint32_t threadCount;     // 24: worker threads, 0 = every processor
  uint32_t deviceKind;      // 28: all kinds run here
  uint64_t device;          // 32: not used
  uint64_t context;         // 40: not used
};

// A 1D LUT with up to three curves of kLutLength floats (one curve when
// plane[1] and plane[2] are null). minimum and maximum are the input values of
// the first and last entry; values between interpolate linearly, values
// outside take the end entries.
constexpr uint32_t kLutLength = 65536;

struct LutSlot3 {
  uint8_t enable;
  uint8_t pad[7];
  const float* plane[3];
  float minimum;
  float maximum;
};

// A one-curve slot that scales R, G and B by the curve's value at the
// picture's luminance (BT.2100 weights): system gamma and OOTF steps.
struct LutSlot1 {
  uint8_t enable;
  uint8_t pad[7];
  const float* data;
  float minimum;
  float maximum;
};

// A 3D LUT of size^3 lattice points, four floats a point (R, G, B, unused) at
// index ((r * size + g) * size + b): blue varies fastest. Tetrahedral
// interpolation; inputs map from [minimum, maximum] onto the lattice.
struct Lut3DSlot {
  uint8_t enable;
  uint8_t pad[7];
  const float* table;
  int32_t size;
  float minimum;
  float maximum;
  uint32_t pad2;
};

// ASC CDL: out = clamp(in * slope + offset, 0, 1) ^ power, then saturation with
// Rec.709 luma weights and a clamp to 0..1.
struct CdlParams {
  uint8_t enable;
  uint8_t pad[3];
  float unit;           // written 1.0 by callers; not read
  float slope[3];
  float offset[3];
  float power[3];       // a value of 0 or below counts as 0.0001
  float saturation;
};

// Colour conversion (576 bytes). The pipeline runs in this order: input
// levels (and the input matrix for Y'CbCr inputs), resize, linearisation,
// system gamma, inverse OOTF, colour matrix, shaper and 3D LUT, 1D LUT, CDL,
// output 1D LUT, output 3D LUT, HDR input, HDR Y-inverse and HDR output LUTs,
// frame markers, then the output matrix (Y'CbCr outputs) and output levels.
// LUT data are copied by initialize() and setParameter().
struct RawDevControlColorConv {
  uint32_t inputFormat;       // 0: PIXEL_FORMAT of ColorAdjustment input; process mode for RAW
  uint32_t outputFormat;      // 4: PIXEL_FORMAT of the output
  uint32_t inputBlack;        // 8: code values of the input's 0.0 and 1.0
  uint32_t inputWhite;        // 12:  (integer formats; float inputs are taken as they are)
  uint32_t outputBlack;       // 16: code values of the output's 0.0 and 1.0
  uint32_t outputWhite;       // 20:  (integer formats)
  float inputMatrix[9];       // 24: Y'CbCr to R'G'B', row-major (Y'CbCr inputs only)
  float outputMatrix[9];      // 60: R'G'B' to Y'CbCr, row-major (Y'CbCr outputs only)
  LutSlot3 linearisation;     // 96
  LutSlot1 systemGamma;       // 136
  LutSlot3 inverseOotf;       // 160
  uint8_t reservedSwitch;     // 200: not read
  uint8_t matrixEnable;       // 201
  uint8_t pad0[2];
  float colourMatrix[9];      // 204: row-major, applied to column vectors (R, G, B)
  LutSlot3 shaper;            // 240: in front of the 3D LUT; used only with it
  Lut3DSlot lut3d;            // 280
  LutSlot3 lut1d;             // 312
  CdlParams cdl;              // 352
  LutSlot3 outputLut1d;       // 400
  Lut3DSlot outputLut3d;      // 440
  LutSlot3 hdrInput;          // 472
  LutSlot1 hdrYInverse;       // 512
  LutSlot3 hdrOutput;         // 536
};

// What getAttribute() reports.
struct RawDevAttribute2 {
  uint32_t outputFormat;      // 0
  uint32_t planeCount;        // 4
  uint32_t width;             // 8: output picture
  uint32_t height;            // 12
  uint32_t sourceWidth;       // 16: RAW frame or input picture
  uint32_t sourceHeight;      // 20
  uint32_t planeWidth[3];     // 24: samples a row (pixels for packed planes)
  uint32_t planeHeight[3];    // 36
  uint32_t effectiveArea[4];  // 48: top row, bottom row, left column, right column, inclusive
  uint32_t decodeWidth;       // 64: size worked at before resizing
  uint32_t decodeHeight;      // 68
  uint32_t reserved[6];       // 72
  uint32_t planeSize[3];      // 96: bytes of each plane (packed rows)
  uint32_t reserved2;         // 108
};

// One side of a process() or adjust() call. Memory belongs to the caller.
// A pitch of 0 means packed rows.
struct RawDevBuffer {
  void* plane[3];           // 0, 8, 16
  uint32_t size[3];         // 24, 28, 32
  uint32_t pitch[3];        // 36, 40, 44
};

// Colour-temperature model of white balance: the red and blue coefficients,
// relative to green, of one setting (Kelvin, tint in tenths of the displayed
// tint). `parameter` is the value the caller gave with the model (which of
// its cameras, say).
using WhiteBalanceModel = void (*)(int32_t parameter, int32_t kelvin, int32_t tint, float* red, float* blue);

// ------------------------------------------------------------- objects ---

class TOLVANE_API TolvaneInternal {
 public:
  static TolvaneInternal* create();
  static void destroy(TolvaneInternal* decoder);

  TolvaneInternal(const TolvaneInternal&) = delete;
  TolvaneInternal& operator=(const TolvaneInternal&) = delete;

  // Development here runs on the processor for any device: true for every
  // non-null OpenCL device handle, false for null.
  int32_t isDeviceSupported(uint64_t device, bool* supported);

  // resizer may be null. Deinitialises first when initialised.
  int32_t initialize(const RawDevControlEx2* control, const RawDevControlResizer* resizer,
                     const RawDevControlColorConv* colour);
  bool isInitialized() const;
  int32_t deinitialize();

  // What initialize() with these records would produce; does not change state.
  int32_t getAttribute(const RawDevControlEx2* control, const RawDevControlResizer* resizer,
                       const RawDevControlColorConv* colour, RawDevAttribute2* attribute);

  // New colour settings for the following frames. kNeedsInitialize (nothing
  // changed) when the output format differs from the initialised one.
  int32_t setParameter(const RawDevControlColorConv* colour);

  // White balance for the following frames: gains move the picture from the
  // source setting (Kelvin, tint) to the target one; the secondary temperature
  // blends into the target with weight (1 - vpBlend) when it is non-zero. Tints
  // are in tenths of the displayed tint; the three values of each are
  // expected equal and the first is used.
  int32_t setWhiteBalance(int32_t kelvinFrom, int32_t kelvinTo, int32_t tintFrom0,
                          int32_t tintFrom1, int32_t tintFrom2, int32_t tintTo0, int32_t tintTo1,
                          int32_t tintTo2, WHITE_BALANCE_MODE mode, int32_t vpKelvin, float vpBlend);

  // The model setWhiteBalance() takes its gains from: each gain is the
  // source setting's coefficient divided by the target's (a temperature of 0
  // or below, or a coefficient that is not a positive number, gives 1). A
  // null model applies no white-balance gains at all, for callers whose
  // colour matrix already carries them. Until this is called the black-body
  // ratios (README) are the model. Kept across initialize(); the gains of
  // the current setting are worked out again at once.
  int32_t setWhiteBalanceModel(WhiteBalanceModel model, int32_t parameter);

  // Bytes of the frame, counted from its first byte, that decoding at sizeCode
  // with the given quality reads: a prefix of the frame for reduced sizes.
  // frame must hold at least the 64-byte header.
  int32_t getBitstreamSize(const void* frame, uint32_t sizeCode, DEBAYER_QUALITY quality,
                           uint32_t* size);

  // in: the frame as plane 0 (address and byte size). out: the output planes.
  int32_t process(const RawDevBuffer* in, const RawDevBuffer* out);

  int32_t setSharpness(int32_t level);             // kept; sharpening is not done
  int32_t isSharpnessSupported(bool* supported);   // false
  int32_t setProcessMode(uint32_t mode);           // kept
  int32_t isVPmodeSupported(bool* supported);      // true
  int32_t setOutputOrigin(ORIGIN origin);
  int32_t setMarkerSetting(float level1, float level2);

  // Copies the last error text (NUL-terminated, cut to size) into text.
  int32_t getLastError(char* text, uint32_t size) const;

 private:
  TolvaneInternal();
  ~TolvaneInternal();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class TOLVANE_API ColorAdjustment {
 public:
  static ColorAdjustment* create();
  static void destroy(ColorAdjustment* adjuster);

  ColorAdjustment(const ColorAdjustment&) = delete;
  ColorAdjustment& operator=(const ColorAdjustment&) = delete;

  int32_t initialize(const ColorAdjControl2* control, const RawDevControlResizer* resizer,
                     const RawDevControlColorConv* colour);
  bool isInitialized() const;
  int32_t deinitialize();
  int32_t getAttribute(const ColorAdjControl2* control, const RawDevControlResizer* resizer,
                       const RawDevControlColorConv* colour, RawDevAttribute2* attribute);
  int32_t setParameter(const RawDevControlColorConv* colour);
  int32_t adjust(const RawDevBuffer* in, const RawDevBuffer* out);
  int32_t setOutputOrigin(ORIGIN origin);
  int32_t setMarkerSetting(float level1, float level2);
  int32_t getLastError(char* text, uint32_t size) const;

 private:
  ColorAdjustment();
  ~ColorAdjustment();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// ------------------------------------------------------ our RAW coding ---

enum BAYER_PHASE : uint32_t {
  BAYER_RGGB = 0,
  BAYER_GRBG = 1,
  BAYER_GBRG = 2,
  BAYER_BGGR = 3,
};

constexpr uint32_t kRawHeaderSize = 64;
constexpr uint32_t kRawMaxDimension = 16384;
constexpr uint32_t kRawMaxWaveletLevels = 3;

struct RawFrameInfo {
  uint32_t width = 0;        // even, 2 .. kRawMaxDimension
  uint32_t height = 0;       // even, 2 .. kRawMaxDimension
  uint32_t bitDepth = 16;    // significant bits of the samples, 8 .. 16
  uint32_t bayerPhase = BAYER_RGGB;
  uint32_t waveletLevels = kRawMaxWaveletLevels;  // 0 .. kRawMaxWaveletLevels
  char tag[4] = {'T', 'V', 'R', 'W'};             // free label, not interpreted
};

// Bytes of an encoded frame: the header plus two bytes a sample.
TOLVANE_API uint64_t rawFrameByteSize(uint32_t width, uint32_t height);

// Encodes a Bayer mosaic of info.width x info.height samples (rows samplePitch
// samples apart; 0 = width) into out. written receives the byte count.
TOLVANE_API int32_t encodeRawFrame(const RawFrameInfo& info, const uint16_t* samples,
                                   size_t samplePitch, uint8_t* out, size_t outSize,
                                   size_t* written);

// Reads and checks the header of an encoded frame of size bytes.
TOLVANE_API int32_t readRawFrameInfo(const void* frame, size_t size, RawFrameInfo* info);

// ------------------------------------------------------- record layouts ---

static_assert(sizeof(RawDevControlEx2) == 72);
static_assert(offsetof(RawDevControlEx2, sizeCode) == 8);
static_assert(offsetof(RawDevControlEx2, vpBlend) == 28);
static_assert(offsetof(RawDevControlEx2, origin) == 36);
static_assert(offsetof(RawDevControlEx2, threadCount) == 44);
static_assert(offsetof(RawDevControlEx2, deviceKind) == 48);
static_assert(offsetof(RawDevControlEx2, device) == 56);
static_assert(offsetof(RawDevControlEx2, context) == 64);

static_assert(sizeof(RawDevControlResizer) == 48);
static_assert(offsetof(RawDevControlResizer, squeezeCode) == 16);
static_assert(offsetof(RawDevControlResizer, marker1Num) == 20);
static_assert(offsetof(RawDevControlResizer, marker2Num) == 28);
static_assert(offsetof(RawDevControlResizer, markerLine) == 36);
static_assert(offsetof(RawDevControlResizer, markerLevel1) == 40);
static_assert(offsetof(RawDevControlResizer, markerLevel2) == 44);

static_assert(sizeof(ColorAdjControl2) == 48);
static_assert(offsetof(ColorAdjControl2, outputSizeCode) == 12);
static_assert(offsetof(ColorAdjControl2, origin) == 16);
static_assert(offsetof(ColorAdjControl2, threadCount) == 24);
static_assert(offsetof(ColorAdjControl2, device) == 32);
static_assert(offsetof(ColorAdjControl2, context) == 40);

static_assert(sizeof(LutSlot3) == 40);
static_assert(sizeof(LutSlot1) == 24);
static_assert(sizeof(Lut3DSlot) == 32);
static_assert(sizeof(CdlParams) == 48);
static_assert(sizeof(RawDevControlColorConv) == 576);
static_assert(offsetof(RawDevControlColorConv, inputBlack) == 8);
static_assert(offsetof(RawDevControlColorConv, outputBlack) == 16);
static_assert(offsetof(RawDevControlColorConv, inputMatrix) == 24);
static_assert(offsetof(RawDevControlColorConv, outputMatrix) == 60);
static_assert(offsetof(RawDevControlColorConv, linearisation) == 96);
static_assert(offsetof(RawDevControlColorConv, systemGamma) == 136);
static_assert(offsetof(RawDevControlColorConv, inverseOotf) == 160);
static_assert(offsetof(RawDevControlColorConv, reservedSwitch) == 200);
static_assert(offsetof(RawDevControlColorConv, matrixEnable) == 201);
static_assert(offsetof(RawDevControlColorConv, colourMatrix) == 204);
static_assert(offsetof(RawDevControlColorConv, shaper) == 240);
static_assert(offsetof(RawDevControlColorConv, lut3d) == 280);
static_assert(offsetof(RawDevControlColorConv, lut1d) == 312);
static_assert(offsetof(RawDevControlColorConv, cdl) == 352);
static_assert(offsetof(RawDevControlColorConv, outputLut1d) == 400);
static_assert(offsetof(RawDevControlColorConv, outputLut3d) == 440);
static_assert(offsetof(RawDevControlColorConv, hdrInput) == 472);
static_assert(offsetof(RawDevControlColorConv, hdrYInverse) == 512);
static_assert(offsetof(RawDevControlColorConv, hdrOutput) == 536);

static_assert(sizeof(RawDevAttribute2) == 112);
static_assert(offsetof(RawDevAttribute2, planeWidth) == 24);
static_assert(offsetof(RawDevAttribute2, planeHeight) == 36);
static_assert(offsetof(RawDevAttribute2, effectiveArea) == 48);
static_assert(offsetof(RawDevAttribute2, planeSize) == 96);

static_assert(sizeof(RawDevBuffer) == 48);
static_assert(offsetof(RawDevBuffer, size) == 24);
static_assert(offsetof(RawDevBuffer, pitch) == 36);

}  // namespace tolvane_dev
