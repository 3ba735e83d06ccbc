/*
 * Tallies the sampled pixels of a stripe into level counters and a vectorscope plane, weighting
 * each sample by the pixels it stands for. startStripe stores the job and starts the thread, run
 * does the work and raises m_done, and waitStripe returns once the thread has ended. The frame,
 * counters and tables are borrowed, so the caller must keep them alive until then. Workers write
 * the shared arrays without a lock, which requires stripes that do not overlap and distinct stripe
 * numbers.
 */
#include "ClipViewer/rgbthread.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A plane cell index from a computed position: truncated and kept within
// 0..511 (a position that is not a number gives 0).
int cellIndex(float position) {
  if (!(position >= 0.0F)) return 0;
  if (position >= 511.0F) return 511;
  return static_cast<int>(position);
}

}  // namespace

RGBThread::RGBThread() : QThread(nullptr) {}

RGBThread::~RGBThread() { wait(); }

// Call only after the previous stripe has been waited for: the job fields are written without a
// lock, and start does nothing while the thread still runs.
void RGBThread::startStripe(int stripe, int x0, int width, int y0, int height, int step, const QImage* frame,
                            ScopeColumn* columns, VectorPlane* planes, bool waveformOn, bool histogramOn,
                            bool vectorOn, int vectorMode, const float* matrix, const float* lut, bool hdrScale) {
  m_stripe = stripe;
  m_x0 = x0;
  m_width = width;
  m_y0 = y0;
  m_height = height;
  m_step = std::max(1, step);
  m_frame = frame;
  m_columns = columns;
  m_planes = planes;
  m_waveformOn = waveformOn;
  m_histogramOn = histogramOn;
  m_vectorOn = vectorOn;
  m_vectorMode = vectorMode;
  m_matrix = matrix;
  m_lut = lut;
  m_hdrScale = hdrScale;
  {
    // Cleared before the start; clearing later could wipe out the flag of a stripe already
    // finished and leave waitStripe blocked.
    std::lock_guard<std::mutex> lock(m_doneMutex);
    m_done = false;
  }
  start(QThread::InheritPriority);
}

void RGBThread::run() {
  runStripe();
  // Told under the lock: the waiter may destroy the worker as soon as it
  // sees the flag.
  std::lock_guard<std::mutex> lock(m_doneMutex);
  m_done = true;
  m_doneCondition.notify_all();
}

void RGBThread::waitStripe() {
  {
    std::unique_lock<std::mutex> lock(m_doneMutex);
    m_doneCondition.wait(lock, [this] { return m_done; });
  }
  // The flag rises before run has returned, so the thread must still be joined before it can be
  // started again.
  wait();
}

