// Clip metadata of K90 RAW MXF clips (codec type 5): the model of CNrtMeta
// with the K90 display list.
#pragma once

#include "nrt/NrtMeta.h"
#include "readers/DisplayMeta.h"

class CK90RawNrtMeta : public CNrtMeta {
 public:
  CK90RawNrtMeta();
  ~CK90RawNrtMeta() override;

  // Appends the K90 rows of block `kind` (0 the MXF file, 1 the sidecar) to
  // the list under the model's mutex: 51 rows, 64 with the lens-protocol and
  // lens groups of the MXF block. 0x82000002 for a null list, 0x80000001
  // for another kind, an absent block or an exception (rows appended before
  // it stay).
  RESULT GetDisplayMeta(std::int32_t kind, DisplayMetaList* pList) override;
};
