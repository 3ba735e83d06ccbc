// The colour and LUT set-up of an export: the engine's colour record from
// the colour options, the clip's acquisition metadata and the LUT files found
// on disk and loaded into the RAW development service.
#pragma once

#include "OptionGroups.h"

#include <fendrel/ClipInfo.h>
#include <fendrel/ColorParam.h>
#include <fendrel/DisplayMetaList.h>
#include <fendrel/RawDevelopment.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// The folder beside the running program that holds its LUTs ("Data").
std::filesystem::path GetDataFolder();
// The user's LUT folder: documents folder + "Tavrin/Quillmar/Data/Lut".
std::filesystem::path GetUserLutFolder();

// Video-format code of the clip to the white balance without metadata.
std::int32_t DefaultKelvin(std::int32_t code);
// Video-format code to the white-balance camera type.
std::int32_t WhiteBalanceCameraType(std::int32_t code);
// The source colour code the bake, grading and input-transform tables use.
std::int32_t SourceMaterialCode(std::int32_t code, const std::wstring& gamma, const std::wstring& primaries,
                                std::int32_t material);

// The colour record with every text empty (the job's starting record).
ColorParam EmptyColorParam();

// Steps up to the checks: defaults, clip metadata, gains, white balance, LED
// wall, sharpness, input and output LUTs, HDR, CDL and the remaining fields.
// Prints "cannot load LUT" or "cannot read cdl file" and returns false on
// failure. The capture gamma and primaries read from the metadata are handed
// back for SourceMaterialCode.
struct ColourSource {
  std::wstring captureGamma;
  std::wstring capturePrimaries;
};
bool BuildColorParam(ColorParam& record, ColourSource& source, const ColorOptions& colour,
                     const HiddenColorOptions& hidden, std::int32_t sharpness, std::int32_t code,
                     const corvel::CLIP_INFO& info, corvel::IRawDevelopment& raw);

// Input colour, gamma, range and inverse OOTF of the source.
void SetInputTransform(std::int32_t sourceColour, std::int32_t invOotf, std::int32_t range,
                       ColorParam& record);

// Finds and loads a 3D LUT (look name, profile id, user LUT or path); out
// receives the name the engine keeps it under (the file's stem as the file
// system spells it). False when none loads as the LUT the engine applies.
bool ResolveLut(const std::wstring& name, std::wstring& out, corvel::IRawDevelopment& raw,
                std::int32_t outputGamut, const corvel::CLIP_INFO& info);
// Finds and loads a 1D LUT: name plus ".spi1d", ".lut" or ".txt" in the user
// LUT folder, else the text as typed (typed; name when empty) as a path; out
// as for ResolveLut.
bool FindLutFile(const std::wstring& name, std::wstring& out, corvel::IRawDevelopment& raw,
                 const std::wstring& typed = std::wstring());

// Value of the first row named exactly name; empty when none is.
std::wstring FindDisplayValue(const DisplayMetaList& rows, const std::wstring& name);
