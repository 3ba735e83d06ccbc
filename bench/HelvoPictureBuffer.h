// The recording-codec benchmark pictures (HelvoPictures.h) as the writers'
// 10-bit 4:2:2 video buffers.
#pragma once

#include "pipeline/Buffers.h"

#include "HelvoPictures.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace helvobench {

// Copies the Y, Cb and Cr vectors into a new frame buffer as planes 0, 1 and 2. Each plane goes
// over as one block, capped at the smaller byte size (two bytes per word), so rows line up only if
// the buffer packs them without padding.
inline std::shared_ptr<CBufVideo> PictureBuffer(std::uint32_t width, std::uint32_t height, const Planes& planes) {
  VideoFrameFormat v;
  v.width = width;
  v.height = height;
  v.bits = 10;
  v.chromaLayout = 2;
  v.colorModel = 1;
  v.writerFlag = 1;
  auto buf = std::make_shared<CBufVideo>(v);
  const std::vector<std::uint16_t>* src[3] = {&planes.y, &planes.cb, &planes.cr};
  for (std::uint32_t p = 0; p < 3; ++p)
    std::memcpy(buf->GetPlane(p), src[p]->data(), std::min<std::size_t>(buf->GetPlaneSize(p), src[p]->size() * 2));
  return buf;
}

}  // namespace helvobench
