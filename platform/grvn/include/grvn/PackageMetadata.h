// The package metadata of a content package's system item (SMPTE ST 385
// package metadata set): items of an 8-bit tag, a 16-bit big-endian length
// and the value. Tag 0x83 carries the package UMID (32 bytes basic, 64
// extended), tag 0x88 the package's KLV metadata; other tags are kept as
// they are. createGRVNPackageMetadata (grvn/Driver.h) makes the first two.
//
// The kit's KLV metadata is one or more KLV packets (4-byte BER lengths)
// carrying a text: under 06 0E 2B 34 01 01 01 0C 0E 47 52 56 4E 05 01 00 as
// 8-bit text, under ... 05 02 00 as UTF-16BE text. Other packets are passed
// over when read.
#pragma once

#include "grvn/Driver.h"
#include "grvn/HeaderMetadataTypes.h"
#include "grvn/KLV.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace grvn {
inline constexpr KLVKey kPackageText8Key =
    makeKey(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x0C, 0x0E, 0x47, 0x52, 0x56, 0x4E, 0x05, 0x01, 0x00);
inline constexpr KLVKey kPackageTextWideKey =
    makeKey(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x0C, 0x0E, 0x47, 0x52, 0x56, 0x4E, 0x05, 0x02, 0x00);
}  // namespace grvn

// The KLV metadata bytes of a text: 8-bit text (the bytes as they are) or
// wide text (UTF-16BE, characters above U+FFFF as surrogate pairs, code
// points no UTF-16 can carry as U+FFFD). An empty text gives no bytes.
std::vector<std::uint8_t> createGRVNPackageKLVMetadata(const std::string& text);
std::vector<std::uint8_t> createGRVNPackageKLVMetadata(const std::wstring& text);

// The items of a package metadata set's value. An item that runs past the
// value throws util::assertion_failure "complete package metadata item".
GRVNPackageMetadata parseGRVNPackageMetadataSet(const std::uint8_t* data, std::size_t length);

// The package UMID (tag 0x83) and KLV metadata (tag 0x88) of the items;
// either stays empty when its item is missing. A UMID of other than 32 or 64
// bytes throws "valid package UMID". The other items are appended to
// `others` when it is given.
void parseGRVNPackageMetadata(const GRVNPackageMetadata& items, UMID& umid, std::vector<std::uint8_t>& klv,
                              GRVNPackageMetadata* others = nullptr);

// The text the KLV metadata carries (the texts of several packets one after
// the other). Malformed packets throw "valid package KLV metadata"; invalid
// UTF-16 becomes U+FFFD.
std::wstring parseGRVNPackageKLVMetadata(const std::vector<std::uint8_t>& klv);
