/*
 * Forwards each call to a development library object, decoder or colour adjuster, held from
 * construction to destruction. Both wrappers follow one path: test that the object exists, call
 * the library, and pass the code through ReportFailure, which logs a non-zero code and hands it
 * back unchanged. Initialize may be called again at any time, since it drops the previous set-up
 * first. Nothing here takes a lock, so the caller must keep calls on one wrapper from overlapping.
 * The marker setters leave ReportFailure out and return the bare code.
 */
#include "rawdev/RawCtlDecoder.h"

#include "rawdev/RawSdk.h"

#include <fendrel/Log.h>

namespace {

// Must stay equal to the literal -99 in the header's Process and ProcessPlanes templates, which
// cannot see this constant; otherwise the same condition would give two codes.
constexpr std::int32_t kNoObject = -99;

}  // namespace

namespace rawctl {

// Accepts a null object, because the wrappers call it precisely when they have none. The error
// text then stays empty: a missing decoder in Initialize logs
// "<CRawCtlDecoder::Initialize><Failed. -99 >".
template <class Object>
std::int32_t ReportFailure(const Object* object, const char* operation, std::int32_t code) {
  // Success leaves before the library is asked for its text, so the normal path of a decoded frame
  // costs one comparison. Any other value, positive or negative, counts as a failure.
  if (code == 0) return 0;
  char text[256] = {};
  if (object != nullptr) object->getLastError(text, sizeof text);
  // Guarantees a terminated string for the %s below even if the library fills all 256 bytes.
  text[sizeof text - 1] = '\0';
  CRV_LOG1(1, "<%s><Failed. %d %s>", operation, code, text);
  return code;
}

// The template's body is in this source file, while the header's Process templates call it from
// wherever they are instantiated. These two explicit instantiations give those callers something
// to link to; a wrapper over a third library type needs its own.
template std::int32_t ReportFailure<tolvane_dev::TolvaneInternal>(const tolvane_dev::TolvaneInternal*, const char*,
                                                                  std::int32_t);
template std::int32_t ReportFailure<tolvane_dev::ColorAdjustment>(const tolvane_dev::ColorAdjustment*, const char*,
                                                                  std::int32_t);

void LogInvalidParameter(const char* operation) { CRV_LOG1(1, "<%s><Invalid parameter>", operation); }

}  // namespace rawctl

using rawctl::ReportFailure;

// ---------------------------------------------------------------- decoder

CRawCtlDecoder::CRawCtlDecoder()
    : decoder_(tolvane_dev::TolvaneInternal::create(), rawctl::DestroyDecoder()) {}

// The body runs before the member is destroyed, so the library is deinitialised while the object
// still exists; the shared pointer's deleter then destroys it.
CRawCtlDecoder::~CRawCtlDecoder() {
  if (decoder_ && decoder_->isInitialized()) decoder_->deinitialize();
}

// False for a missing object too; HasObject tells the two cases apart.
bool CRawCtlDecoder::IsInitialized() const { return decoder_ && decoder_->isInitialized(); }

std::int32_t CRawCtlDecoder::GetAttribute(const tolvane_dev::RawDevControlEx2* control,
                                          const tolvane_dev::RawDevControlResizer* resizer,
                                          const tolvane_dev::RawDevControlColorConv* colour,
                                          tolvane_dev::RawDevAttribute2* out) {
  constexpr const char* kOperation = "CRawCtlDecoder::GetAttribute";
  if (!decoder_) return ReportFailure(decoder_.get(), kOperation, kNoObject);
  return ReportFailure(decoder_.get(), kOperation, decoder_->getAttribute(control, resizer, colour, out));
}

// The existing set-up is dropped before the arguments are looked at, so a failed call does not
// bring the earlier one back. A null resizer does not stop the call and goes on to the library.
std::int32_t CRawCtlDecoder::Initialize(const tolvane_dev::RawDevControlEx2* control,
                                        const tolvane_dev::RawDevControlResizer* resizer,
                                        const tolvane_dev::RawDevControlColorConv* colour) {
  constexpr const char* kOperation = "CRawCtlDecoder::Initialize";
  if (!decoder_) return ReportFailure(decoder_.get(), kOperation, kNoObject);
  if (decoder_->isInitialized()) decoder_->deinitialize();
  // The 0 here is the same as for a successful set-up; a caller that needs to know which it got
  // asks IsInitialized.
  if (control == nullptr || colour == nullptr) return 0;
  return ReportFailure(decoder_.get(), kOperation, decoder_->initialize(control, resizer, colour));
}

