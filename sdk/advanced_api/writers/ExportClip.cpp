/*
 * Collects the clip facts in one pass that returns at the first failed check, so the fields after
 * it keep what they held before the call.
 */
#include "writers/ExportClip.h"

#include <fendrel/Timecode.h>

namespace rc = corvel::rc;

corvel::RESULT readExportClip(IGraphProperty& property, ExportClip& out) {
  property.GetWord(&out.option);
  out.frameCount = static_cast<std::int64_t>(property.GetFrameCount());
  out.clip = property.GetClip();
  if (out.clip == nullptr) return rc::FAIL;
  if (out.clip->GetClipMeta(&out.meta) != rc::OK || out.meta == nullptr) return rc::FAIL;
  if (out.meta->GetFrameMode(&out.mode) != rc::OK) return rc::FAIL;
  corvel::CTimecode start;
  if (out.meta->GetStartTimecode(&start) != rc::OK) return rc::FAIL;
  // An export starting at frame 10 gets the timecode ten frames after the clip's own start.
  start.Offset(static_cast<std::int32_t>(property.GetStartFrame()));
  out.startTimecode = static_cast<std::int32_t>(start.GetFrame());
  if (out.meta->GetNumOfAudioChannel(&out.channels) != rc::OK) return rc::FAIL;
  if (out.meta->GetAudioTracks(&out.tracks) != rc::OK) return rc::FAIL;
  return rc::OK;
}
