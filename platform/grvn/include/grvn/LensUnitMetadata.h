// Lens unit acquisition metadata set: iris, focus and zoom of a frame.
#pragma once

#include "grvn/AcquisitionMetadata.h"

#include <cstdint>
#include <memory>
#include <string>

// Items in coding order: local tag, value type, member stem.
#define GRVN_LENS_UNIT_ITEMS(X)                                 \
  X(0x8000, std::uint16_t, IrisInFNumber)                       \
  X(0x8008, std::uint16_t, IrisInTNumber)                       \
  X(0x8009, std::uint16_t, IrisRingPosition)                    \
  X(0x8001, Decimal16, FocusPositionFromImagePlane)             \
  X(0x8002, Decimal16, FocusPositionFromFrontLensVertex)        \
  X(0x800A, std::uint16_t, FocusRingPosition)                   \
  X(0x8003, bool, MacroSetting)                                 \
  X(0x8004, Decimal16, LensZoom35mmStillCameraEquivalent)       \
  X(0x8005, Decimal16, LensZoomActualFocalLength)               \
  X(0x800B, std::uint16_t, ZoomRingPosition)                    \
  X(0x800C, std::uint8_t, AnamorphicLensSqueezeRatio)           \
  X(0x800D, std::uint8_t, OpticalInversion)                     \
  X(0x8006, std::uint16_t, OpticalExtenderMagnification)        \
  X(0x8007, std::string, LensAttributes)

// Holds the lens values of one frame, with its item members generated from a single table, so the
// tag, value type and name of an item change together in one row.
class LensUnitMetadata : public AcquisitionMetadataObject {
 public:
  LensUnitMetadata() : AcquisitionMetadataObject(grvn::kLensUnitMetadataSetKey) {}
  ~LensUnitMetadata() override;

  static std::shared_ptr<LensUnitMetadata> create();

  // Expands once per table row; the first gives GRVN_ACQUISITION_ITEM(0x8000, std::uint16_t,
  // IrisInFNumber). Nothing separates the rows, so each expansion must be complete in itself. Rows
  // follow coding order, not tag order (0x8008 comes right after 0x8000), so sorting them by tag
  // would change the order of expansion.
  GRVN_LENS_UNIT_ITEMS(GRVN_ACQUISITION_ITEM)
};
