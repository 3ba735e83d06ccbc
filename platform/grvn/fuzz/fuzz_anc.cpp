// Fuzzes the acquisition-metadata parser and coder and the ANC packet forms.
#include "grvn/AcquisitionMetadataModel.h"
#include "grvn/AncPackets.h"
#include <cstddef>
#include <cstdint>
#include <stdexcept>
// Runs one of two paths, chosen by the low bit of the first input byte. When it is set, the rest
// is read as a packet array whose extracted payload is parsed and coded again. Otherwise the rest
// is parsed as coded sets, which are recoded and must survive packing, serialising and extraction.
// Only util::assertion_failure counts as a normal refusal.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool asAnc = data[0] & 1;
  try {
    if (asAnc) {
      std::size_t consumed = 0;
      auto packets = grvn::readAncPacketArray(data + 1, size - 1, &consumed);
      auto payload = grvn::extractAcquisitionPayload(packets);
      auto sets = createMXFAcquisitionMetadataModelParser()->parse(payload);
      std::vector<std::vector<std::uint8_t>> coded;
      std::vector<std::shared_ptr<MetadataRoot>> roots(sets.begin(), sets.end());
      createMXFAcquisitionMetadataModelCoder()->encodeSets(coded, roots);
    } else {
      auto sets = createMXFAcquisitionMetadataModelParser()->parse(data + 1, size - 1);
      std::vector<std::vector<std::uint8_t>> coded;
      std::vector<std::shared_ptr<MetadataRoot>> roots(sets.begin(), sets.end());
      createMXFAcquisitionMetadataModelCoder()->encodeSets(coded, roots);
      grvn::AncPacketList packets;
      grvn::packAcquisitionSets(packets, coded, 9, 1, 4, 4);
      std::vector<std::uint8_t> element;
      grvn::writeAncPacketArray(element, packets, true);
      auto back = grvn::readAncPacketArray(element.data(), element.size());
      auto payload = grvn::extractAcquisitionPayload(back);
      std::vector<std::uint8_t> all;
      for (auto& c : coded) all.insert(all.end(), c.begin(), c.end());
      // Padding cannot cause a mismatch: a 5-byte payload has data count 6, so bytes 4 to 8 are
      // taken of the 12 written.
      if (payload != all) __builtin_trap();
    }
  } catch (const util::assertion_failure&) {
  }
  return 0;
}
