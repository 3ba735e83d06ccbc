// Registries of the acquisition metadata sets with typed members (camera
// unit, lens unit, Exif GPS): every item reached by name through text.
//
// Each set has a lookup registry, keyed by the item's canonical name (the
// kit member's stem) with the default text forms of the value types, and an
// ordered registry in the order of the NRT metadata XML, under the XML item
// names, with the XML text forms. Registries are built once, on first use,
// never change, and may be read from any thread without locking; the set
// objects they act on are the caller's to protect.
#pragma once

#include "metadata/RegistryEntries.h"

#include "grvn/CameraUnitMetadata.h"
#include "grvn/ExifGPSMetadata.h"
#include "grvn/LensUnitMetadata.h"

namespace AcquisitionMetadataMappings {

// Camera unit: 38 canonical names (ASCCDL included); 37 XML items in order,
// ExposureIndexOfPhotoMeter and ISOSensitivity each twice (16-bit item, then
// 32-bit item), ASCCDL never written.
const PropertyMappingTable<CameraUnitMetadata>& cameraUnitMappingTable();
const PropertyMappingList<CameraUnitMetadata>& cameraUnitMappingList();

// Lens unit: 14 names each. In the ordered registry LensAttributes is
// written only: its set is empty and calling it throws std::bad_function_call.
const PropertyMappingTable<LensUnitMetadata>& lensUnitMappingTable();
const PropertyMappingList<LensUnitMetadata>& lensUnitMappingList();

// Exif GPS: 22 names each; the XML names drop the "GPS" prefix.
const PropertyMappingTable<ExifGPSMetadata>& exifGpsMappingTable();
const PropertyMappingList<ExifGPSMetadata>& exifGpsMappingList();

}  // namespace AcquisitionMetadataMappings
