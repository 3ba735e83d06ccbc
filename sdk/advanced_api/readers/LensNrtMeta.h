// Base of the MXF format classes whose block 0 carries lens data blobs (K70
// RAW, V-QRL and Vesp clips): the lens data behind the "Cooke Distortion
// Mapping", "ZEISS eXtended Data" and "Cooke Inertial Data" rows.
#pragma once

#include "nrt/NrtMeta.h"

class CLensNrtMeta : public CNrtMeta {
 public:
  // Lens data items of the MXF block's lens-protocol set (empty when absent),
  // read under the model's mutex: a clip's metadata may be read again on
  // another thread while a writer walks its rows.
  std::wstring GetCookeStartupCommand() override;
  std::wstring GetZeissExtendedData() override;
  // Inertial data followed by its extension.
  std::wstring GetCookeInertialData() override;
};
