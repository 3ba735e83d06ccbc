// Registries of the user-defined acquisition metadata sets: the set
// identifier and version members of UserDefinedAcquisitionMetadata and the
// dark properties of seven kinds of set, each under the key of its 16-bit
// item tag. A registry does not check which kind of set it is given; callers
// choose it from the set's identifier.
//
// As in metadata/AcquisitionRegistries.h: lookup registries by canonical name
// with default text forms, ordered registries by XML name with the XML text
// forms; built once, never changed, readable from any thread.
#pragma once

#include "metadata/RegistryEntries.h"

#include "grvn/UserDefinedAcquisitionMetadata.h"

namespace AcquisitionMetadataMappings {

using UserDefinedMappingTable = PropertyMappingTable<UserDefinedAcquisitionMetadata>;
using UserDefinedMappingList = PropertyMappingList<UserDefinedAcquisitionMetadata>;

// Camera posture: UDAMSetVersion, CameraTiltAngle, CameraRollAngle (ordered
// only).
const UserDefinedMappingList& cameraPostureMappingList();

// Lens protocol (Cooke and ZEISS lens data): 18 / 19 names; the ordered
// registry adds CarlZeissAdvancedAGDataset and writes the identifier by its
// lens type name.
const UserDefinedMappingTable& lensProtocolMappingTable();
const UserDefinedMappingList& lensProtocolMappingList();

// GPS in user-defined form: 23 names each.
const UserDefinedMappingTable& udamGpsMappingTable();
const UserDefinedMappingList& udamGpsMappingList();

// Camera process (picture, look, monitoring, LED wall, frame lines): 23 / 28
// names; the ordered registry has no identifier and no version item.
const UserDefinedMappingTable& cameraProcessMappingTable();
const UserDefinedMappingList& cameraProcessMappingList();

// Flash band: 3 names each.
const UserDefinedMappingTable& flashBandMappingTable();
const UserDefinedMappingList& flashBandMappingList();

// Capture settings: 7 names each.
const UserDefinedMappingTable& captureSettingsMappingTable();
const UserDefinedMappingList& captureSettingsMappingList();

// Stereo convergence: 6 names each.
const UserDefinedMappingTable& stereoConvergenceMappingTable();
const UserDefinedMappingList& stereoConvergenceMappingList();

}  // namespace AcquisitionMetadataMappings