// The object is tested before the arguments, so a null buffer on a wrapper without a decoder gives
// -99, not INVALID_ARG. Whether the decoder is initialised is not tested here; the library's own
// code is the answer.
std::int32_t CRawCtlDecoder::ProcessBuffers(const tolvane_dev::RawDevBuffer* in, const tolvane_dev::RawDevBuffer* out) {
  constexpr const char* kOperation = "CRawCtlDecoder::Process";
  if (!decoder_) return ReportFailure(decoder_.get(), kOperation, kNoObject);
  if (in == nullptr || out == nullptr) {
    rawctl::LogInvalidParameter(kOperation);
    return corvel::rc::INVALID_ARG;
  }
  return ReportFailure(decoder_.get(), kOperation, decoder_->process(in, out));
}

std::int32_t CRawCtlDecoder::SetOutputOrigin(tolvane_dev::ORIGIN origin) {
  constexpr const char* kOperation = "CRawCtlDecoder::SetOutputOrigin";
  if (!decoder_) return ReportFailure(decoder_.get(), kOperation, kNoObject);
  return ReportFailure(decoder_.get(), kOperation, decoder_->setOutputOrigin(origin));
}

// Hands new colour settings to the existing set-up without the deinitialise and initialise pair
// that Initialize goes through.
std::int32_t CRawCtlDecoder::SetParameter(const tolvane_dev::RawDevControlColorConv* colour) {
  constexpr const char* kOperation = "CRawCtlDecoder::SetParameter";
  if (!decoder_) return ReportFailure(decoder_.get(), kOperation, kNoObject);
  return ReportFailure(decoder_.get(), kOperation, decoder_->setParameter(colour));
}

std::int32_t CRawCtlDecoder::SetProcessMode(std::uint32_t mode) {
  constexpr const char* kOperation = "CRawCtlDecoder::SetProcessMode";
  if (!decoder_) return ReportFailure(decoder_.get(), kOperation, kNoObject);
  return ReportFailure(decoder_.get(), kOperation, decoder_->setProcessMode(mode));
}

std::int32_t CRawCtlDecoder::setSharpness(std::int32_t level) {
  constexpr const char* kOperation = "CRawCtlDecoder::setSharpness";
  if (!decoder_) return ReportFailure(decoder_.get(), kOperation, kNoObject);
  return ReportFailure(decoder_.get(), kOperation, decoder_->setSharpness(level));
}

std::int32_t CRawCtlDecoder::setWhiteBalance(std::int32_t kelvinFrom, std::int32_t kelvinTo, std::int32_t tintFrom0,
                                             std::int32_t tintFrom1, std::int32_t tintFrom2, std::int32_t tintTo0,
                                             std::int32_t tintTo1, std::int32_t tintTo2,
                                             tolvane_dev::WHITE_BALANCE_MODE mode, std::int32_t vpKelvin,
                                             float vpBlend) {
  constexpr const char* kOperation = "CRawCtlDecoder::setWhiteBalance";
  if (!decoder_) return ReportFailure(decoder_.get(), kOperation, kNoObject);
  return ReportFailure(decoder_.get(), kOperation,
                       decoder_->setWhiteBalance(kelvinFrom, kelvinTo, tintFrom0, tintFrom1, tintFrom2, tintTo0,
                                                 tintTo1, tintTo2, mode, vpKelvin, vpBlend));
}

// The helper takes the decoder by reference, so the test for a missing object has to come before
// the dereference. The helper's code is logged like one from the library.
std::int32_t CRawCtlDecoder::applyWhiteBalance(const ColorParam& colour, tolvane_dev::WHITE_BALANCE_MODE mode,
                                               bool whiteBalanceInMatrix) {
  constexpr const char* kOperation = "CRawCtlDecoder::setWhiteBalance";
  if (!decoder_) return ReportFailure(decoder_.get(), kOperation, kNoObject);
  return ReportFailure(decoder_.get(), kOperation,
                       ApplyDecoderWhiteBalance(*decoder_, colour, mode, whiteBalanceInMatrix));
}

