/*
 * Reads and writes whole files, counts open descriptors and assembles KLV files in memory for the
 * tests. Packet codes a length field and hands over to RawPacket, which appends key, length and
 * value without comparing them. The append calls return the object so that they chain, and the
 * bytes stay in memory until a caller passes them to WriteBytes.
 */
#include "MxfTestSupport.h"

#include <fstream>

namespace fs = std::filesystem;

namespace mxf_test {

Bytes ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& p, const Bytes& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

int CountOpenFds() {
  int n = 0;
  // The iterator's own descriptor is counted too, so compare two counts rather than reading one
  // alone.
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++n;
  }
  return n;
}

std::shared_ptr<UserDefinedAcquisitionMetadata> MakeUserSet(const std::map<std::uint16_t, Bytes>& properties) {
  return UserSet(LensAttributeId(), properties);
}

KlvFile& KlvFile::Packet(const KLVKey& key, const Bytes& value, int berSize) {
  // With berSize 4, a value of 1000 bytes gets the field 83 00 03 E8.
  Bytes field{static_cast<std::uint8_t>(0x80 | (berSize - 1))};
  for (int i = berSize - 2; i >= 0; --i) field.push_back(static_cast<std::uint8_t>(value.size() >> (8 * i)));
  return RawPacket(key, field, value);
}

KlvFile& KlvFile::RawPacket(const KLVKey& key, const Bytes& lengthField, const Bytes& value) {
  bytes_.insert(bytes_.end(), key.bytes.begin(), key.bytes.end());
  bytes_.insert(bytes_.end(), lengthField.begin(), lengthField.end());
  bytes_.insert(bytes_.end(), value.begin(), value.end());
  return *this;
}

KlvFile& KlvFile::Raw(const Bytes& bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

}  // namespace mxf_test
