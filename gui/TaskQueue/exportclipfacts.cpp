/*
 * Copies what the export rules need to know about a clip out of its notifier into a plain struct,
 * so that the rules can run without the notifier or the engine.
 */
#include "TaskQueue/exportclipfacts.h"

#include "Engine/cclipdatanotifier.h"

#include <fendrel/Clip.h>
#include <fendrel/MediaFormat.h>

namespace exportrules {

ExportClipFacts exportClipFacts(CClipDataNotifier& clip, int rangeSource) {
  ExportClipFacts f;
  f.clipPath = clip.clipPath();
  f.fileName = clip.fileName();
  f.type = clip.getClipType();
  f.resolutionType = clip.getResolutionType();
  f.size = clip.getResolution();
  f.is24p = clip.is24p();
  f.raw48 = clip.isRaw48();
  f.highFrameRate = clip.isHighFrameRate();
  f.chunkClip = clip.isChunkClip();
  f.chunkSubClip = clip.isChunkSubClip();
  f.mxfFile = clip.isMxfFile();
  f.proResDropFrame = clip.isProResDropFrame();
  f.sequenceDropFrame = clip.isSequenceDropFrame();
  f.frameMode = static_cast<std::uint32_t>(clip.metadata(1).startTimecode.GetFrameMode());
  corvel::IClip* engineClip = clip.getIClip();
  corvel::IClipMeta* meta = nullptr;
  // Both the result code and the pointer are checked before use. If the clip has no engine object,
  // or either call fails, videoFormatCode and subsampling keep the defaults of ExportClipFacts and
  // the other facts are still filled.
  if (engineClip != nullptr && corvel::Succeeded(engineClip->GetClipMeta(&meta)) && meta != nullptr) {
    corvel::VIDEO_FORMAT format{};
    if (corvel::Succeeded(meta->GetVideoFormat(&format))) {
      f.videoFormatCode = format.formatCode;
      f.subsampling = format.subsampling;
    }
  }
  f.colorSpaceText = clip.colorSpaceText();
  f.rangeFrames = clip.getRangeFrames(rangeSource);
  return f;
}

}  // namespace exportrules
