// The part of development that both objects share: sizes and geometry, the
// resampler, input normalisation, output encoding and the banded run that
// turns source rows into output rows on the worker threads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Common.h"
#include "Kernels.h"
#include "Pipeline.h"
#include "RawCoding.h"
#include "ThreadPool.h"

namespace tolvane_dev::detail {

struct Size {
  uint32_t w = 0;
  uint32_t h = 0;
  bool operator==(const Size&) const = default;
};

// Fixed sizes of the size codes; false for reduction codes and unknown codes.
bool fixedSizeOfCode(uint32_t code, Size* out);
// 0..4 for SIZE_FULL..SIZE_SIXTEENTH, -1 otherwise.
int reductionOfCode(uint32_t code);
// Frame size recorded under a RAW picture-format code; false when unknown.
bool sizeOfPictureFormat(uint32_t code, Size* out);
// Horizontal stretch of a de-squeeze code; 0 for an unknown code.
double squeezeFactor(uint32_t code);

Size reduce(Size s, int times);  // halved `times` times, rounded up

struct Marker {
  bool on = false;
  uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // inclusive, in picture coordinates
};

// Where the picture goes in the output.
struct Geometry {
  Size source;       // the image the rows come from
  Size output;
  uint32_t px = 0, py = 0, pw = 0, ph = 0;  // picture rectangle before flips
  bool flipH = false, flipV = false;
  Marker marker[2];
  uint32_t line = 1;
  float lineLevel = 0.0f, maskLevel = 0.0f;
  // The part of the source shown (the crop), as fractions of its width and
  // height: the whole source unless a crop aspect is set.
  double cropX = 0.0, cropY = 0.0, cropW = 1.0, cropH = 1.0;

  // The crop in source samples: first column and row, width and height.
  struct Window {
    uint32_t x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Window&) const = default;
  };
  Window window() const;
  bool cropped() const { return cropW < 1.0 || cropH < 1.0; }
  bool resample() const { return source.w != pw || source.h != ph || cropped(); }
  // top, bottom, left, right of the picture after flips, inclusive.
  void effectiveArea(uint32_t out[4]) const;
};

// Fits a picture of the given display aspect (width / height) into output.
void fitPicture(double aspect, Size output, Geometry* g);
// The crop aspect of the resizer record (offsets 20 and 24; 0 : 0 none) on
// a picture of display aspect `aspect`: the centred part of that aspect is
// shown, fitted into output. Without a crop aspect, fitPicture(aspect).
void fitCropped(const RawDevControlResizer& rs, double aspect, Size output, Geometry* g);
// The frame marker of the resizer record (offsets 28 and 32; 0 : 0 none)
// with its line and levels.
void placeMarkers(const RawDevControlResizer& rs, Geometry* g);

// Taps of a separable resampler from S samples to D samples; with a span,
// from the samples [from, from + span) of S only.
struct Taps {
  std::vector<uint32_t> first;   // first source sample of each output sample
  std::vector<uint32_t> offset;  // index into weight of each output sample
  std::vector<uint32_t> count;
  std::vector<float> weight;
  void build(uint32_t S, uint32_t D) { build(S, D, 0, S); }
  void build(uint32_t S, uint32_t D, uint32_t from, uint32_t span);
};

// Output encoding: matrix and levels for integer formats.
struct Encoder {
  uint32_t fmt = 0;
  bool isFloat = true;
  EncodeParams p;
  int32_t setup(const RawDevControlColorConv& c, std::string* why);
  void encode(const Kernels& k, float* r, float* g, float* b, uint32_t n) const;
};

// Input normalisation: levels (and the Y'CbCr matrix) of integer formats.
struct Normaliser {
  bool isFloat = true;
  NormaliseParams p;
  void apply(const Kernels& k, float* c0, float* c1, float* c2, uint32_t n) const;
};

// Chroma centre for levels whose white is `white`: 2^(d-1) for the smallest
// d of 8, 10, 12, 14, 16 that holds white.
float chromaMid(uint32_t white);

// Per-worker rows. A worker converts each mosaic row of its band to float
// once: the last four split rows stay in `split`, found by their row number
// (-1: empty; cleared at the start of every frame).
struct Scratch {
  AlignedBuffer<float> row[3];
  AlignedBuffer<float> src[3];
  AlignedBuffer<float> split;
  int64_t splitKey[4] = {-1, -1, -1, -1};
  size_t splitSlot = 0;  // floats a slot
  void ensure(uint32_t outW, uint32_t srcW);
  void forgetRows() {
    for (auto& k : splitKey) k = -1;
  }
};

// Makes float R, G, B rows of the source image.
class RowSource {
 public:
  virtual ~RowSource() = default;
  virtual void row(const Kernels& k, uint32_t y, float* r, float* g, float* b, Scratch& s) const = 0;
  // Whether part(), pixels [x0, x0 + n) of a row, can stand in for row().
  virtual bool hasParts() const { return false; }
  virtual void part(const Kernels& k, uint32_t y, uint32_t x0, uint32_t n, float* r, float* g, float* b) const {
    (void)k, (void)y, (void)x0, (void)n, (void)r, (void)g, (void)b;
  }
  // The same part as float R, G, B rows the source holds as they are (no
  // conversion), when it holds them: `rows` point into the source. False:
  // use part().
  virtual bool floatPart(uint32_t y, uint32_t x0, uint32_t n, const float* rows[3]) const {
    (void)y, (void)x0, (void)n, (void)rows;
    return false;
  }
  // Work that makes the rows, run in the same pass over the threads as the
  // rows' development: tasks() tasks, each run once by runTask(); the first
  // tasksFor(y1) of them make rows [0, y1); await(y0, y1) returns once rows
  // [y0, y1) can be read. A task may run once the tasks before it have
  // started.
  virtual size_t tasks() const { return 0; }
  virtual void runTask(size_t i) const { (void)i; }
  virtual size_t tasksFor(uint32_t y1) const {
    (void)y1;
    return 0;
  }
  virtual void await(uint32_t y0, uint32_t y1) const { (void)y0, (void)y1; }
};

