// Clip metadata of K70 RAW (codec type 6) and V-QRL (codec type 11) MXF
// clips: the model of CNrtMeta with the K70 display list, whose camera rows
// depend on the camera kind (RG810 and GVX-7100 have rules of their own), and
// the lens data blobs behind three of its rows.
#pragma once

#include "readers/DisplayMeta.h"
#include "readers/LensNrtMeta.h"

class CK70RawNrtMeta : public CLensNrtMeta {
 public:
  CK70RawNrtMeta();
  ~CK70RawNrtMeta() override;

  // Appends the K70 rows of block `kind` under the model's mutex: 78 rows,
  // 106 with the posture, lens-protocol and lens groups; an RG810 clip 56,
  // 58 with the lens set. Results as CK90RawNrtMeta::GetDisplayMeta.
  RESULT GetDisplayMeta(std::int32_t kind, DisplayMetaList* pList) override;
};
