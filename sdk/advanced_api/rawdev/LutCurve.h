// The user's edit curve applied to a registered 1D LUT: four 65536-entry
// planes (master, red, green, blue) for development and export, and the
// 4 x 256 display curves of the LUT settings widget.
//
// CLutCurveTables holds the lock and the work tables the computation runs
// under (average, deviation and output tables, allocated once). Until the
// RAW development object exists it is its own process-wide holder; that
// object then owns one and forwards its GetLutCurve here.
#pragma once

#include <fendrel/ResultCodes.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class CLutCurveTables {
 public:
  static constexpr int kPlane = 65536;
  static constexpr int kEditPoints = 256;

  CLutCurveTables();
  CLutCurveTables(const CLutCurveTables&) = delete;
  CLutCurveTables& operator=(const CLutCurveTables&) = delete;

  // The process-wide holder (until the RAW development object owns it).
  static CLutCurveTables& Instance();

  // Fills planes (4 x 65536 floats) from the named LUT ("DEFAULT" when the
  // name is not registered) and edit (4 x 256 floats, 0..255 scale). With
  // both display arrays given (4 x 256 each) also fills the base and edited
  // display curves. "_THROUGH_" and any LUT that is not a 65536-entry curve
  // take the identity as base.
  void GetLutCurve(const std::wstring& name, const float* edit, float* planes, std::int32_t* baseDisplay,
                   std::int32_t* editedDisplay);
  // The identity as base, the edit taken at full resolution.
  void GetThroughCurve(const float* edit, float* planes, std::int32_t* baseDisplay, std::int32_t* editedDisplay);

  // The widget's form: the planes go to the output table. Always 0; done is
  // set to true.
  corvel::RESULT GetLutCurveToOutput(const std::wstring& name, const float* edit, std::int32_t* baseDisplay,
                                     std::int32_t* editedDisplay, bool* done);
  // The planes of the last GetLutCurveToOutput (4 x 65536 floats); read
  // under the same lock by the owner only.
  const std::vector<float>& OutputTable() const { return output_; }

 private:
  void throughCurveLocked(const float* edit, float* planes, std::int32_t* baseDisplay, std::int32_t* editedDisplay);
  void lutCurveLocked(const std::wstring& name, const float* edit, float* planes, std::int32_t* baseDisplay,
                      std::int32_t* editedDisplay);

  std::mutex mutex_;
  std::vector<float> average_;    // 65536
  std::vector<float> deviation_;  // 4 x 65536
  std::vector<float> output_;     // 4 x 65536
};
