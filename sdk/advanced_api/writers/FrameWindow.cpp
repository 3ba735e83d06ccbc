/*
 * Checks a frame's first video buffer and describes the centred part of it that a writer reads,
 * without copying samples. The window points into the buffer's own planes, so it must not outlive
 * that buffer.
 */
#include "writers/FrameWindow.h"

namespace rc = corvel::rc;

corvel::RESULT TakeFrameWindow(const std::vector<IBuf*>& buffers, std::uint32_t width, std::uint32_t height,
                               std::uint32_t sampleBytes, FrameWindow* window) {
  if (buffers.empty() || buffers[0] == nullptr) return rc::FRAME_BUFFER;
  IBuf* buffer = buffers[0];
  auto* video = dynamic_cast<IBufVideo*>(buffer);
  if (video == nullptr) return rc::FRAME_BUFFER;
  VideoFrameFormat format;
  video->GetFormat(&format);
  if (format.width < width || format.height < height) return rc::FRAME_BUFFER;
  // Widened before multiplying, so a large picture cannot wrap in 32 bits and pass the size check
  // below.
  const std::uint64_t planeBytes =
      static_cast<std::uint64_t>(format.width) * format.height * static_cast<std::uint64_t>(sampleBytes);
  for (std::uint32_t p = 0; p < 3; ++p) {
    if (buffer->GetPlane(p) == nullptr || buffer->GetPlaneSize(p) < planeBytes) return rc::FRAME_BUFFER;
    window->planes[p] = buffer->GetPlane(p);
  }
  window->stride = format.width;
  // A 2048x1080 buffer and a 1920x1080 output give 128 / 2 + 0 = 64 samples.
  window->start = static_cast<std::size_t>((format.width - width) / 2) +
                  static_cast<std::size_t>((format.height - height) / 2) * format.width;
  window->timecode = video->GetTimecode();
  return rc::OK;
}
