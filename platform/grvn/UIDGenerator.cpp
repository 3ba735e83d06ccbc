/*
 * Fills instance UIDs from an injected byte source, XORs each byte with a base UID and stamps the
 * version and variant bits of a random UUID; the system source is a Mersenne Twister seeded from
 * std::random_device.
 */
#include "grvn/UIDGenerator.h"

#include "grvn/ValueTypes.h"

#include <random>
#include <utility>

GRVNRandomUIDGeneratorBase::GRVNRandomUIDGeneratorBase(const InstanceUID& base, std::function<std::uint8_t()> drawByte)
    : base_(base), drawByte_(std::move(drawByte)) {
  if (!drawByte_) throw util::assertion_failure("UID byte source");
}

void GRVNRandomUIDGeneratorBase::generate(InstanceUID& uid) {
  std::uint8_t drawn = drawByte_();
  for (std::size_t i = 0; i < uid.size(); ++i) {
    uid[i] = static_cast<std::uint8_t>(drawn ^ base_[i]);
    drawn = drawByte_();
  }
  // Byte 6 keeps its low four bits and byte 8 its low six: 0xAB becomes 0x4B, and 0xFF becomes
  // 0xBF.
  uid[6] = static_cast<std::uint8_t>((uid[6] & 0x0F) | 0x40);
  uid[8] = static_cast<std::uint8_t>((uid[8] & 0x3F) | 0x80);
}

namespace {

class SystemRandomUIDGenerator final : public GRVNRandomUIDGeneratorBase {
 public:
  // The base constructor merely stores the lambda; engine_ is not constructed yet at that point.
  SystemRandomUIDGenerator()
      : GRVNRandomUIDGeneratorBase(InstanceUID{}, [this] { return static_cast<std::uint8_t>(bytes_(engine_)); }) {
    std::random_device device;
    std::seed_seq seeds{device(), device(), device(), device(), device(), device(), device(), device()};
    engine_.seed(seeds);
  }
  // The byte source captures this, so a copy would go on drawing from the original's engine.
  SystemRandomUIDGenerator(const SystemRandomUIDGenerator&) = delete;
  SystemRandomUIDGenerator& operator=(const SystemRandomUIDGenerator&) = delete;

 private:
  std::mt19937 engine_;
  std::uniform_int_distribution<unsigned> bytes_{0, 255};
};

}  // namespace

std::shared_ptr<MXFUIDGenerator> createGRVNRandomUIDGenerator() {
  return std::make_shared<SystemRandomUIDGenerator>();
}
