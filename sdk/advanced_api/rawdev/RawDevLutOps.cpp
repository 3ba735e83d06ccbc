// The LUT, curve and white-balance operations of the RAW development object:
// each hands its arguments to the LUT manager or the white-balance functions.
#include "rawdev/RawDevObject.h"

#include "rawdev/LutManager.h"
#include "rawdev/WhiteBalance.h"

// The strings are taken by value so that they can be moved into the manager. The manager is
// reached through a static call and not through a member, so the loaded LUT is not kept in this
// object. The manager's result is returned as it is.
corvel::RESULT CRawDevelopment::Load3DLut(std::wstring path, std::wstring name, std::int32_t* profile) {
  return CLutManager::GetInstance()->load3DLut(std::move(path), std::move(name), profile);
}

corvel::RESULT CRawDevelopment::Load1DLut(std::wstring path) {
  return CLutManager::GetInstance()->load1DLut(std::move(path));
}

corvel::RESULT CRawDevelopment::Load3x3Matrix(std::wstring path) {
  return CLutManager::GetInstance()->load3x3Matrix(std::move(path));
}

// Fails without touching the manager.
corvel::RESULT CRawDevelopment::Reserved() { return corvel::rc::FAIL; }

// Acts on the manager, not on this object, so whatever else uses that manager sees the reset too.
corvel::RESULT CRawDevelopment::ResetLut() {
  CLutManager::GetInstance()->resetDefault();
  return corvel::rc::OK;
}

// The OK is fixed and says only that the call was made.
corvel::RESULT CRawDevelopment::Add1DLut(std::wstring name, std::int32_t typeCode, const float* data,
                                         std::int64_t count, float minimum, float maximum) {
  CLutManager::GetInstance()->add1DLut(std::move(name), typeCode, data, count, minimum, maximum);
  return corvel::rc::OK;
}

corvel::RESULT CRawDevelopment::AddUserGamma(std::wstring name, const CUserGamma::UserGammaConf& conf,
                                             const CUserGamma::UserGammaData& data) {
  CLutManager::GetInstance()->addUserGamma(std::move(name), conf, data);
  return corvel::rc::OK;
}

corvel::RESULT CRawDevelopment::RemoveLut(std::wstring name) {
  CLutManager::GetInstance()->removeLut(std::move(name));
  return corvel::rc::OK;
}

corvel::RESULT CRawDevelopment::GetLutList(std::vector<std::wstring>* names) {
  CLutManager::GetInstance()->getLutList(names);
  return corvel::rc::OK;
}

// The type comes back through the pointer; the result code carries no information about the name.
corvel::RESULT CRawDevelopment::GetLutType(std::wstring name, std::int32_t* type) {
  CLutManager::GetInstance()->getLutType(std::move(name), type);
  return corvel::rc::OK;
}

// Both gains come from one calculation, and either pointer may be null when the caller wants only
// the other gain.
corvel::RESULT CRawDevelopment::GetWhiteBalanceGain(std::int32_t camType, std::int32_t kelvin1, std::int32_t tint1,
                                                    std::int32_t kelvin2, std::int32_t tint2, float* red,
                                                    float* blue) {
  const WhiteBalanceCoef gain = CalcWhiteBalanceGain(camType, kelvin1, tint1, kelvin2, tint2);
  if (red != nullptr) *red = gain.red;
  if (blue != nullptr) *blue = gain.blue;
  return corvel::rc::OK;
}

// The first and sixth arguments are ignored. The rest are reordered, because the free function
// wants the setting to convert first, then the from pair, then the to pair: from 5600/0, setting
// 3200/5 and to 4300/0 become (3200, 5, 5600, 0, 4300, 0).
corvel::RESULT CRawDevelopment::ConvertWhiteBalance(std::int32_t, std::int32_t fromKelvin, std::int32_t fromTint,
                                                    std::int32_t kelvin, std::int32_t tint, std::int32_t,
                                                    std::int32_t toKelvin, std::int32_t toTint,
                                                    std::int32_t* outKelvin, std::int32_t* outTint) {
  // The leading :: is required, since the plain name would find this member function and not the
  // free one.
  const WhiteBalanceSetting s = ::ConvertWhiteBalance(kelvin, tint, fromKelvin, fromTint, toKelvin, toTint);
  if (outKelvin != nullptr) *outKelvin = s.kelvin;
  if (outTint != nullptr) *outTint = s.tint;
  return corvel::rc::OK;
}
