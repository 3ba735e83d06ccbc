// Shared set-up steps of the decoder and the adjuster.
#pragma once

#include <memory>
#include <string>

#include "Develop.h"

namespace tolvane_dev::detail {

// Fills the plane part of an attribute record for a picture of format/size.
// Fails when a plane would not fit a 32-bit byte count.
int32_t describeOutput(uint32_t format, Size size, RawDevAttribute2* a, std::string* why);

// Checks an output size.
int32_t checkOutputSize(Size s, std::string* why);

// Geometry of a source picture (display aspect from `shape` and the squeeze)
// in the output, with flips and markers.
Geometry makeGeometry(Size source, Size shape, double squeeze, Size output, uint32_t origin,
                      const RawDevControlResizer& rs, float lineLevel, float maskLevel);

// Keeps one pool per object; replaced when the thread count changes.
void ensurePool(std::unique_ptr<ThreadPool>& pool, uint32_t threads);

}  // namespace tolvane_dev::detail
