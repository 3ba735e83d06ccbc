// The grading panel's value set of one clip or playlist item. The input
// part of the cinema tab carries the LED-wall values: the user's and,
// beside them, the ones read from the clip's metadata.
#pragma once

#include <cstdint>

struct InputParam {
  bool vpCheck = false;              // LED-wall correction enabled
  bool vpMetaCheck = true;           // LED-wall values follow the metadata
  bool metaVpCheck = false;          // LED-wall metadata present in the clip
  std::int32_t vpKelvin = 6500;      // chosen LED-wall colour temperature
  std::int32_t metaVpKelvin = 6500;  // LED-wall colour temperature from metadata
  std::int32_t vpBlend = 100;        // chosen LED-wall blend in percent
  std::int32_t metaVpBlend = 100;    // LED-wall blend from metadata in percent
};

struct CinemaParam {
  InputParam input;
};

struct ParamSettingData {
  CinemaParam cinema;
};
