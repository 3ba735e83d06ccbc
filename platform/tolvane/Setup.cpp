/*
 * Checks output sizes and formats, builds the picture geometry and keeps the colour state that the
 * decoder and the adjuster share. start and recompile compile into local objects and move them
 * into the engine only when each check has passed, so a bad colour record doesn't disturb the
 * encoder and pipeline in use.
 */
#include "Setup.h"

#include <cmath>
#include <thread>

#include "Pixels.h"

namespace tolvane_dev::detail {

int32_t checkOutputSize(Size s, std::string* why) {
  if (s.w == 0 || s.h == 0 || s.w > kRawMaxDimension || s.h > kRawMaxDimension) {
    if (why) *why = format("output size %ux%u is outside 1..%u", s.w, s.h, kRawMaxDimension);
    return kUnsupported;
  }
  return kOk;
}

int32_t describeOutput(uint32_t fmt, Size size, RawDevAttribute2* a, std::string* why) {
  const FormatInfo& f = formatInfo(fmt);
  if (!f.known) {
    if (why) *why = format("output pixel format %u is not supported", fmt);
    return kUnsupported;
  }
  a->outputFormat = fmt;
  a->planeCount = static_cast<uint32_t>(f.planes);
  a->width = size.w;
  a->height = size.h;
  for (int p = 0; p < 3; ++p) {
    const uint64_t bytes = planeRowBytes(fmt, p, size.w) * size.h;
    // The record holds plane sizes in 32 bits. Rows of 262,144 bytes times 16,384 lines make
    // 4,294,967,296, one more than fits, so such a plane is refused.
    if (bytes > UINT32_MAX) {
      if (why) *why = format("plane %d of a %ux%u picture exceeds 4 GiB", p, size.w, size.h);
      return kUnsupported;
    }
    a->planeSize[p] = static_cast<uint32_t>(bytes);
    a->planeWidth[p] = planeRowSamples(fmt, p, size.w);
    a->planeHeight[p] = bytes ? size.h : 0;
  }
  return kOk;
}

Geometry makeGeometry(Size source, Size shape, double squeeze, Size output, uint32_t origin,
                      const RawDevControlResizer& rs, float lineLevel, float maskLevel) {
  Geometry g;
  g.source = source;
  // Only the ratio of shape counts: 2880x2160 with a squeeze of 2 gives 2880 * 2 / 2160, about
  // 2.67, as the display aspect. shape.h must not be zero.
  fitCropped(rs, double(shape.w) * squeeze / shape.h, output, &g);
  g.flipV = origin == ORIGIN_VERTICAL_FLIP || origin == ORIGIN_BOTH_FLIPS;
  g.flipH = origin == ORIGIN_HORIZONTAL_FLIP || origin == ORIGIN_BOTH_FLIPS;
  // A copy, so that levels set after initialisation replace those of the record without changing
  // it; the other marker fields still come from rs.
  RawDevControlResizer markers = rs;
  markers.markerLevel1 = lineLevel;
  markers.markerLevel2 = maskLevel;
  placeMarkers(markers, &g);
  return g;
}

void ensurePool(std::unique_ptr<ThreadPool>& pool, uint32_t threads) {
  unsigned want = threads ? threads : std::thread::hardware_concurrency();
  if (want == 0) want = 1;
  // The same cap as in the ThreadPool constructor. Without it a request for 1000 would never equal
  // the pool's size of 256, and the pool would be rebuilt on each call.
  if (want > 256) want = 256;
  if (!pool || pool->size() != want) {
    // Joins the old workers before new ones start, so the two sets of threads don't exist side by
    // side.
    pool.reset();
    pool = std::make_unique<ThreadPool>(want);
  }
}

int32_t ColourEngine::start(const char* op, uint32_t threads, uint32_t outputOrigin, const RawDevControlResizer& rs,
                            const RawDevControlColorConv& col, Size output) {
  std::string why;
  RawDevAttribute2 probe{};
  if (int32_t rc = describeOutput(col.outputFormat, output, &probe, &why)) return err.fail(rc, std::string(op) + ": " + why);
  Encoder e;
  ColourPipeline p;
  if (int32_t rc = e.setup(col, &why)) return err.fail(rc, std::string(op) + ": " + why);
  if (int32_t rc = p.compile(col, &why)) return err.fail(rc, std::string(op) + ": " + why);
  try {
    ensurePool(pool, threads);
  } catch (...) {
    return err.fail(kOutOfMemory, std::string(op) + ": cannot start worker threads");
  }
  // No step below reports a failure, so records, encoder and pipeline change together.
  resizer = rs;
  colour = col;
  enc = e;
  pipe = std::move(p);
  origin = outputOrigin;
  lineLevel = rs.markerLevel1;
  maskLevel = rs.markerLevel2;
  initialized = true;
  err.clear();
  return kOk;
}

int32_t ColourEngine::recompile(const char* op, const RawDevControlColorConv& col) {
  std::string why;
  Encoder e;
  ColourPipeline p;
  if (int32_t rc = e.setup(col, &why)) return err.fail(rc, std::string(op) + ": " + why);
  if (int32_t rc = p.compile(col, &why)) return err.fail(rc, std::string(op) + ": " + why);
  colour = col;
  enc = e;
  pipe = std::move(p);
  return kOk;
}

void ColourEngine::stop() {
  // The pool and the records stay, so a later start with the same thread count can reuse the
  // workers.
  initialized = false;
  pipe = ColourPipeline();
}

int32_t ColourEngine::setOutputOrigin(ORIGIN o) {
  if (o > ORIGIN_BOTH_FLIPS) return err.fail(kInvalidArgument, format("setOutputOrigin: origin %u is unknown", o));
  origin = o;
  return kOk;
}

int32_t ColourEngine::setMarkerSetting(float level1, float level2) {
  if (!std::isfinite(level1) || !std::isfinite(level2))
    return err.fail(kInvalidArgument, "setMarkerSetting: level is not finite");
  lineLevel = level1;
  maskLevel = level2;
  return kOk;
}

}  // namespace tolvane_dev::detail
