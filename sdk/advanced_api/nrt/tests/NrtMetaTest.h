// Shared helpers of the NRT model suites: direct access to a model's blocks
// and the shared log capture.
#pragma once

#include <fendrel/ClipInfo.h>
#include "LogCapture.h"
#include "nrt/NrtMeta.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

// Reaches the model's members so a suite can fill a block the way a reader
// would, without a file.
class CNrtMetaTestAccess {
 public:
  static corvel::CLIP_INFO& Block(CNrtMeta& meta, int i) { return meta.m_clipInfo[i]; }
  static corvel::CLIP_INFO* Loading(CNrtMeta& meta) { return meta.m_pLoading; }
  static void SetCameraKind(CNrtMeta& meta, std::int32_t kind) { meta.m_cameraKind = kind; }
  static std::int32_t CameraKind(const CNrtMeta& meta) { return meta.m_cameraKind; }
  static void SetProcessCode(CNrtMeta& meta, std::uint16_t code) { meta.m_cameraProcessCode = code; }
  static std::map<std::int32_t, corvel::CLIP_INFO>& Stored(CNrtMeta& meta) { return meta.m_storedClipInfo; }
  static std::deque<corvel::NRT_EDIT>& Edits(CNrtMeta& meta) { return meta.m_edits; }
  static void ResetClipInfo(CNrtMeta& meta, int i) { meta.ResetClipInfo(i); }
};

namespace nrt_test {

using testsupport::LogLines;

}  // namespace nrt_test
