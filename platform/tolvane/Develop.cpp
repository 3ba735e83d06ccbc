/*
 * Turns rows of source pixels into an encoded output picture on a thread pool, and works out the
 * geometry, filter weights, code levels and white balance gains for it. Developer::run() asks a
 * RowSource for rows, resamples them if the geometry needs it, applies the colour pipeline,
 * markers and flips, and packs the result through the Encoder. Each worker has its own Scratch,
 * while the taps and the horizontally resampled picture are shared and complete before output
 * bands read them. These buffers stay with the Developer between pictures, so it can do one run at
 * a time.
 */
#include "Develop.h"

#include <algorithm>
#include <cmath>

#include "Pixels.h"

namespace tolvane_dev::detail {

namespace {

// Rows a worker takes at a time: a band whose rows stay in its caches
// through every step.
constexpr uint32_t kSourceRowsPerTask = 16;
constexpr uint32_t kOutputRowsPerTask = 16;

const float kYccToRgb709[9] = {1.0f, 0.0f, 1.5748f, 1.0f, -0.187324f, -0.468124f, 1.0f, 1.8556f, 0.0f};
// The luma row adds up to 1 and each chroma row to 0, so a grey pixel keeps its level as Y' and
// has no chroma.
const float kRgbToYcc709[9] = {0.2126f,    0.7152f,    0.0722f, -0.114572f, -0.385428f,
                               0.5f,       0.5f,       -0.454153f, -0.045847f};

// Encoder::setup() takes a matrix of nine zeros as not given.
bool allZero(const float* m) {
  for (int i = 0; i < 9; ++i)
    if (m[i] != 0.0f) return false;
  return true;
}

// A NaN fails the first comparison and comes out as lo.
TOLVANE_INLINE float clampf(float v, float lo, float hi) {
  v = v > lo ? v : lo;
  return v < hi ? v : hi;
}

struct PictureFormatSize {
  uint32_t code;
  uint32_t w, h;
};
// Recorded frame sizes of the RAW picture-format codes.
constexpr PictureFormatSize kPictureFormats[] = {
    {0, 4096, 2160},    {1, 4096, 2160},    {16, 4096, 2160},   {17, 2048, 1080},
    {32, 4096, 2160},   {33, 2048, 1080},   {48, 4096, 2160},   {49, 2048, 1080},
    {64, 4096, 2160},   {65, 2048, 1080},   {80, 4096, 2160},   {81, 2048, 1080},
    {96, 3840, 2160},   {97, 3840, 2160},   {112, 4096, 2160},  {113, 4096, 2160},
    {117, 4096, 1716},  {129, 4096, 3024},  {145, 4096, 3432},  {161, 6048, 2534},
    {177, 6054, 3192},  {193, 5674, 3192},  {209, 6054, 3272},  {241, 6048, 4032},
    {257, 5434, 3056},  {273, 5792, 3056},  {289, 5792, 4854},  {305, 7680, 4320},
    {321, 8192, 4320},  {337, 8640, 5760},  {353, 5792, 4276},  {369, 8192, 3432},
    {385, 5480, 2296},  {401, 8100, 4556},  {417, 8640, 4556},  {513, 5760, 3240},
    {529, 8632, 4856},  {545, 5760, 3036},  {561, 8632, 4552},  {577, 6052, 3192},
    {593, 4096, 2160},  {609, 6052, 3404},  {625, 4256, 3192},  {626, 3840, 2160},
    {0xF000, 3840, 2160}, {0xF001, 1920, 1080},
};

}  // namespace

// Returns false and leaves *out alone for codes without a size of their own. A null out just asks
// whether the code is known.
bool fixedSizeOfCode(uint32_t code, Size* out) {
  Size s;
  switch (code) {
    case SIZE_8192x4320:
    case SIZE_8192x4320_SCALED: s = {8192, 4320}; break;
    case SIZE_7680x4320:
    case SIZE_7680x4320_SCALED: s = {7680, 4320}; break;
    case SIZE_6144x3240: s = {6144, 3240}; break;
    case SIZE_4096x2160: s = {4096, 2160}; break;
    case SIZE_3840x2160: s = {3840, 2160}; break;
    case SIZE_2048x1080: s = {2048, 1080}; break;
    case SIZE_1920x1080: s = {1920, 1080}; break;
    default: return false;
  }
  if (out) *out = s;
  return true;
}

// Gives the number of halvings for reduce(). Full size is 0, so callers must test for >= 0 and not
// for non-zero.
int reductionOfCode(uint32_t code) {
  switch (code) {
    case SIZE_FULL: return 0;
    case SIZE_HALF: return 1;
    case SIZE_QUARTER: return 2;
    case SIZE_EIGHTH: return 3;
    case SIZE_SIXTEENTH: return 4;
    default: return -1;
  }
}

// An unknown code returns false with *out unchanged.
bool sizeOfPictureFormat(uint32_t code, Size* out) {
  for (const auto& e : kPictureFormats) {
    if (e.code == code) {
      if (out) *out = {e.w, e.h};
      return true;
    }
  }
  return false;
}

// 0.0 marks an unknown code, as no entry of the table is zero.
double squeezeFactor(uint32_t code) {
  static const double f[] = {1.0, 1.25, 1.3, 1.5, 1.65, 1.8, 2.0};
  return code < 7 ? f[code] : 0.0;
}

// Each halving rounds up, so a side of 1 stays 1. 6054x3192 taken twice gives 3027x1596 and then
// 1514x798.
Size reduce(Size s, int times) {
  for (int i = 0; i < times; ++i) s = {(s.w + 1) / 2, (s.h + 1) / 2};
  return s;
}

// Writes top, bottom, left and right, in that order and all inclusive, as they lie in the output
// after the flips. In a 200-row output, picture rows 10 .. 99 become 100 .. 189 when flipped,
// since 199 - 99 = 100 and 199 - 10 = 189.
void Geometry::effectiveArea(uint32_t out[4]) const {
  uint32_t top = py, bottom = py + ph - 1, left = px, right = px + pw - 1;
  if (flipV) {
    uint32_t t = output.h - 1 - bottom;
    bottom = output.h - 1 - top;
    top = t;
  }
  if (flipH) {
    uint32_t l = output.w - 1 - right;
    right = output.w - 1 - left;
    left = l;
  }
  out[0] = top;
  out[1] = bottom;
  out[2] = left;
  out[3] = right;
}

// Finds the largest centred rectangle of the given aspect. For 2.4 in 1920x1080 the full height
// would need 2592 columns, so the width is used instead: 1920x800 with py = 140.
void fitPicture(double aspect, Size output, Geometry* g) {
  g->output = output;
  double wFull = output.h * aspect;
  uint32_t pw, ph;
  if (wFull <= output.w + 0.5) {
    ph = output.h;
    pw = static_cast<uint32_t>(std::lround(wFull));
  } else {
    pw = output.w;
    ph = static_cast<uint32_t>(std::lround(output.w / aspect));
  }
  // A one-pixel border from rounding is not worth keeping.
  if (pw + 1 >= output.w) pw = output.w;
  if (ph + 1 >= output.h) ph = output.h;
  // Very wide or narrow aspects can round to 0; at least one pixel stays. The output must not be
  // empty, or the clamp bounds would cross.
  pw = std::clamp<uint32_t>(pw, 1, output.w);
  ph = std::clamp<uint32_t>(ph, 1, output.h);
  g->pw = pw;
  g->ph = ph;
  // An odd remainder puts the extra column on the right: 1439 of 1920 leaves 240 on the left and
  // 241 on the right.
  g->px = (output.w - pw) / 2;
  g->py = (output.h - ph) / 2;
}

// Turns the crop fractions into whole source pixels. With a source 4096 wide, cropW 0.75 and cropX
// 0.125 give w = 3072 and x = 512.
Geometry::Window Geometry::window() const {
  Window w;
  w.w = static_cast<uint32_t>(std::clamp<long>(std::lround(cropW * source.w), 1, std::max<long>(1, source.w)));
  w.h = static_cast<uint32_t>(std::clamp<long>(std::lround(cropH * source.h), 1, std::max<long>(1, source.h)));
  // Width and start are rounded separately, so the start is held back where the two together would
  // pass the source edge.
  w.x = std::min(source.w - std::min(source.w, w.w),
                 static_cast<uint32_t>(std::max<long>(0, std::lround(cropX * source.w))));
  w.y = std::min(source.h - std::min(source.h, w.h),
                 static_cast<uint32_t>(std::max<long>(0, std::lround(cropY * source.h))));
  return w;
}

// Cuts the picture to the marker1 aspect around its centre, then fits what is left into the
// output. A 16:9 picture cropped to 4:3 gets cropW = 0.75 and cropX = 0.125.
void fitCropped(const RawDevControlResizer& rs, double aspect, Size output, Geometry* g) {
  g->cropX = g->cropY = 0.0;
  g->cropW = g->cropH = 1.0;
  // Written as a negation so that a NaN aspect also ends here, before anything is divided by it.
  if (rs.marker1Num == 0 || rs.marker1Den == 0 || !(aspect > 0.0)) {
    fitPicture(aspect, output, g);
    return;
  }
  const double crop = double(rs.marker1Num) / rs.marker1Den;
  if (crop < aspect) {
    g->cropW = crop / aspect;  // narrower: the sides go
    g->cropX = (1.0 - g->cropW) / 2.0;
  } else if (crop > aspect) {
    g->cropH = aspect / crop;  // wider: the top and bottom go
    g->cropY = (1.0 - g->cropH) / 2.0;
  }
  // The cropped part has the crop's aspect, so that one is fitted and not the picture's.
  fitPicture(crop, output, g);
}

void placeMarkers(const RawDevControlResizer& rs, Geometry* g) {
  // Offsets 20 and 24 of the record are the crop aspect (fitCropped); the
  // one frame marker is the pair at 28 and 32.
  const uint32_t pairs[2][2] = {{0, 0}, {rs.marker2Num, rs.marker2Den}};
  // A line width of 0 still draws one pixel.
  g->line = std::max<uint32_t>(1, rs.markerLine);
  g->lineLevel = rs.markerLevel1;
  // Held in 0 .. 1 so that the factor 1 - maskLevel in applyMarkers() cannot turn negative. The
  // line level is not limited.
  g->maskLevel = clampf(rs.markerLevel2, 0.0f, 1.0f);
  for (int i = 0; i < 2; ++i) {
    Marker& m = g->marker[i];
    m = Marker{};
    if (pairs[i][0] == 0 || pairs[i][1] == 0) continue;
    double a = double(pairs[i][0]) / pairs[i][1];
    uint32_t w = g->pw, h = g->ph;
    // The marker is the largest centred rectangle of its aspect inside the picture, counted from
    // the picture's corner and not the output's. For 2.4 in a 1920x1080 picture, h is 800 and the
    // inclusive rows are 140 .. 939.
    if (a >= double(g->pw) / g->ph) {
      h = static_cast<uint32_t>(std::clamp<long>(std::lround(g->pw / a), 1, g->ph));
    } else {
      w = static_cast<uint32_t>(std::clamp<long>(std::lround(g->ph * a), 1, g->pw));
    }
    m.on = true;
    m.x0 = (g->pw - w) / 2;
    m.y0 = (g->ph - h) / 2;
    m.x1 = m.x0 + w - 1;
    m.y1 = m.y0 + h - 1;
  }
}

// Lists, for each of D output positions, the source pixels and weights of a triangle filter over
// the window [from, from + span). When shrinking, the triangle widens with the scale so that every
// source pixel counts. For S = 4, D = 2 and the full window, position 0 has its centre at 0.5 and
// radius 2, and ends up with weights 0.5, 0.375 and 0.125 on pixels 0, 1 and 2.
void Taps::build(uint32_t S, uint32_t D, uint32_t from, uint32_t span) {
  first.assign(D, 0);
  offset.assign(D, 0);
  count.assign(D, 0);
  weight.clear();
  span = std::clamp<uint32_t>(span, 1, std::max<uint32_t>(1, S));
  // A window reaching past the source is moved back inside, keeping its width.
  from = std::min(from, S - std::min(S, span));
  const long lowest = long(from), highest = long(from) + long(span) - 1;
  const double scale = double(span) / D;
  const double radius = scale > 1.0 ? scale : 1.0;
  std::vector<double> acc;
  for (uint32_t i = 0; i < D; ++i) {
    // Pixel centres lie at half positions; the two halves line up the centres of both grids.
    const double c = from + (i + 0.5) * scale - 0.5;
    // The small offset drops pixels exactly one radius away, whose weight is zero. At scale 1 a
    // single tap of weight 1 remains.
    long lo = static_cast<long>(std::ceil(c - radius + 1e-9));
    long hi = static_cast<long>(std::floor(c + radius - 1e-9));
    long clo = std::clamp<long>(lo, lowest, highest), chi = std::clamp<long>(hi, lowest, highest);
    acc.assign(size_t(chi - clo + 1), 0.0);
    double sum = 0.0;
    for (long x = lo; x <= hi; ++x) {
      double w = 1.0 - std::fabs(x - c) / radius;
      if (w <= 0.0) continue;
      // Weight that falls outside the window goes to its edge pixel, so cropped-off pixels never
      // bleed into the picture. In the example above, the 0.25 of pixel -1 joins the 0.75 of pixel
      // 0.
      acc[size_t(std::clamp<long>(x, lowest, highest) - clo)] += w;
      sum += w;
    }
    if (sum <= 0.0) {  // cannot happen for S, D > 0; keep a nearest tap anyway
      acc.assign(1, 1.0);
      chi = clo = std::clamp<long>(std::lround(c), lowest, highest);
      sum = 1.0;
    }
    first[i] = static_cast<uint32_t>(clo);
    // All positions share one weight array: position i owns count[i] entries starting at
    // offset[i].
    offset[i] = static_cast<uint32_t>(weight.size());
    count[i] = static_cast<uint32_t>(acc.size());
    // Dividing by the sum makes the weights add up to 1, so flat areas keep their level.
    for (double w : acc) weight.push_back(static_cast<float>(w / sum));
  }
}

// Turns the colour record into the parameters of the encode kernel. Empty levels are refused after
// fmt, isFloat and p have been changed, so the encoder must not be used after a failure.
int32_t Encoder::setup(const RawDevControlColorConv& c, std::string* why) {
  const FormatInfo& f = formatInfo(c.outputFormat);
  if (!f.known) {
    if (why) *why = format("output pixel format %u is not supported", c.outputFormat);
    return kUnsupported;
  }
  fmt = c.outputFormat;
  isFloat = f.isFloat;
  p = EncodeParams{};
  p.ycc = f.ycc;
  p.maxCode = f.maxCode;
  // Float output has no code levels or matrix, and encode() leaves its values as they are.
  if (isFloat) return kOk;
  if (c.outputWhite <= c.outputBlack) {
    if (why) *why = format("output levels %u .. %u are empty", c.outputBlack, c.outputWhite);
    return kInvalidArgument;
  }
  p.black = static_cast<float>(c.outputBlack);
  p.span = static_cast<float>(c.outputWhite) - p.black;
  p.mid = chromaMid(c.outputWhite);
  std::memcpy(p.matrix, allZero(c.outputMatrix) ? kRgbToYcc709 : c.outputMatrix, sizeof p.matrix);
  p.lo = p.chromaLo = 0.0f;
  p.hi = p.chromaHi = p.maxCode;
  if (c.outputFormat == PIXEL_FORMAT_V210 || c.outputFormat == PIXEL_FORMAT_R210) {
    // The SDI pictures keep to their levels: nothing below black or above
    // white (the codes past legal white would otherwise reach the link's
    // reserved codes), chroma within the range the matrix gives.
    p.lo = std::min(p.black, p.maxCode);
    p.hi = std::min(static_cast<float>(c.outputWhite), p.maxCode);
    // Chroma reaches as far as the matrix takes R'G'B' within black ... white:
    // half the span for full-range matrices, 224/219 of that for legal ones
    // (64 ... 960 at 10 bits).
    float reach = 0.0f;
    for (int row = 1; row < 3; ++row) {
      float up = 0.0f, down = 0.0f;
      // The ternary picks which total to add to. A chroma row is largest when the components with
      // positive weights are at 1 and the others at 0, and lowest the other way round, so the two
      // sums are its extremes. BT.709 gives 0.5 both ways: with levels 64 .. 940 and mid 512,
      // chroma is held in 74 .. 950.
      for (int k = 0; k < 3; ++k) (p.matrix[3 * row + k] > 0.0f ? up : down) += p.matrix[3 * row + k];
      reach = std::max(reach, std::max(up, -down));
    }
    p.chromaLo = std::max(0.0f, p.mid - reach * p.span);
    p.chromaHi = std::min(p.maxCode, p.mid + reach * p.span);
    // The Y'CbCr link shows the colours the R'G'B' link shows: R', G' and B'
    // are held within black ... white before the matrix as they are on the
    // R'G'B' link. (Converting values below black or above white instead
    // darkens saturated colours and overdrives their chroma: a 75 % red bar
    // whose green and blue lie below black loses half its luma.)
    p.rgbLo = (p.lo - p.black) / p.span;
    // With both levels within maxCode the two limits are 0 and 1.
    p.rgbHi = (p.hi - p.black) / p.span;
  }
  return kOk;
}

void Encoder::encode(const Kernels& k, float* r, float* g, float* b, uint32_t n) const {
  if (!isFloat) k.encode(p, r, g, b, n);
}

// Takes the bit depth from the white code, not from the pixel format, and returns half of that
// code range. White 235 fits 8 bits and gives 128; white 940 fits 10 bits and gives 512. Whites of
// 16384 and above count as 16 bits.
float chromaMid(uint32_t white) {
  for (uint32_t d : {8u, 10u, 12u, 14u}) {
    if (white < (1u << d)) return static_cast<float>(1u << (d - 1));
  }
  return 32768.0f;
}

void Normaliser::apply(const Kernels& k, float* c0, float* c1, float* c2, uint32_t n) const {
  if (!isFloat) k.normalise(p, c0, c1, c2, n);
}

// Buffers grow but do not shrink, and growing discards their contents. splitSlot follows the
// current source width even when the split buffer stays as it is, so remembered split rows are
// void after this call.
void Scratch::ensure(uint32_t outW, uint32_t srcW) {
  for (int c = 0; c < 3; ++c) {
    if (row[c].size() < outW) row[c].resize(outW);
    if (src[c].size() < srcW) src[c].resize(srcW);
  }
  // Four split rows: even and odd halves, each with a spare slot at both ends.
  splitSlot = 2 * (size_t(srcW / 2) + 2);
  if (split.size() < 4 * splitSlot) split.resize(4 * splitSlot);
}

// ------------------------------------------------------------ sources ---

MosaicSource::MosaicSource(const CellPlanes& cells, Size size, uint32_t phase, float black, const float scale[3],
                           RawDecoder* decoder)
    : cells_(cells), size_(size), decoder_(decoder), black_(black) {
  static const int kCfa[4][2][2] = {
      {{0, 1}, {1, 2}},  // RGGB
      {{1, 0}, {2, 1}},  // GRBG
      {{1, 2}, {0, 1}},  // GBRG
      {{2, 1}, {1, 0}},  // BGGR
  };
  // Indexed by row and column parity; 0 is red, 1 green and 2 blue. The mask keeps any phase
  // inside the table.
  std::memcpy(cfa_, kCfa[phase & 3], sizeof cfa_);
  for (int c = 0; c < 3; ++c) scale_[c] = scale[c];
}

namespace {

void reverse(float* v, uint32_t n) { std::reverse(v, v + n); }

// Works on one picture row after the colour pipeline, so the line level goes to the encoder
// ungraded. Outside the marker the pixels are darkened, and its outline is drawn inside the
// rectangle.
void applyMarkers(const Geometry& g, uint32_t pr, float* r, float* gr, float* b) {
  const float keep = 1.0f - g.maskLevel;
  const float L = g.lineLevel;
  const uint32_t w = g.pw;
  auto mask = [&](uint32_t x0, uint32_t x1) {  // [x0, x1)
    for (uint32_t x = x0; x < x1; ++x) {
      r[x] *= keep;
      gr[x] *= keep;
      b[x] *= keep;
    }
  };
  auto line = [&](uint32_t x0, uint32_t x1) {
    for (uint32_t x = x0; x < x1; ++x) r[x] = gr[x] = b[x] = L;
  };
  for (const Marker& m : g.marker) {
    if (!m.on) continue;
    if (pr < m.y0 || pr > m.y1) {
      if (keep != 1.0f) mask(0, w);
      continue;
    }
    if (keep != 1.0f) {
      mask(0, m.x0);
      mask(m.x1 + 1, w);
    }
    // Limited to the rectangle's own size, so thick lines on a small marker stay within it.
    const uint32_t t = std::min(g.line, std::min(m.x1 - m.x0 + 1, m.y1 - m.y0 + 1));
    // With y1 = 939 and t = 2, rows 938 and 939 form the lower edge: 938 + 2 exceeds 939, while
    // 937 + 2 does not.
    if (pr < m.y0 + t || pr + t > m.y1) {
      line(m.x0, m.x1 + 1);
    } else {
      line(m.x0, m.x0 + t);
      line(m.x1 + 1 - t, m.x1 + 1);
    }
  }
}

}  // namespace

// Separates mosaic row y into its even and odd columns, held in one of four slots of the worker's
// scratch. The returned pointers hold until another row with the same y & 3 is split.
void MosaicSource::split(const Kernels& k, uint32_t y, Scratch& s, const float** e, const float** o) const {
  const size_t slot = y & 3;
  float* base = s.split.data() + slot * s.splitSlot;
  const uint32_t half = size_.w / 2;
  // Skips the spare element in front, so that index -1 exists; each half occupies half + 2 floats.
  float* even = base + 1;
  float* odd = base + (half + 2) + 1;
  // Going down the picture, a row serves as the lower, the middle and then the upper neighbour.
  // The key lets it be split once for all three.
  if (s.splitKey[slot] != int64_t(y)) {
    const int (&cfa)[2] = cfa_[y & 1];
    // Two mosaic rows share a cell row: row 5 comes from cell row 2 with offset 2.
    k.splitCells(cells_.row(y / 2), int(y & 1) * 2, half, black_, scale_[cfa[0]], scale_[cfa[1]], even, odd);
    s.splitKey[slot] = y;
  }
  *e = even;
  *o = odd;
}

void MosaicSource::cellRows(uint32_t y0, uint32_t y1, uint32_t* first, uint32_t* end) const {
  // Row y reads rows y - 1 .. y + 1, mirrored at the edges (see row()).
  const uint32_t H = size_.h;
  // Rows 16 .. 31 need mosaic rows 15 .. 32, which are cell rows 7 .. 16, so *first is 7 and *end
  // is 17.
  const uint32_t lo = y0 == 0 ? 0 : y0 - 1;
  const uint32_t hi = std::min(y1, H - 1);  // inclusive
  *first = lo / 2;
  *end = hi / 2 + 1;
}

// Says how many source tasks, counted from the first, must be issued before the rows below y1 can
// be made. The last row reaches furthest down, so it alone is asked for. Without a decoder there
// is nothing to wait for.
size_t MosaicSource::tasksFor(uint32_t y1) const {
  if (!decoder_ || y1 == 0) return 0;
  uint32_t first, end;
  cellRows(y1 - 1, y1, &first, &end);
  return decoder_->tasksForCells(end);
}

// Blocks until the cell rows behind rows [y0, y1) are there.
void MosaicSource::await(uint32_t y0, uint32_t y1) const {
  if (!decoder_ || y0 >= y1) return;
  uint32_t first, end;
  cellRows(y0, y1, &first, &end);
  decoder_->awaitCells(first, end);
}

// Rebuilds full colour for one row from it and its two neighbours. Mirroring at the edges needs at
// least two rows.
void MosaicSource::row(const Kernels& k, uint32_t y, float* r, float* g, float* b, Scratch& s) const {
  const uint32_t H = size_.h, half = size_.w / 2;
  // Rows y - 1, y and y + 1 (mirrored at the edges) are four apart at most in
  // the worker's split rows, so none pushes out another.
  const uint32_t up = y == 0 ? 1 : y - 1, dn = y + 1 == H ? H - 2 : y + 1;
  const float *eu, *ou, *em, *om, *ed, *od;
  split(k, up, s, &eu, &ou);
  split(k, y, s, &em, &om);
  split(k, dn, s, &ed, &od);
  const int (&here)[2] = cfa_[y & 1];
  const bool greenEven = here[0] == 1;
  // x is the colour that shares this row with green; the remaining one, 2 - x, lies in the rows
  // above and below. For RGGB, row 0 has x = 0 (red) and takes blue from its neighbours.
  const int x = greenEven ? here[1] : here[0];
  float* out[3] = {r, g, b};
  k.debayer(eu, ou, em, om, ed, od, half, greenEven, g, out[x], out[2 - x]);
}

PlaneSource::PlaneSource(const uint16_t* const planes[3], size_t stride, Size size, float black,
                         const float scale[3])
    : stride_(stride), size_(size), black_(black) {
  for (int c = 0; c < 3; ++c) {
    p_[c] = planes[c];
    scale_[c] = scale[c];
  }
}

void PlaneSource::row(const Kernels& k, uint32_t y, float* r, float* g, float* b, Scratch&) const {
  // The stride counts 16-bit samples, not bytes, as the plane pointers are uint16_t.
  const size_t o = size_t(y) * stride_;
  k.planeRows(p_[0] + o, p_[1] + o, p_[2] + o, size_.w, black_, scale_, r, g, b);
}

PictureSource::PictureSource(uint32_t format, const uint8_t* const planes[3], const uint64_t pitch[3],
                             Size size, const Normaliser& norm)
    : format_(format), size_(size), norm_(norm) {
  for (int c = 0; c < 3; ++c) {
    planes_[c] = planes[c];
    pitch_[c] = pitch[c];
  }
}

void PictureSource::row(const Kernels& k, uint32_t y, float* r, float* g, float* b, Scratch&) const {
  const uint8_t* rows[3];
  // Planes that were not handed over stay null instead of getting an offset added.
  for (int c = 0; c < 3; ++c) rows[c] = planes_[c] ? planes_[c] + y * pitch_[c] : nullptr;
  k.unpackRow(format_, rows, size_.w, r, g, b);
  norm_.apply(k, r, g, b, size_.w);
}

bool PictureSource::hasParts() const { return pixelsStandAlone(format_); }

// Reads n pixels from column x0 on. This suits just the formats for which hasParts() holds, where
// a row can be cut anywhere.
void PictureSource::part(const Kernels& k, uint32_t y, uint32_t x0, uint32_t n, float* r, float* g, float* b) const {
  const uint8_t* rows[3];
  for (int c = 0; c < 3; ++c) {
    rows[c] = planes_[c] ? planes_[c] + y * pitch_[c] + planeRowBytes(format_, c, x0) : nullptr;
    // The part after this one (or the start of the next row) comes in from
    // memory while the stages work.
    if (rows[c] && (x0 + 2 * n <= size_.w || y + 1 < size_.h)) {
      const uint8_t* next = rows[c] + planeRowBytes(format_, c, n);
      const uint64_t bytes = planeRowBytes(format_, c, n);
      // One request per 64-byte cache line. A prefetch does not fault, so reaching past the end of
      // a plane does no harm.
      for (uint64_t at = 0; at < bytes; at += 64) __builtin_prefetch(next + at, 0, 3);
    }
  }
  k.unpackRow(format_, rows, n, r, g, b);
  norm_.apply(k, r, g, b, n);
}

// Lends the caller pointers into the source rows instead of copying. On false, rows may be partly
// filled and the caller has to use part().
bool PictureSource::floatPart(uint32_t y, uint32_t x0, uint32_t /*n*/, const float* rows[3]) const {
  if (format_ != PIXEL_FORMAT_RGB_F32 || !norm_.isFloat) return false;
  for (int c = 0; c < 3; ++c) {
    const uint8_t* row = planes_[c] + y * pitch_[c];
    if (reinterpret_cast<uintptr_t>(row) % alignof(float) != 0) return false;
    rows[c] = reinterpret_cast<const float*>(row) + x0;
  }
  return true;
}

// Checks the buffers against a format and size, and fills pitch for the row addressing that
// follows.
int32_t checkPlanes(const RawDevBuffer& b, uint32_t fmt, Size size, bool output, uint64_t pitch[3],
                    std::string* why) {
  const FormatInfo& f = formatInfo(fmt);
  const char* side = output ? "output" : "input";
  for (int p = 0; p < 3; ++p) {
    pitch[p] = 0;
    const uint64_t rowBytes = planeRowBytes(fmt, p, size.w);
    // Planes the format does not use keep pitch 0 and may be null.
    if (p >= f.planes || rowBytes == 0) continue;
    pitch[p] = b.pitch[p] ? b.pitch[p] : rowBytes;
    if (pitch[p] < rowBytes) {
      if (why) *why = format("%s plane %d pitch %u is below its row of %llu bytes", side, p, b.pitch[p],
                             static_cast<unsigned long long>(rowBytes));
      return kInvalidArgument;
    }
    if (!b.plane[p]) {
      if (why) *why = format("%s plane %d is missing", side, p);
      return kInvalidArgument;
    }
    // The last row needs no padding after it: 1080 rows of 7680 bytes at pitch 8192 need 8192 *
    // 1079 + 7680 = 8846848 bytes. The height must be at least 1.
    const uint64_t need = pitch[p] * (size.h - 1) + rowBytes;
    if (b.size[p] < need) {
      if (why) *why = format("%s plane %d holds %u bytes, %llu needed for %ux%u", side, p, b.size[p],
                             static_cast<unsigned long long>(need), size.w, size.h);
      return kBufferTooSmall;
    }
  }
  return kOk;
}

// ---------------------------------------------------------- developer ---

void Developer::prepareTaps(const Geometry& g) {
  Size to{g.pw, g.ph};
  const Geometry::Window window = g.window();
  // Source size, picture size and window are all that build() depends on, so pictures of the same
  // geometry reuse the weights.
  if (tapsFrom_ == g.source && tapsTo_ == to && tapsWindow_ == window) return;
  hTaps_.build(g.source.w, g.pw, window.x, window.w);
  vTaps_.build(g.source.h, g.ph, window.y, window.h);
  tapsFrom_ = g.source;
  tapsTo_ = to;
  tapsWindow_ = window;
}

// Resampling takes separate passes: all source tasks, then the horizontal step for every source
// row, then the output bands. Without it, bands read the source directly and are interleaved with
// the source tasks. Bands write different output rows and so need no lock.
void Developer::run(const Geometry& g, const RowSource& src, const ColourPipeline& pipe,
                    const Encoder& enc, const OutputPlanes& out, ThreadPool& pool) {
  const Kernels& K = kernels();
  // Indexed by worker number, and grown before the pool starts because growing moves the elements.
  if (scratch_.size() < pool.size()) scratch_.resize(pool.size());
  const uint32_t srcRowW = std::max(g.source.w, g.pw);
  for (auto& s : scratch_) {
    s.ensure(g.output.w, srcRowW);
    // Split rows are known by row number alone, so those of the previous picture would otherwise
    // pass for this one's.
    s.forgetRows();
  }
  const bool resample = g.resample();
  const size_t tasks = src.tasks();

  if (resample) {
    if (tasks) pool.run(tasks, [&](size_t i, unsigned) { src.runTask(i); });
    prepareTaps(g);
    const TapTable hTaps{hTaps_.first.data(), hTaps_.offset.data(), hTaps_.count.data(), hTaps_.weight.data()};
    const size_t n = size_t(g.source.h) * g.pw;
    for (auto& h : hbuf_)
      if (h.size() != n) h.resize(n);
    const uint32_t rows = g.source.h;
    pool.run((rows + kSourceRowsPerTask - 1) / kSourceRowsPerTask, [&](size_t item, unsigned worker) {
      Scratch& s = scratch_[worker];
      uint32_t y0 = static_cast<uint32_t>(item * kSourceRowsPerTask);
      uint32_t y1 = std::min(rows, y0 + kSourceRowsPerTask);
      for (uint32_t y = y0; y < y1; ++y) {
        float* dst[3] = {hbuf_[0].data() + size_t(y) * g.pw, hbuf_[1].data() + size_t(y) * g.pw,
                         hbuf_[2].data() + size_t(y) * g.pw};
        // Rows that keep their width go straight into the shared buffer. The crop test is needed
        // because a cropped window can be scaled back up to the source width.
        if (g.source.w == g.pw && g.cropW >= 1.0) {
          src.row(K, y, dst[0], dst[1], dst[2], s);
        } else {
          src.row(K, y, s.src[0].data(), s.src[1].data(), s.src[2].data(), s);
          for (int c = 0; c < 3; ++c) K.resampleRow(s.src[c].data(), dst[c], hTaps, g.pw);
        }
      }
    });
  }

  const uint32_t W = g.output.w, H = g.output.h;
  // Rows that need no whole-row step (resampling, letterbox bars, markers,
  // flips, shared chroma) go through in parts of kChunk pixels from source to
  // output, so that reading, the stages and writing overlap.
  const bool inParts = !resample && src.hasParts() && pixelsStandAlone(enc.fmt) && g.pw == W && g.px == 0 &&
                       !g.flipH && !g.marker[0].on && !g.marker[1].on;
  // Float planes out (4-byte aligned): the stages read the source's own float
  // rows where it has them and write the output rows, with no copies between.
  bool floatOut = inParts && enc.fmt == PIXEL_FORMAT_RGB_F32;
  for (int c = 0; c < 3 && floatOut; ++c)
    floatOut = reinterpret_cast<uintptr_t>(out.plane[c]) % alignof(float) == 0 && out.pitch[c] % alignof(float) == 0;
  const uint32_t bands = (H + kOutputRowsPerTask - 1) / kOutputRowsPerTask;
  // Picture rows [*lo, *hi) that output band `item` reads.
  const auto bandRows = [&](size_t item, uint32_t* lo, uint32_t* hi) {
    const uint32_t y0 = static_cast<uint32_t>(item * kOutputRowsPerTask);
    const uint32_t y1 = std::min(H, y0 + kOutputRowsPerTask);
    // A flipped picture is read from its other end: with H = 1080, output rows 0 .. 15 read rows
    // 1064 .. 1079. The range is then clipped to the picture, and a band wholly within the bars
    // gets 0, 0.
    uint32_t u0 = g.flipV ? H - y1 : y0, u1 = g.flipV ? H - y0 : y1;  // [u0, u1) before the flip
    u0 = std::max(u0, g.py);
    u1 = std::min(u1, g.py + g.ph);
    *lo = u0 < u1 ? u0 - g.py : 0;
    *hi = u0 < u1 ? u1 - g.py : 0;
  };
  const auto band = [&](size_t item, unsigned worker) {
    Scratch& s = scratch_[worker];
    float* R = s.row[0].data();
    float* G = s.row[1].data();
    float* B = s.row[2].data();
    uint32_t y0 = static_cast<uint32_t>(item * kOutputRowsPerTask);
    uint32_t y1 = std::min(H, y0 + kOutputRowsPerTask);
    if (tasks && !resample) {
      uint32_t lo, hi;
      bandRows(item, &lo, &hi);
      // The tasks for these rows come earlier in the order, but another worker may still be busy
      // with them.
      src.await(lo, hi);
    }
    for (uint32_t oy = y0; oy < y1; ++oy) {
      // The vertical flip only changes which row is read; the horizontal one reverses the finished
      // row further down.
      const uint32_t uy = g.flipV ? H - 1 - oy : oy;
      if (inParts && uy >= g.py && uy < g.py + g.ph) {
        const uint32_t pr = uy - g.py;
        for (uint32_t x0 = 0; x0 < W; x0 += kChunk) {
          const uint32_t n = std::min(kChunk, W - x0);
          uint8_t* rows[3];
          for (int c = 0; c < 3; ++c)
            rows[c] = out.plane[c] ? out.plane[c] + oy * out.pitch[c] + planeRowBytes(enc.fmt, c, x0) : nullptr;
          const float* in[3];
          // There is no encode or pack step on this path, as the pipeline writes its float values
          // directly to the output row.
          if (floatOut && src.floatPart(pr, x0, n, in)) {
            float* const to[3] = {reinterpret_cast<float*>(rows[0]), reinterpret_cast<float*>(rows[1]),
                                  reinterpret_cast<float*>(rows[2])};
            pipe.runFrom(K, in, to, n);
            continue;
          }
          src.part(K, pr, x0, n, R, G, B);
          pipe.run(K, R, G, B, n);
          enc.encode(K, R, G, B, n);
          K.packRow(enc.fmt, rows, n, R, G, B);
        }
        continue;
      }
      if (uy < g.py || uy >= g.py + g.ph) {
        // Bars are zero before encoding and take the output levels through encode() like the
        // picture.
        std::fill(R, R + W, 0.0f);
        std::fill(G, G + W, 0.0f);
        std::fill(B, B + W, 0.0f);
      } else {
        const uint32_t pr = uy - g.py;
        // The side bars are cleared for each row, because the buffers still hold the previous one,
        // possibly reversed.
        if (g.pw != W) {
          for (float* c : {R, G, B}) {
            std::fill(c, c + g.px, 0.0f);
            std::fill(c + g.px + g.pw, c + W, 0.0f);
          }
        }
        float* pr3[3] = {R + g.px, G + g.px, B + g.px};
        if (resample) {
          // The vertical step sums the weighted rows of the horizontal result. accumulateRow()
          // adds to its target, hence the zero fill.
          const uint32_t first = vTaps_.first[pr], off = vTaps_.offset[pr], taps = vTaps_.count[pr];
          for (int c = 0; c < 3; ++c) {
            std::fill(pr3[c], pr3[c] + g.pw, 0.0f);
            for (uint32_t t = 0; t < taps; ++t)
              K.accumulateRow(pr3[c], hbuf_[c].data() + size_t(first + t) * g.pw, vTaps_.weight[off + t], g.pw);
          }
        } else {
          src.row(K, pr, pr3[0], pr3[1], pr3[2], s);
        }
        pipe.run(K, pr3[0], pr3[1], pr3[2], g.pw);
        if (g.marker[0].on || g.marker[1].on) applyMarkers(g, pr, pr3[0], pr3[1], pr3[2]);
      }
      // Bars and markers are already in place, so they are mirrored together with the picture.
      if (g.flipH) {
        reverse(R, W);
        reverse(G, W);
        reverse(B, W);
      }
      enc.encode(K, R, G, B, W);
      uint8_t* rows[3];
      for (int c = 0; c < 3; ++c) rows[c] = out.plane[c] ? out.plane[c] + oy * out.pitch[c] : nullptr;
      K.packRow(enc.fmt, rows, W, R, G, B);
    }
  };
  // Source tasks, if there were any, have already run before the resampling.
  if (tasks == 0 || resample) {
    pool.run(bands, band);
    return;
  }
  // One pass: each band after the source tasks that make its rows, so that
  // bands start while later rows are still being made and read rows made
  // moments before.
  order_.clear();
  order_.reserve(tasks + bands);
  size_t next = 0;
  for (uint32_t b = 0; b < bands; ++b) {
    uint32_t lo, hi;
    bandRows(b, &lo, &hi);
    // A band without picture rows asks for nothing new. With a vertical flip the first bands need
    // the last rows, so nearly all tasks move to the front.
    const size_t need = hi > lo ? src.tasksFor(hi) : next;
    for (; next < need; ++next) order_.push_back(static_cast<uint32_t>(next));
    // Numbers from `tasks` up stand for bands. With 4 tasks and 3 bands that need 2, 3 and 4 of
    // them, the order is 0, 1, 4, 2, 5, 3, 6.
    order_.push_back(static_cast<uint32_t>(tasks + b));
  }
  // Tasks that no band asked for still run once each.
  for (; next < tasks; ++next) order_.push_back(static_cast<uint32_t>(next));
  // The pool has to hand out items in rising order: a band blocks in await() on tasks placed
  // before it, and could wait forever if nobody had taken them yet.
  pool.run(order_.size(), [&](size_t i, unsigned worker) {
    const uint32_t item = order_[i];
    if (item < tasks)
      src.runTask(item);
    else
      band(item - tasks, worker);
  });
}

// -------------------------------------------------------- white balance ---

namespace {

// Red / green and blue / green radiance of a black body at kelvin, times the
// tint factor.
void blackBody(int32_t kelvin, int32_t tint, double* red, double* blue) {
  const double T = std::clamp<double>(kelvin, 1000.0, 40000.0);
  const double hc = 1.986447461038579e-25, k = 1.380658e-23;
  // The reciprocal of Planck's radiance without its constant factor, which is why green's term is
  // divided by that of red or blue to get their ratio to green.
  auto term = [&](double lambda) { return (std::exp(hc / (k * T * lambda)) - 1.0) * std::pow(lambda, 5); };
  const double g = term(5.25e-7);
  const double u = std::clamp<double>(tint, -3000.0, 3000.0) / 1000.0;
  // Tint moves red and blue together against green: 1000 gives 1.25 / 0.75, about 1.67. The limit
  // of 3000 keeps the divisor at 0.25 or more.
  const double m = (1.0 + 0.25 * u) / (1.0 - 0.25 * u);
  *red = m * g / term(6.75e-7);
  *blue = m * g / term(4.75e-7);
}

}  // namespace

// Each gain is the channel's ratio to green under the source light divided by that under the
// target light, so equal settings give 1. A temperature of zero or less leaves both gains at 1.
void whiteBalanceGains(int32_t kelvinFrom, int32_t tintFrom, int32_t kelvinTo, int32_t tintTo,
                       int32_t vpKelvin, float vpBlend, float* red, float* blue) {
  *red = 1.0f;
  *blue = 1.0f;
  if (kelvinFrom <= 0 || kelvinTo <= 0) return;
  double fr, fb, tr, tb;
  blackBody(kelvinFrom, tintFrom, &fr, &fb);
  blackBody(kelvinTo, tintTo, &tr, &tb);
  if (vpKelvin > 0 && std::isfinite(vpBlend)) {
    double wgt = std::clamp<double>(vpBlend, 0.0, 1.0), vr, vb;
    blackBody(vpKelvin, tintTo, &vr, &vb);
    // The blend mixes colour ratios, not temperatures. A blend of 1 keeps the target and 0 uses
    // vpKelvin alone; 0.75 with ratios 2 and 1 gives 1.75.
    tr = wgt * tr + (1.0 - wgt) * vr;
    tb = wgt * tb + (1.0 - wgt) * vb;
  }
  *red = static_cast<float>(fr / tr);
  *blue = static_cast<float>(fb / tb);
}

// Follows the steps of whiteBalanceGains(), with the ratios taken from the given model function
// instead of the black body. A null model gives gains of 1.
void modelWhiteBalanceGains(WhiteBalanceModel model, int32_t parameter, int32_t kelvinFrom, int32_t tintFrom,
                            int32_t kelvinTo, int32_t tintTo, int32_t vpKelvin, float vpBlend, float* red,
                            float* blue) {
  *red = 1.0f;
  *blue = 1.0f;
  if (model == nullptr || kelvinFrom <= 0 || kelvinTo <= 0) return;
  // Preset to 1 so that a model which leaves an output unset still yields a defined ratio.
  float fr = 1.0f, fb = 1.0f, tr = 1.0f, tb = 1.0f;
  model(parameter, kelvinFrom, tintFrom, &fr, &fb);
  model(parameter, kelvinTo, tintTo, &tr, &tb);
  double toRed = tr, toBlue = tb;
  if (vpKelvin > 0 && std::isfinite(vpBlend)) {
    const double wgt = std::clamp<double>(vpBlend, 0.0, 1.0);
    float vr = 1.0f, vb = 1.0f;
    model(parameter, vpKelvin, tintTo, &vr, &vb);
    toRed = wgt * toRed + (1.0 - wgt) * vr;
    toBlue = wgt * toBlue + (1.0 - wgt) * vb;
  }
  const auto gain = [](double from, double to) {
    const double g = from / to;
    // Each channel falls back to 1 on its own if the model gives zero, negative or non-finite
    // values. The test on from catches two negatives, where -1 / -2 would pass as 0.5.
    return std::isfinite(g) && g > 0.0 && from > 0.0 ? static_cast<float>(g) : 1.0f;
  };
  *red = gain(fr, toRed);
  *blue = gain(fb, toBlue);
}

}  // namespace tolvane_dev::detail
