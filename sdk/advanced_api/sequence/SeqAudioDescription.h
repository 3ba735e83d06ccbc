// Audio layout of an image sequence's companion WAV files: present flag,
// channel count and one format entry per channel.
#pragma once

#include <fendrel/ClipInfo.h>

#include <cstdint>
#include <vector>

struct SeqAudioDescription {
  std::uint8_t present = 0;
  std::uint16_t channelCount = 0;
  std::vector<corvel::AUDIO_CHANNEL_INFO> formats;
};