void RGBThread::runStripe() {
  const bool columnsOn = (m_waveformOn || m_histogramOn) && m_columns != nullptr;
  const bool vectorOn = m_vectorOn && m_planes != nullptr;
  // Cleared ahead of the early returns, so an empty stripe adds nothing to the frame's histogram.
  if (m_histogramPart != nullptr) std::memset(m_histogramPart->counts, 0, sizeof(m_histogramPart->counts));
  if (m_width <= 0 || m_frame == nullptr) return;
  if (columnsOn) std::memset(static_cast<void*>(m_columns + m_x0), 0, sizeof(ScopeColumn) * static_cast<size_t>(m_width));
  VectorPlane* plane = vectorOn ? m_planes + m_stripe : nullptr;
  if (plane != nullptr) std::memset(plane->cells, 0, sizeof(plane->cells));
  if (!columnsOn && plane == nullptr) return;

  const int step = m_step;
  const int xEnd = m_x0 + m_width;
  const int yEnd = std::min(m_y0 + m_height, m_frame->height());
  const int frameWidth = m_frame->width();
  const std::int32_t vectorCount = step * step;
  const QImage::Format format = m_frame->format();
  // 32-bit pixels are read by scan line, as QImage::pixel gives them; any
  // other layout through QImage::pixel.
  const bool direct = format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
                      format == QImage::Format_ARGB32_Premultiplied;
  const float* m = m_matrix;
  const float* lut = m_lut;
  for (int y = std::max(0, m_y0); y < yEnd; y += step) {
    const auto* line = direct ? reinterpret_cast<const QRgb*>(m_frame->constScanLine(y)) : nullptr;
    for (int x = m_x0; x < xEnd && x < frameWidth; x += step) {
      const QRgb pixel = line != nullptr ? line[x] : m_frame->pixel(x, y);
      const int r = static_cast<int>((pixel >> 16) & 0xFFU);
      const int g = static_cast<int>((pixel >> 8) & 0xFFU);
      const int b = static_cast<int>(pixel & 0xFFU);
      if (columnsOn) {
        // The weights add up to 1, so luma stays within 0 to 255. Rounding to float before
        // truncating keeps a grey whose double sum falls just short from dropping a level.
        const auto luma = static_cast<int>(static_cast<float>(0.2126 * r + 0.7152 * g + 0.0722 * b));
        // The sample also fills the columns skipped after it, stopping at xEnd to stay out of the
        // next stripe. Adding step covers the skipped rows: at step 2, 540 sampled rows count as
        // 1080.
        const int last = std::min(x + step, xEnd);
        for (int c = x; c < last; ++c) {
          std::int32_t* counts = m_columns[c].counts;
          counts[r] += step;
          counts[256 + g] += step;
          counts[512 + b] += step;
          counts[768 + luma] += step;
        }
      }
      if (plane == nullptr) continue;
      int row = 0;
      int column = 0;
      if (m_vectorMode == 0) {
        const float fr = static_cast<float>(r);
        const float fg = static_cast<float>(g);
        const float fb = static_cast<float>(b);
        const float yy = 0.299F * fr + 0.587F * fg + 0.114F * fb;
        // The x % 2 and x % 3 terms spread one colour over neighbouring cells. Grey lands around
        // the centre, in row 255 or 256 and columns 255 to 257.
        row = cellIndex((fb - yy) / 2.03F / 0.752F + 256.0F + static_cast<float>(x % 2) - 0.5F);
        column = cellIndex((fr - yy) / 1.14F / 0.752F + 256.0F + static_cast<float>(x % 3) - 0.1F);
      } else {
        if (m == nullptr || lut == nullptr) continue;
        float lr = lut[r];
        float lg = lut[g];
        float lb = lut[b];
        if (m_hdrScale) {
          // One factor for all three channels cancels out of the chromaticity below, so in effect
          // it only changes which pixels pass the cz test.
          const float scale = 0.5069702849F * std::pow(0.2627F * lr + 0.678F * lg + 0.0593F * lb, 0.2F);
          lr *= scale;
          lg *= scale;
          lb *= scale;
        }
        const float cx = m[0] * lr + m[1] * lg + m[2] * lb;
        const float cy = m[3] * lr + m[4] * lg + m[5] * lb;
        const float cz = m[6] * lr + m[7] * lg + m[8] * lb;
        // Near-black pixels are left out, as their ratios would be unstable; the negated test
        // drops NaN too.
        if (!(cz > 0.01F)) continue;
        if (m_vectorMode == 1) {
          const float s = cx + cy + cz;
          // The axes span x 0 to 0.8 and y 0 to 0.9: D65 white, 0.3127 and 0.3290, gives row 200,
          // column 187.
          row = cellIndex((cx / s) / 0.8F * 512.0F);
          column = cellIndex((cy / s) / 0.9F * 512.0F);
        } else {
          const float d = cx + 15.0F * cy + 3.0F * cz;
          row = cellIndex((4.0F * cx / d) / 0.7F * 512.0F);
          column = cellIndex((9.0F * cy / d) / 0.6F * 512.0F);
        }
      }
      plane->cells[row * VectorPlane::kSide + column] += vectorCount;
    }
  }
  if (m_histogramOn && columnsOn && m_histogramPart != nullptr) {
    std::int32_t* sum = m_histogramPart->counts;
    std::memset(sum, 0, sizeof(m_histogramPart->counts));
    for (int c = m_x0; c < xEnd; ++c) {
      const std::int32_t* counts = m_columns[c].counts;
      for (int i = 0; i < 768; ++i) sum[i] += counts[i];
    }
  }
}
