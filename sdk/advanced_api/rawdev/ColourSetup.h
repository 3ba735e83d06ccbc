// Colour-pipeline set-up helpers shared with the tests.
#pragma once

#include <fendrel/RawDevelopment.h>

#include <functional>
#include <string>

namespace colour_setup {

// How a missing ACES output LUT is produced: ExportLook kind 2 of the RAW
// development object. Tests put their own exporter in its place (an empty
// function restores the object's).
using AcesExporter = std::function<corvel::RESULT(const ColorParam*, std::wstring, std::int32_t, boost::any)>;
void SetAcesExporterForTesting(AcesExporter exporter);

}  // namespace colour_setup
