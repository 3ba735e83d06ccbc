// Colour and edit settings of one playlist item or image request.
#pragma once

#include "MediaFormat.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

// The complete colour setting of a clip or playlist item (defined by the RAW
// development interface).
struct ColorParam;

namespace corvel {

struct EDL_PARAM {
  ColorParam* colorParam = nullptr;  // not owned; null: the clip's own settings
  std::uint32_t anamorphic = 0;      // anamorphic factor in hundredths (100 = none)
  FLIP_TYPE flip = FLIP_TYPE_UNKNOWN;
};

static_assert(std::is_standard_layout_v<EDL_PARAM>);
static_assert(offsetof(EDL_PARAM, colorParam) == 0);
static_assert(offsetof(EDL_PARAM, anamorphic) == 8);
static_assert(offsetof(EDL_PARAM, flip) == 12);
static_assert(sizeof(EDL_PARAM) == 16);

}  // namespace corvel
