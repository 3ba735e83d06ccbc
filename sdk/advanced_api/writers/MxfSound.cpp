/*
 * Turns one frame's audio planes into 24-bit sound elements, widening 16-bit samples and giving
 * channels without a plane a silent element; the frame's sample count sets the silent length when
 * there is no plane at all.
 */
#include "writers/MxfSound.h"

#include <algorithm>

namespace {

// floor(f * k * 48 / r) without forming the whole product.
std::int64_t samplesBefore(std::int64_t f, std::int64_t k, std::int64_t r) {
  // Whole multiples of r divide exactly, so only the remainder's term is rounded down and the sum
  // equals the full floor.
  return (f / r) * k * 48 + ((f % r) * k * 48) / r;
}

}  // namespace

std::uint32_t mxfSamplesOfFrame(std::int64_t frame, std::uint32_t frameMode) {
  const std::int64_t r = frameMode & 0x3FFFFFFFu;
  if (r == 0 || frame < 0) return 0;
  const std::int64_t k = (frameMode & 0x40000000u) != 0 ? 1000 : 1001;
  // Differences of running totals keep rounding from building up. With r 30 and k 1001 the totals
  // are 0, 1601 and 3203, so frame 0 has 1601 samples and frame 1 has 1602.
  return static_cast<std::uint32_t>(samplesBefore(frame + 1, k, r) - samplesBefore(frame, k, r));
}

void copySoundPlane24(GRVNDefaultBuffer& out, const std::uint8_t* plane, std::uint32_t bytes,
                      const AudioFrameFormat& format) {
  if (plane == nullptr || bytes == 0) {
    out.clear();
    return;
  }
  if (format.bitsPerSample != 16) {
    out.assign(plane, plane + bytes);
    return;
  }
  // An odd last byte is dropped. The bytes 34 12 become 00 34 12, so 4 bytes in give 6 out.
  const std::uint32_t samples = bytes / 2;
  out.setLength(static_cast<std::size_t>(samples) * 3);
  std::uint8_t* d = out.data();
  for (std::uint32_t i = 0; i < samples; ++i) {
    d[3 * i] = 0;
    d[3 * i + 1] = plane[2 * i];
    d[3 * i + 2] = plane[2 * i + 1];
  }
}

void fillSoundElements(const std::vector<std::shared_ptr<GRVNDefaultBuffer>>& sound, std::uint32_t channelCount,
                       IBuf& audioPlanes, const AudioFrameFormat& format, std::int64_t frame, std::uint32_t frameMode) {
  const std::uint32_t channels = std::min<std::uint32_t>(channelCount, static_cast<std::uint32_t>(sound.size()));
  // With 4 channels and 2 planes, n is 2 and channels 2 and 3 go to the silent loop.
  const std::uint32_t n = std::min(channels, audioPlanes.GetPlaneCount());
  for (std::uint32_t i = 0; i < n; ++i) {
    copySoundPlane24(*sound[i], audioPlanes.GetPlane(i), audioPlanes.GetPlaneSize(i), format);
  }
  const std::size_t silence = n > 0 ? sound[0]->getLength() : std::size_t{3} * mxfSamplesOfFrame(frame, frameMode);
  for (std::uint32_t i = n; i < channels; ++i) {
    sound[i]->clear();
    sound[i]->setLength(silence);
  }
}
