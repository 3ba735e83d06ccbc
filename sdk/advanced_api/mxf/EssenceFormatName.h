// The name of an MXF file's recording format, built from the MXF kit's
// summary of its picture essence, for example "DTQ50", "DV25DATA_411",
// "MPEG2HD50CBR_1920_1080_422P@HL", "MPEG4Vesp_SQ_1920_1080_422",
// "AVC100_1920_1080_H422IP@L41", "ProRes422_HQ_1920_1080", "K90RAWSQ_4096_2160"
// or "K70_V-QRL_ST_4K_4:3_2x".
//
// Building the name is also the engine's check of the essence: every
// combination the engine does not support throws util::assertion_failure
// with a fixed condition text. Nothing is logged here.
#pragma once

#include "grvn/MasterMetadata.h"
#include "grvn/ValueTypes.h"

#include <cstdint>
#include <memory>
#include <string>

// Fills `name` with the format name of the essence `metadata` describes and
// returns it. `noVariableIndex` tells that the file holds no variable-size
// index table segment (the AVC names then carry "CBG"). Throws
// util::assertion_failure for every unsupported essence (and "valid essence
// format" for an empty reference).
std::wstring& GetEssenceFormatName(std::wstring& name, const std::shared_ptr<GRVNMasterMetadata>& metadata,
                                   bool noVariableIndex);

// Frames per second rounded up to a whole number ((n + d - 1) / d); 0 when the
// edit rate is unknown (a denominator or rate of 0 or less).
std::int64_t GetIntegerFrameRate(const MXFRational& editRate);

// Bytes of one frame: bit rate / integer frame rate / 8. Throws
// util::assertion_failure "valid bit rate for picture size" for a bit rate of
// 0 and for an unknown edit rate.
std::uint32_t GetBytesPerFrame(std::uint32_t bitRate, const MXFRational& editRate);

// The AVC-Intra class (50, 100, 200) of a picture, or 0.
std::uint32_t GetAvcIntraClass(const MXFRational& editRate, std::uint32_t bitRate, const GRVNSize& displaySize,
                               bool progressive);

// Per-family builders; they append to `name`.
void MakeMpeg2HdFormatName(std::wstring& name, const GRVNMasterMetadata& metadata);
void MakeVespFormatName(std::wstring& name, const GRVNMasterMetadata& metadata);
void MakeRawFormatName(std::wstring& name, const GRVNMasterMetadata& metadata);
void MakeAvcFormatName(std::wstring& name, const GRVNMasterMetadata& metadata, bool noVariableIndex);
void MakeProResFormatName(std::wstring& name, const GRVNMasterMetadata& metadata);
void MakeCompressedRawFormatName(std::wstring& name, const GRVNMasterMetadata& metadata);
