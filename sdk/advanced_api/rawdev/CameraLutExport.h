// Camera gamma files: what the three camera exporters share (the sample
// ladder, 21-bit samples, the folder mapping onto a card or a copy of one,
// dates, curve computation) and the K90/K70/TOLBRA gamma table (.gmd) with
// its "00_00.gmg" slot file.
//
// Files are never replaced: a gamma file is written whole to a temporary
// name and moved into place only while its name is free; a slot file is
// rewritten through a temporary file after each gamma, so its slots always
// match the gamma files present. Nothing is written for an entry until all
// its checks have passed.
#pragma once

#include <fendrel/ResultCodes.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CRawDevelopment;

namespace camera_export {

// ---- sample ladder: 128 input positions on a signed code scale
constexpr std::size_t kLadderPoints = 128;
// Step exponents: x(i + 1) = x(i) + 2^e(i), x(0) = -65536.
const std::array<std::uint8_t, kLadderPoints - 1>& LadderExponents();
const std::array<std::int32_t, kLadderPoints>& LadderPositions();

// Sample scales: a single (master) curve, or one of three colour curves.
constexpr double kSingleScale = 112128.0;
constexpr double kColourScale = 130944.0;
constexpr std::int32_t kSampleLimit = 1048575;

// trunc(u x scale + 0.5) limited to +-kSampleLimit, as a 21-bit two's
// complement word (upper 11 bits 0).
std::uint32_t PackSample(double u, double scale);
std::uint32_t PackLimited(std::int64_t sample);

// Legal-range curve values to the full code scale.
double FromLegal(double u);
// Legal-range curves: "Q-Log2", "DozoDor", "Q-Log3" and LUTs whose type
// code (the registry's range attribute) is 1.
bool IsLegalCurve(const std::wstring& name, std::int32_t typeCode);

// f = 4960 div trunc(0.9 / (high - low) x 65535): LUT entries per code step
// of the ladder. 0 when the range is too narrow (or not a range) to sample.
std::int32_t StepDivisor(float low, float high);

// ---- bytes
void PutBE16(std::string& bytes, std::size_t at, std::uint16_t value);
void PutBE32(std::string& bytes, std::size_t at, std::uint32_t value);
void PutText(std::string& bytes, std::size_t at, std::string_view text);
std::uint16_t GetBE16(std::string_view bytes, std::size_t at);
// UTF-8 text cut to at most maxBytes without splitting a character.
std::string CutText(std::string_view text, std::size_t maxBytes);
// Text filled with spaces to 64 bytes (unchanged when longer).
std::string PadHeader(std::string text);

// ---- dates, read once per export
struct FileDate {
  std::int32_t year = 0;
  std::int32_t month = 0;    // 1-12
  std::int32_t day = 0;
  std::int32_t weekday = 0;  // 0 = Sunday
  std::int32_t hour = 0;
  std::int32_t minute = 0;
  std::int32_t second = 0;
};
FileDate Now();
// Tests fix the clock; nullopt returns to the local time.
void SetNowForTesting(std::optional<FileDate> date);
// Year (2 bytes, most significant first), month, day, weekday, hour, minute,
// second: 8 bytes at `at`.
void PutDate(std::string& bytes, std::size_t at, const FileDate& date);

// ---- where the files go
struct Target {
  std::filesystem::path folder;  // the model folder
  std::string fileName;          // the given path's last element
};
// The model folder for a target path: when the path holds the top folder
// text ("VKTAVRIN", "PRIVATE/TAVRIN"; any case) it is cut at its last
// occurrence and the top and model folders follow; otherwise they go between
// the path's folder and its file name, or below the whole path
// (belowWholePath). Existing folders are taken whatever the case of their
// names.
Target MapPath(const std::wstring& path, std::string_view topFolder, std::string_view modelFolder,
               bool belowWholePath);
// The entry of folder called name, ignoring case; empty when there is none.
std::filesystem::path FindEntry(const std::filesystem::path& folder, std::string_view name);
// Creates the folder with its missing parents. method names the caller in
// the log lines. False with the error text.
bool EnsureFolder(const std::filesystem::path& folder, const char* method, std::string& error);
// Up to count bytes from the start of a file; false when it cannot be read.
bool ReadPrefix(const std::filesystem::path& file, std::size_t count, std::string& out);

// Result of writing one gamma file.
enum class Publish {
  Written,
  Exists,       // the gamma file's name was taken: nothing written
  GammaFailed,  // the gamma file could not be written: nothing written
  GroupFailed,  // the group record could not be written: the gamma file is removed again
};
// Writes a new gamma file (never replacing one), then, when groupFile is
// not empty, the group record (replacing it). A failed group write removes
// the new gamma file again.
Publish WriteGammaAndGroup(const std::filesystem::path& gammaFile, const std::string& gammaBytes,
                           const std::filesystem::path& groupFile, const std::string& groupBytes);

// ---- curves
struct LutInfo {
  bool is3D = false;
  float low = 0.0f;
  float high = 0.0f;
  std::int32_t typeCode = 0;
};
// The registered LUT of that name ("DEFAULT" when it is missing) and its range.
LutInfo LookUpLut(const std::wstring& name);
// Four planes of 65536 floats (master, red, green, blue): the named LUT
// under the edit curve (null: the identity), or "_THROUGH_".
std::vector<float> CurvePlanes(CRawDevelopment& development, const std::wstring& name, const float* edit);
// The identity edit curve: four rows of 256, value i at index i.
const float* IdentityEdit();

// ---- .gmd gamma table
constexpr std::size_t kGmdHeadSize = 132;
constexpr std::size_t kGmdTableSize = 512;
constexpr std::size_t kGmgSize = 72;
constexpr std::size_t kGmgFlags = 64;
constexpr std::size_t kSlots = 5;

// The 128 samples of one curve: black clip writes 0 below the ladder's
// range; the last position extends the slope of the two before it.
std::array<std::uint32_t, kLadderPoints> GmdSamples(const float* curve, float low, float high, std::int32_t step,
                                                     bool legal, bool single, bool blackClip);
// The whole file: header (64 bytes), ladder, then one table per curve.
std::string GmdFile(const std::string& header64, const std::vector<const float*>& curves, float low, float high,
                    std::int32_t step, bool legal, bool single, bool blackClip);

}  // namespace camera_export
