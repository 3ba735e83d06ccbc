/*
 * Stands in for the engine's RAW development object, answering from public fields that a test
 * fills beforehand. The three LUT loaders go through Register, which logs the attempt, applies
 * scripted refusals and records what was accepted. GetLutType and ConvertWhiteBalance also log
 * before answering. The device, CDL, curve and look-export methods just return a fixed failure and
 * leave nothing in the log.
 */
#include "FakeRawDevelopment.h"

namespace fakes {

FakeRawDevelopment::FakeRawDevelopment() = default;
FakeRawDevelopment::~FakeRawDevelopment() = default;

RESULT FakeRawDevelopment::QueryInterface(std::int32_t, void** out) {
  // A null out pointer gets its own error code; otherwise *out is left unwritten, so callers must
  // check the result.
  return out == nullptr ? rc::INVALID_ARG : rc::NO_INTERFACE;
}
RESULT FakeRawDevelopment::GetDeviceList(const std::int32_t*, std::vector<std::uint64_t>*) { return rc::FAIL; }
RESULT FakeRawDevelopment::GetDevice(std::uint64_t*) { return rc::FAIL; }
RESULT FakeRawDevelopment::SetDevice(const std::uint64_t*) { return rc::FAIL; }
RESULT FakeRawDevelopment::GetDeviceName(const std::uint64_t*, std::wstring*) { return rc::FAIL; }

// Refusal matches only the part after the last '/', or the whole path if there is none. With
// "a.cube" in refuseNames, loading "luts/a.cube" is logged and fails, and registrations stays as
// it was.
RESULT FakeRawDevelopment::Register(const char* kind, const std::wstring& path, const std::wstring& group) {
  const std::size_t slash = path.find_last_of(L'/');
  const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  // Logged before the refusal check, so refused attempts show up too.
  log.Add(std::string("Load") + kind + "(" + Narrow(path) + "," + Narrow(group) + ")");
  if (refuseNames.count(name) != 0) return rc::FAIL;
  // Keeps the full path, and loading the same file twice adds two entries.
  registrations.push_back({kind, path, group});
  return rc::OK;
}

RESULT FakeRawDevelopment::Load3DLut(std::wstring path, std::wstring name, std::int32_t* profile) {
  const RESULT r = Register("3D", path, name);
  // On refusal *profile is not touched, and a null profile is accepted.
  if (r == rc::OK && profile != nullptr) {
    const std::size_t slash = path.find_last_of(L'/');
    // find() is used because operator[] would add an entry to the test's script for each unknown
    // name.
    const auto it = profileIds.find(slash == std::wstring::npos ? path : path.substr(slash + 1));
    *profile = it == profileIds.end() ? 0 : it->second;
  }
  return r;
}
// The empty group still prints its comma, as in "Load1D(x.cube,)".
RESULT FakeRawDevelopment::Load1DLut(std::wstring path) { return Register("1D", path, L""); }
RESULT FakeRawDevelopment::Load3x3Matrix(std::wstring path) { return Register("3x3", path, L""); }
// Succeeds without clearing registrations, so loads made before a reset remain visible to the
// test.
RESULT FakeRawDevelopment::ResetLut() { return rc::OK; }
RESULT FakeRawDevelopment::ReadAscCdl(const wchar_t*, corvel::ColorCorrection*, void*) { return rc::FAIL; }
RESULT FakeRawDevelopment::WriteAscCdl(const wchar_t*, const corvel::ColorCorrection*, void*) { return rc::FAIL; }
RESULT FakeRawDevelopment::GetLutCurve(std::wstring, const float*, std::int32_t*, std::int32_t*, bool*) {
  return rc::FAIL;
}
RESULT FakeRawDevelopment::Add1DLut(std::wstring, std::int32_t, const float*, std::int64_t, float, float) {
  return rc::FAIL;
}
RESULT FakeRawDevelopment::AddUserGamma(std::wstring, const ::CUserGamma::UserGammaConf&,
                                        const ::CUserGamma::UserGammaData&) {
  return rc::FAIL;
}
RESULT FakeRawDevelopment::RemoveLut(std::wstring) { return rc::FAIL; }
RESULT FakeRawDevelopment::GetLutList(std::vector<std::wstring>*) { return rc::FAIL; }

RESULT FakeRawDevelopment::GetLutType(std::wstring name, std::int32_t* type) {
  log.Add("GetLutType(" + Narrow(name) + ")");
  // The name is looked up as given, with no path part stripped, unlike in Register.
  const auto it = lutTypes.find(name);
  if (it == lutTypes.end() || type == nullptr) return rc::FAIL;
  *type = it->second;
  return rc::OK;
}

RESULT FakeRawDevelopment::ExportLook(const ColorParam*, std::wstring, std::int32_t, boost::any) { return rc::FAIL; }
RESULT FakeRawDevelopment::GetWhiteBalanceGain(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                               float*, float*) {
  return rc::FAIL;
}

RESULT FakeRawDevelopment::ConvertWhiteBalance(std::int32_t fromType, std::int32_t fromKelvin, std::int32_t fromTint,
                                               std::int32_t kelvin, std::int32_t tint, std::int32_t toType,
                                               std::int32_t toKelvin, std::int32_t toTint, std::int32_t* outKelvin,
                                               std::int32_t* outTint) {
  log.Add("ConvertWhiteBalance");
  convertCalls.push_back({fromType, fromKelvin, fromTint, kelvin, tint, toType, toKelvin, toTint});
  // The answer doesn't depend on the inputs, and either output may be null when the caller needs
  // just one.
  if (outKelvin != nullptr) *outKelvin = convertedKelvin;
  if (outTint != nullptr) *outTint = convertedTint;
  return rc::OK;
}

}  // namespace fakes
