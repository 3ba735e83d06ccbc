// The facts of a clip the export rules read, taken from its notifier.
#pragma once

#include "TaskQueue/exportrules.h"

class CClipDataNotifier;

namespace exportrules {

// Everything of ExportClipFacts the notifier answers: path, file name,
// type, size and its class, the frame-rate and chunk flags, the start
// timecode's frame mode, the video format, the colour-space description and
// the frames of the range of `rangeSource` (see rangeSource()). The input
// colour (exportInputColour) and the channel-pair mask come from the
// grading panel and the job building; the caller adds them.
ExportClipFacts exportClipFacts(CClipDataNotifier& clip, int rangeSource);

}  // namespace exportrules
