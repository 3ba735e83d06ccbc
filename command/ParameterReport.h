// The parameter report `printparam` asks for: every value the export is about
// to hand to the engine, printed before the transcode starts.
#pragma once

#include <fendrel/TranscodeParam.h>

#include <cstdint>
#include <iosfwd>
#include <string_view>

// The report's tables of names, from an integer code to a text. A code a
// table does not list has no name (an empty text).
enum class ReportNames {
  SourceCodec,
  FormatId,
  VespProfile,
  HelvoClass,
  ColorSpace,
  Gamma,
  Range,
  InverseOotf,
  CameraType,
  Quality,
  Flip,
  Scaling,
  Desqueeze,
  Aspect,
  MarkerIntensity,
  MarkerMask,
};

std::string_view ReportName(ReportNames table, std::int32_t code);

// Prints the report for the clip's video-format code, the job record, the
// resolved output size and the bit depth, line by line, on out (standard
// output in the program). Labels are padded to 20 characters before "= ".
void PrintParameters(std::ostream& out, std::int32_t sourceCodec, const corvel::TRANSCODE_PARAM& job,
                     std::int32_t width, std::int32_t height, std::int32_t bitDepth);
// The same on standard output.
void PrintParameters(std::int32_t sourceCodec, const corvel::TRANSCODE_PARAM& job, std::int32_t width,
                     std::int32_t height, std::int32_t bitDepth);
