/*
 * Supplies the metadata a new file starts with: dates, package UIDs, product identification and
 * per-channel audio values. The default constructor takes one clock reading for both dates and
 * builds two separate package UIDs with makeBasicUMID. The getters work from the stored fields, so
 * their answers follow whatever a constructor has put there.
 */
#include "grvn/DriverMetadata.h"

#include "grvn/UIDGenerator.h"

#include <cmath>
#include <ctime>

namespace {

MXFTimestamp nowUtc() {
  MXFTimestamp t;
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  // If the conversion fails, t stays as MXFTimestamp's default. tm_year counts from 1900 and
  // tm_mon from 0, so 124 and 0 become 2024 and 1.
  if (gmtime_r(&now, &utc) != nullptr) {
    t.year = static_cast<std::uint16_t>(utc.tm_year + 1900);
    t.month = static_cast<std::uint8_t>(utc.tm_mon + 1);
    t.day = static_cast<std::uint8_t>(utc.tm_mday);
    t.hour = static_cast<std::uint8_t>(utc.tm_hour);
    t.minute = static_cast<std::uint8_t>(utc.tm_min);
    t.second = static_cast<std::uint8_t>(utc.tm_sec);
  }
  return t;
}

}  // namespace

namespace grvn {

UMID makeBasicUMID(std::uint8_t materialType, const InstanceUID& materialNumber) {
  UMID umid;
  umid.kind = 0;
  umid.bytes = {0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x01, 0x01, materialType, 0x20, 0x13, 0x00, 0x00, 0x00};
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 false positive: -Warray-bounds (and -Wstringop-overread) on a vector insert of a fixed-size array.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overread"
#endif
  // Sixteen fixed bytes plus the 16-byte number give the 32 bytes of a kind 0 UMID.
  umid.bytes.insert(umid.bytes.end(), materialNumber.begin(), materialNumber.end());
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  return umid;
}

}  // namespace grvn

GRVNDefaultMetadata::GRVNDefaultMetadata() {
  creationDate_ = lastModifiedDate_ = nowUtc();
  auto uids = createGRVNRandomUIDGenerator();
  materialPackageUID_ = grvn::makeBasicUMID(0x0F, uids->next());
  filePackageUID_ = grvn::makeBasicUMID(0x0F, uids->next());
  product_.companyName = L"Quillmar";
  product_.productName = L"GRVN";
  product_.productVersion = {1, 0, 0, 0, 1};
  product_.versionString = L"1.0";
  product_.productUID = {0x5E, 0x7A, 0x31, 0x0C, 0x9B, 0x44, 0x4D, 0x2F, 0x8A, 0x13, 0x62, 0xD0, 0x4C, 0x88, 0x1E, 0x57};
  product_.toolkitVersion = {1, 0, 0, 0, 1};
  product_.platform = L"Linux";
}

MXFRational GRVNDefaultMetadata::getAudioSamplingRate(std::uint32_t channel) const {
  if (channel >= samplingRates_.size()) throw util::assertion_failure("valid channel");
  return samplingRates_[channel];
}

AES3ChannelStatusData GRVNDefaultMetadata::getFixedChannelStatusData(std::uint32_t channel) const {
  if (channel >= samplingRates_.size()) throw util::assertion_failure("valid channel");
  // The rate list alone decides which channels exist. The status list may be shorter, and channels
  // beyond it get a block that is zero but for byte 0.
  if (channel < channelStatus_.size()) return channelStatus_[channel];
  AES3ChannelStatusData status{};
  status[0] = 0x85;
  return status;
}

std::uint16_t GRVNDefaultMetadata::getRoundedTimecodeBase() const {
  if (editRate_.denominator <= 0 || editRate_.numerator <= 0) return 0;
  const double fps = static_cast<double>(editRate_.numerator) / editRate_.denominator;
  // 30000/1001 is about 29.97 and gives 30. The cap comes before the cast because a larger value
  // would not fit 16 bits.
  return fps >= 65535 ? 65535 : static_cast<std::uint16_t>(std::lround(fps));
}
