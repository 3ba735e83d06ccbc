// Owner-less clips (no structure) whose metadata model answers a chosen
// codec type, set through the NRT reading tests' hook. Header-only: for test
// programs that link the host floor.
#pragma once

#include "host/ClipObject.h"
#include "nrt/NrtMeta.h"
#include "nrt/tests/NrtMetaTest.h"

#include <memory>

namespace players_test {

// An owner-less clip whose model answers GetVideoCodec with codec (kinds
// this system's clips carry: 5 K90 RAW, 11 V-QRL, 18 ProRes, 20 DPX; any
// other number through the camera kind). Without a model for codec < 0.
inline std::unique_ptr<CClip> ClipOfCodec(int codec) {
  auto clip = std::make_unique<CClip>(nullptr);
  if (codec < 0) return clip;
  auto meta = std::make_unique<CNrtMeta>();
  corvel::CLIP_INFO& info = CNrtMetaTestAccess::Block(*meta, 0);
  info.bValid = true;
  info.videoFormatPresent = true;
  switch (codec) {
    case 5:
      info.videoCodecName = L"RAW";
      info.cameraType = L"K90";
      break;
    case 11:
      info.videoCodecName = L"V-QRL";
      break;
    case 18:
      info.videoCodecName = L"ProRes 422 HQ";
      break;
    case 0:
      info.videoCodecName = L"unknown";
      break;
    default:
      // A camera kind answers itself for a RAW codec name; the sequence
      // kinds (20 to 22) answer themselves for any name.
      info.videoCodecName = codec >= 20 && codec <= 22 ? L"" : L"RAW";
      CNrtMetaTestAccess::SetCameraKind(*meta, codec);
      break;
  }
  clip->SetNrtMeta(std::move(meta));
  return clip;
}

}  // namespace players_test
