// Clip metadata of the compressed MXF clips that are not RAW: Vesp studio
// profile (codec type 9), AVC intra (10) and ProRes in MXF (18). The display
// list describes the picture by video signal, sub-sampling and bit depth and
// does not depend on the camera.
#pragma once

#include "readers/DisplayMeta.h"
#include "readers/LensNrtMeta.h"

class CVespNrtMeta : public CLensNrtMeta {
 public:
  CVespNrtMeta();
  ~CVespNrtMeta() override;

  // Appends the Vesp rows of block `kind` under the model's mutex: 78 rows,
  // 106 with the posture, lens-protocol and lens groups. Results as
  // CK90RawNrtMeta::GetDisplayMeta.
  RESULT GetDisplayMeta(std::int32_t kind, DisplayMetaList* pList) override;
};
