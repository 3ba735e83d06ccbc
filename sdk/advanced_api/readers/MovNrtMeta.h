// Clip metadata of QuickTime (.mov) clips: block 0 of the model filled from
// the file's atoms by ReadFromMOV, and the QuickTime display list.
#pragma once

#include "nrt/NrtMeta.h"
#include "readers/DisplayMeta.h"

#include <string>

class CMovNrtMeta : public CNrtMeta {
 public:
  CMovNrtMeta();
  ~CMovNrtMeta() override;

  // Fills block 0 of a freshly constructed model from the .mov file at
  // `path`: time codes, frame rate, picture size and aspect, ProRes profile,
  // audio layout, file dates and the SMPTE RDD 18 metadata keys. Returns 0 in
  // every case; success shows as a valid block 0 with video (GetVideoFormat).
  // A file with a video or sound track of another kind leaves the model
  // untouched; an unsupported frame rate leaves block 0 invalid.
  static RESULT ReadFromMOV(CMovNrtMeta* pModel, const std::wstring& path);

  // Appends the QuickTime rows of block 0 (kind 0 only) under the model's
  // mutex: 65 rows, 91 with the lens-protocol and lens groups, one more
  // ("Camera") for a block without video. 0x82000002 for a null list,
  // 0x80000001 for another kind, an invalid block 0 or an exception (rows
  // appended before it stay).
  RESULT GetDisplayMeta(std::int32_t kind, DisplayMetaList* pList) override;

  // The edit rate of the frame-rate text ({0, 0} first, then filled by the
  // virtual GetMXFRational; 24000/1001 for an unknown text).
  using CNrtMeta::GetMXFRational;
  MXFRational GetMXFRational();
};
