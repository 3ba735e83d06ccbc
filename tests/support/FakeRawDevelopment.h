// A recording fake of the engine's RAW development object for the GUI
// suites: LUT types, white-balance conversions and LUT registrations answer
// from scripted values, and every call is logged.
#pragma once

#include "FakeEngine.h"

#include <fendrel/RawDevelopment.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fakes {

class FakeRawDevelopment : public corvel::IRawDevelopment {
 public:
  FakeRawDevelopment();
  ~FakeRawDevelopment() override;

  // GetLutType answers these types; other names are unknown.
  std::map<std::wstring, std::int32_t> lutTypes;
  // ConvertWhiteBalance stores these two values.
  std::int32_t convertedKelvin = 0;
  std::int32_t convertedTint = 0;
  // The nine inputs of each ConvertWhiteBalance call, in argument order.
  std::vector<std::vector<std::int32_t>> convertCalls;
  // Registrations: files whose name (last path part) is listed here are
  // refused; 3D LUTs answer the profile id scripted for their name (0
  // otherwise).
  std::set<std::wstring> refuseNames;
  std::map<std::wstring, std::int32_t> profileIds;
  struct Registration {
    std::string kind;  // "3D", "1D" or "3x3"
    std::wstring path;
    std::wstring group;
  };
  std::vector<Registration> registrations;
  CallLog log;

  RESULT QueryInterface(std::int32_t id, void** out) override;
  RESULT GetDeviceList(const std::int32_t* kind, std::vector<std::uint64_t>* list) override;
  RESULT GetDevice(std::uint64_t* device) override;
  RESULT SetDevice(const std::uint64_t* device) override;
  RESULT GetDeviceName(const std::uint64_t* device, std::wstring* name) override;
  RESULT Load3DLut(std::wstring path, std::wstring name, std::int32_t* profile) override;
  RESULT Load1DLut(std::wstring path) override;
  RESULT Load3x3Matrix(std::wstring path) override;
  RESULT Reserved() override { return rc::FAIL; }
  RESULT ResetLut() override;
  RESULT ReadAscCdl(const wchar_t* path, corvel::ColorCorrection* cdl, void* unused) override;
  RESULT WriteAscCdl(const wchar_t* path, const corvel::ColorCorrection* cdl, void* unused) override;
  RESULT GetLutCurve(std::wstring name, const float* edit, std::int32_t* baseDisplay, std::int32_t* editedDisplay,
                     bool* done) override;
  RESULT Add1DLut(std::wstring name, std::int32_t typeCode, const float* data, std::int64_t count, float minimum,
                  float maximum) override;
  RESULT AddUserGamma(std::wstring name, const ::CUserGamma::UserGammaConf& conf,
                      const ::CUserGamma::UserGammaData& data) override;
  RESULT RemoveLut(std::wstring name) override;
  RESULT GetLutList(std::vector<std::wstring>* names) override;
  RESULT GetLutType(std::wstring name, std::int32_t* type) override;
  RESULT ExportLook(const ColorParam* colour, std::wstring path, std::int32_t kind, boost::any option) override;
  RESULT GetWhiteBalanceGain(std::int32_t camType, std::int32_t kelvin1, std::int32_t tint1, std::int32_t kelvin2,
                             std::int32_t tint2, float* red, float* blue) override;
  RESULT ConvertWhiteBalance(std::int32_t fromType, std::int32_t fromKelvin, std::int32_t fromTint,
                             std::int32_t kelvin, std::int32_t tint, std::int32_t toType, std::int32_t toKelvin,
                             std::int32_t toTint, std::int32_t* outKelvin, std::int32_t* outTint) override;

 private:
  RESULT Register(const char* kind, const std::wstring& path, const std::wstring& group);
};

}  // namespace fakes