// Without a decoder the output is left untouched, so the caller must check the returned code
// before reading it.
std::int32_t CRawCtlDecoder::isSharpnessSupported(bool* supported) {
  constexpr const char* kOperation = "CRawCtlDecoder::isSharpnessSupported";
  if (!decoder_) return ReportFailure(decoder_.get(), kOperation, kNoObject);
  return ReportFailure(decoder_.get(), kOperation, decoder_->isSharpnessSupported(supported));
}

std::int32_t CRawCtlDecoder::isVPModeSupported(bool* supported) {
  constexpr const char* kOperation = "CRawCtlDecoder::isVPModeSupported";
  if (!decoder_) return ReportFailure(decoder_.get(), kOperation, kNoObject);
  return ReportFailure(decoder_.get(), kOperation, decoder_->isVPmodeSupported(supported));
}

// A failure is visible only in the returned code, as it skips ReportFailure.
std::int32_t CRawCtlDecoder::setMarkerSetting(float level1, float level2) {
  if (!decoder_) return kNoObject;
  return decoder_->setMarkerSetting(level1, level2);
}

// Emptied first, so a missing decoder yields an empty string, and terminated last, whatever the
// library wrote. A size of 256 puts the final terminator at index 255; a size of 1 can only give
// an empty string.
void CRawCtlDecoder::LastError(char* text, std::uint32_t size) const {
  if (text == nullptr || size == 0) return;
  text[0] = '\0';
  if (decoder_) decoder_->getLastError(text, size);
  text[size - 1] = '\0';
}

// ---------------------------------------------------------------- adjuster

CRawCtlColAdj::CRawCtlColAdj()
    : adjuster_(tolvane_dev::ColorAdjustment::create(), rawctl::DestroyAdjuster()) {}

// Same order as for the decoder: deinitialise first, then the member's deleter destroys the
// adjuster.
CRawCtlColAdj::~CRawCtlColAdj() {
  if (adjuster_ && adjuster_->isInitialized()) adjuster_->deinitialize();
}

bool CRawCtlColAdj::IsInitialized() const { return adjuster_ && adjuster_->isInitialized(); }

std::int32_t CRawCtlColAdj::GetAttribute(const tolvane_dev::ColorAdjControl2* control,
                                         const tolvane_dev::RawDevControlResizer* resizer,
                                         const tolvane_dev::RawDevControlColorConv* colour,
                                         tolvane_dev::RawDevAttribute2* out) {
  constexpr const char* kOperation = "CRawCtlColAdj::GetAttribute";
  if (!adjuster_) return ReportFailure(adjuster_.get(), kOperation, kNoObject);
  return ReportFailure(adjuster_.get(), kOperation, adjuster_->getAttribute(control, resizer, colour, out));
}

// Works as the decoder's Initialize does: null control or colour only shuts the adjuster down, and
// a failure does not restore the earlier set-up.
std::int32_t CRawCtlColAdj::Initialize(const tolvane_dev::ColorAdjControl2* control,
                                       const tolvane_dev::RawDevControlResizer* resizer,
                                       const tolvane_dev::RawDevControlColorConv* colour) {
  constexpr const char* kOperation = "CRawCtlColAdj::Initialize";
  if (!adjuster_) return ReportFailure(adjuster_.get(), kOperation, kNoObject);
  if (adjuster_->isInitialized()) adjuster_->deinitialize();
  if (control == nullptr || colour == nullptr) return 0;
  return ReportFailure(adjuster_.get(), kOperation, adjuster_->initialize(control, resizer, colour));
}

std::int32_t CRawCtlColAdj::SetOutputOrigin(tolvane_dev::ORIGIN origin) {
  constexpr const char* kOperation = "CRawCtlColAdj::SetOutputOrigin";
  if (!adjuster_) return ReportFailure(adjuster_.get(), kOperation, kNoObject);
  return ReportFailure(adjuster_.get(), kOperation, adjuster_->setOutputOrigin(origin));
}

std::int32_t CRawCtlColAdj::SetParameter(const tolvane_dev::RawDevControlColorConv* colour) {
  constexpr const char* kOperation = "CRawCtlColAdj::SetParameter";
  if (!adjuster_) return ReportFailure(adjuster_.get(), kOperation, kNoObject);
  return ReportFailure(adjuster_.get(), kOperation, adjuster_->setParameter(colour));
}

// Returns -99 without an adjuster and writes nothing to the log in either case.
std::int32_t CRawCtlColAdj::setMarkerSetting(float level1, float level2) {
  if (!adjuster_) return kNoObject;
  return adjuster_->setMarkerSetting(level1, level2);
}