// Bilinear debayer of the Bayer cells of a frame, with per-channel black and
// scale. Given the decoder that makes the cells (prepared, not run), its
// tasks are the source's tasks.
class MosaicSource final : public RowSource {
 public:
  MosaicSource(const CellPlanes& cells, Size size, uint32_t phase, float black, const float scale[3],
               RawDecoder* decoder = nullptr);
  void row(const Kernels& k, uint32_t y, float* r, float* g, float* b, Scratch& s) const override;
  size_t tasks() const override { return decoder_ ? decoder_->taskCount() : 0; }
  void runTask(size_t i) const override { decoder_->runTask(i); }
  size_t tasksFor(uint32_t y1) const override;
  void await(uint32_t y0, uint32_t y1) const override;

 private:
  // The even (e) and odd (o) samples of mosaic row y, scaled, from the
  // worker's split rows.
  void split(const Kernels& k, uint32_t y, Scratch& s, const float** e, const float** o) const;

  // Cell rows [first, end) that mosaic rows [y0, y1) read.
  void cellRows(uint32_t y0, uint32_t y1, uint32_t* first, uint32_t* end) const;

  CellPlanes cells_;
  Size size_;
  RawDecoder* decoder_;
  int cfa_[2][2];
  float black_;
  float scale_[3];
};

// Binned colour planes (one R, G, B sample a pixel).
class PlaneSource final : public RowSource {
 public:
  PlaneSource(const uint16_t* const planes[3], size_t stride, Size size, float black,
              const float scale[3]);
  void row(const Kernels& k, uint32_t y, float* r, float* g, float* b, Scratch& s) const override;

 private:
  const uint16_t* p_[3];
  size_t stride_;
  Size size_;
  float black_;
  float scale_[3];
};

// A decoded picture in one of the input pixel formats.
class PictureSource final : public RowSource {
 public:
  PictureSource(uint32_t format, const uint8_t* const planes[3], const uint64_t pitch[3], Size size,
                const Normaliser& norm);
  void row(const Kernels& k, uint32_t y, float* r, float* g, float* b, Scratch& s) const override;
  // Formats whose pixels stand alone (no shared chroma) come in parts.
  bool hasParts() const override;
  void part(const Kernels& k, uint32_t y, uint32_t x0, uint32_t n, float* r, float* g, float* b) const override;
  // Float planes (4-byte aligned) need no conversion; the stages that read
  // them fetch ahead themselves.
  bool floatPart(uint32_t y, uint32_t x0, uint32_t n, const float* rows[3]) const override;

 private:

  uint32_t format_;
  const uint8_t* planes_[3];
  uint64_t pitch_[3];
  Size size_;
  const Normaliser& norm_;
};

// Output planes and their row pitches.
struct OutputPlanes {
  uint8_t* plane[3] = {};
  uint64_t pitch[3] = {};
};

// Checks a buffer record against a picture of format/size; fills row pitches.
int32_t checkPlanes(const RawDevBuffer& b, uint32_t format, Size size, bool output,
                    uint64_t pitch[3], std::string* why);

// Runs the whole picture: source rows, resampling, the colour pipeline,
// markers, flips and the output encoding, over the pool's threads in bands of
// rows (one pass, which runs the source's tasks too; two when resampling,
// with the source's tasks in a pass before), with the build of the inner
// loops that kernels() names.
class Developer {
 public:
  void run(const Geometry& g, const RowSource& src, const ColourPipeline& pipe, const Encoder& enc,
           const OutputPlanes& out, ThreadPool& pool);

 private:
  void prepareTaps(const Geometry& g);

  std::vector<Scratch> scratch_;
  std::vector<uint32_t> order_;  // the pass's items: source tasks, then bands + tasks()
  AlignedBuffer<float> hbuf_[3];
  Taps hTaps_, vTaps_;
  Size tapsFrom_, tapsTo_;
  Geometry::Window tapsWindow_;
};

// Red and blue gains that move a picture from one white balance to another
// (black-body model; tints in tenths). vpBlend weighs the target against the
// secondary temperature vpKelvin (ignored when 0).
void whiteBalanceGains(int32_t kelvinFrom, int32_t tintFrom, int32_t kelvinTo, int32_t tintTo,
                       int32_t vpKelvin, float vpBlend, float* red, float* blue);
// The same with the caller's model: each gain is the source coefficient over
// the (blended) target coefficient; 1 where a temperature is not positive or
// a coefficient is not a positive finite number.
void modelWhiteBalanceGains(WhiteBalanceModel model, int32_t parameter, int32_t kelvinFrom, int32_t tintFrom,
                            int32_t kelvinTo, int32_t tintTo, int32_t vpKelvin, float vpBlend, float* red,
                            float* blue);

}  // namespace tolvane_dev::detail
