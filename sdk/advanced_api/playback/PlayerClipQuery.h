// What the kind players read of the engine's own clip object behind an
// IClip (start frame, duration, white balance, edit rate), and the clip
// object they hand a frame's metadata in. The clip object lives in the host
// floor, which installs both queries; without them a player takes the
// defaults below and delivers no per-frame metadata.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <memory>

class CNrtMeta;

namespace corvel {
class IClip;
class IClipMeta;
}  // namespace corvel

struct PlayerClipFacts {
  std::int32_t startFrame = 0;
  std::int32_t durationFrames = 0;
  std::uint32_t whiteBalance = 5500;  // K
  std::uint32_t rateNumerator = 0;    // the edit rate; 0 when unknown
  std::uint32_t rateDenominator = 0;
};

// True, with the facts filled, for an engine clip object.
using PlayerClipQuery = bool (*)(corvel::IClip* clip, PlayerClipFacts* facts);
// A new clip object without owner holding the metadata model.
using PlayerMetaClipMaker = boost::shared_ptr<corvel::IClipMeta> (*)(std::unique_ptr<CNrtMeta> meta);

void SetPlayerClipQuery(PlayerClipQuery query);
void SetPlayerMetaClipMaker(PlayerMetaClipMaker maker);

// False (facts left as they were) without a query or for another object.
bool QueryPlayerClip(corvel::IClip* clip, PlayerClipFacts* facts);
// Null without a maker.
boost::shared_ptr<corvel::IClipMeta> MakePlayerMetaClip(std::unique_ptr<CNrtMeta> meta);
