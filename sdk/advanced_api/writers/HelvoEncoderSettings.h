// What the recording-codec writers give their encoder: the 120-byte settings
// record and the 40-character source package name of the file.
#pragma once

#include "writers/HelvoFormatTables.h"

#include <array>
#include <cstdint>
#include <string>

// The settings record for the encoder's initialise: the fixed words, the
// colour profile, and synchronous (byte 44 = 0, 66 = 0, 68 = 2) or threaded
// mode (44 = 1, 66 = 1, 68 = the parallel count).
std::array<std::uint8_t, 120> helvoEncoderSettings(const HelvoEncoderProfile& profile, bool threaded,
                                                   std::uint32_t parallelCount);

// The clip's source package name's first seven characters when its eighth
// is '/', else seven spaces; '/'; the clip file name before its last '.';
// cut or padded with NUL characters to 40.
std::wstring helvoSourcePackageName(const std::wstring& clipSourcePackageName, const std::wstring& clipFileName);
