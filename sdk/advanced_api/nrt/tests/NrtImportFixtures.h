// MXF fixtures for the import and sidecar suites, written with the shared
// MXF fixture writer: header metadata from a GRVNDefaultMetadata and, per
// frame, an ANC data element carrying acquisition metadata sets.
#pragma once

#include "MxfFixture.h"
#include "grvn/CameraUnitMetadata.h"
#include "grvn/DriverMetadata.h"
#include "grvn/LensUnitMetadata.h"
#include "grvn/UserDefinedAcquisitionMetadata.h"
#include "nrt/NrtMeta.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace nrt_fixture {

using testsupport::Bytes;
using testsupport::CameraSpecificId;
using testsupport::LensAttributeId;
using testsupport::LutBlock;
using testsupport::PostureId;
using testsupport::UserSet;

struct Clip {
  std::shared_ptr<GRVNDefaultMetadata> metadata;
  int frames = 2;
  // Acquisition metadata sets of every frame (none: no data element).
  std::vector<std::shared_ptr<MetadataRoot>> sets;
};

// A K90 RAW clip: 4096x2160, 24000/1001, no sound, fixed dates and UMID.
Clip K90Clip();
// Writes the clip as an OP1a MXF file: 64-byte pictures, 6-byte sound
// elements, the sets as each frame's ANC data element.
void WriteClip(const std::filesystem::path& path, const Clip& clip);

Bytes BE16(std::uint16_t v);
Bytes BE32(std::uint32_t v);
Bytes BE64(std::uint64_t v);
Bytes Text(const std::string& s);

// A camera unit set with every item the import shows, a lens unit set with
// every item, a 38-byte Cooke packet (distances 1234, 5000, 600 and
// infinity, one-byte zoom 0.45, serial SN1234567) and a 70-byte ZEISS item.
std::shared_ptr<CameraUnitMetadata> FullCameraSet();
std::shared_ptr<LensUnitMetadata> FullLensSet();
Bytes CookePacket38();
Bytes ZeissLong70();
// A K90 clip with those sets, a camera-specific set, a posture set, a lens
// attribute set, 4 audio channels, two LUT streams and a modification date.
Clip FullClip();

std::wstring Wide(const std::filesystem::path& p);

}  // namespace nrt_fixture

// A model whose protected members the suites read.
class CImportProbe : public CNrtMeta {
 public:
  using CNrtMeta::m_cameraKind;
  using CNrtMeta::m_cameraManufacturer;
  using CNrtMeta::m_cameraModel;
  using CNrtMeta::m_cameraProcessCode;
  using CNrtMeta::m_clipInfo;
  using CNrtMeta::m_imageRadius;
  using CNrtMeta::m_lensPictureHeight;
  using CNrtMeta::m_lensPictureWidth;
  const corvel::CLIP_INFO& Block0() const { return m_clipInfo[0]; }
};
