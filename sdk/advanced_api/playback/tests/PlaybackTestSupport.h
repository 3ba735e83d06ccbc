// Helpers of the playback suites: the engine log of a piece of work, and
// owner-less clips whose metadata model answers a chosen codec type.
#pragma once

#include "Log.h"
#include "TestSupport.h"
#include "core/ClipObject.h"
#include "nrt/NrtMeta.h"
#include "nrt/tests/NrtMetaTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace playback_test {

// Runs body with an engine logger at level 2 and answers the lines it wrote
// as "[TAG] text", banners left out.
inline std::vector<std::string> LogLines(const std::function<void()>& body) {
  testsupport::TempDir dir;
  const auto log = dir / "playback.log";
  if (StartLogger(log.string().c_str(), 2, nullptr, 1024, 1) != 0) {
    ADD_FAILURE() << "logger did not start";
    return {};
  }
  body();
  StopLogger();
  std::vector<std::string> lines;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    for (const char* tag : {"[PANIC] ", "[ERROR] ", "[WARN_] ", "[INFO_] ", "[OPERA] "}) {
      const auto at = line.find(tag);
      if (at != std::string::npos) {
        lines.push_back(line.substr(at));
        break;
      }
    }
  }
  return lines;
}

inline std::vector<std::string> Containing(const std::vector<std::string>& lines, const std::string& needle) {
  std::vector<std::string> out;
  std::copy_if(lines.begin(), lines.end(), std::back_inserter(out),
               [&needle](const std::string& l) { return l.find(needle) != std::string::npos; });
  return out;
}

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

}  // namespace playback_test
