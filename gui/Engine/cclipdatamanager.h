// The clip data manager: thumbnails and metadata of the browser's clips,
// fetched off the GUI thread. Its metadata jobs turn the engine's clip
// information into METADATE records.
#pragma once

#include "Engine/cclipdatanotifier.h"

#include <fendrel/ClipInfo.h>

class CClipDataManager {
 public:
  // The full fill of a METADATE from clip information (the capture gamma
  // included).
  static void extractMetadata(METADATE& metadata, const corvel::CLIP_INFO& info);
};
