#include "Engine/cclipdatamanager.h"

void CClipDataManager::extractMetadata(METADATE& metadata, const corvel::CLIP_INFO& info) {
  fillMetadataFromClipInfo(metadata, info, true);
}
