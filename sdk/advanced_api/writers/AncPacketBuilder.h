// The acquisition metadata the MXF writers carry in every edit unit: the
// output colour index chosen from the job's colour settings, and the builder
// that fills a camera-unit set (and, for the log outputs, a user-defined set
// naming the look) from the clip and codes them into ANC packets.
#pragma once

#include "fendrel/ClipInfo.h"
#include "fendrel/ColorParam.h"
#include "grvn/MetadataRoot.h"
#include "metadata/AncAcquisitionPackets.h"

#include <cstdint>
#include <string>

// Output colour index 0-8 of the colour settings (0 when nothing matches).
std::int32_t selectOutputColourIndex(const ColorParam& colour, bool bake_flag);

// A dark property holding the 16 bytes of a label / the bytes of a text (no
// terminator).
void setDarkLabel(MetadataRoot& set, const KLVKey& key, const KLVKey& value);
void setDarkText(MetadataRoot& set, const KLVKey& key, const std::string& text);

class AncPacketBuilder {
 public:
  // The writer's ANC line; wrapping type 1 until Setup gives another, so a
  // builder whose Setup could not run still packs.
  explicit AncPacketBuilder(std::uint16_t lineNumber) : lineNumber_(lineNumber) {}

  // Line, wrapping type (1-4), then the camera class (1-8) and the camera
  // values of the clip's "CameraUnitMetadataSet" items. A class outside 1-8
  // answers false and changes nothing after the line and wrapping type.
  bool Setup(std::int32_t cameraClass, std::uint16_t lineNumber, std::uint8_t wrappingType,
             const corvel::CLIP_INFO& clipInfo);
  // Replaces the packet list by the coded sets of the colour index; an index
  // outside 0-8 leaves it unchanged. Kit and packetiser failures throw.
  void Build(std::int32_t colourIndex);

  const AncPacketList& packets() const { return packets_; }
  std::uint16_t lineNumber() const { return lineNumber_; }
  std::uint8_t wrappingType() const { return wrappingType_; }
  const KLVKey& setIdentifier() const { return setIdentifier_; }
  std::int32_t exposureIndex() const { return exposureIndex_; }
  std::int32_t iso() const { return iso_; }
  std::int32_t whiteBalance() const { return whiteBalance_; }
  std::int32_t tint() const { return tint_; }

 private:
  std::uint16_t lineNumber_;
  std::uint8_t wrappingType_ = 1;
  KLVKey setIdentifier_{};
  std::int32_t exposureIndex_ = -1;
  std::int32_t iso_ = -1;
  std::int32_t whiteBalance_ = -1;
  std::int32_t tint_ = -1;
  AncPacketList packets_;
};
