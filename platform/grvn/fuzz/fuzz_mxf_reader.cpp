// libFuzzer harness of the kit's KLV, local-set and reader code: the input is
// parsed as a whole file by the random and partial readers, and its bytes are
// also fed straight to the pack, primer, local-set and index parsers.
#include "grvn/HeaderMetadata.h"
#include "grvn/Index.h"
#include "grvn/KLV.h"
#include "grvn/LocalSet.h"
#include "grvn/MasterMetadata.h"
#include "grvn/PartialReader.h"
#include "grvn/Partition.h"
#include "grvn/Primer.h"
#include "grvn/RandomReader.h"
#include "grvn/RIP.h"
#include "grvn/ValueTypes.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

namespace {

struct Sink : GRVNDefaultHandler {
  std::size_t bytes = 0;
  std::shared_ptr<MetadataRoot> root;
  void model(const std::shared_ptr<MetadataRoot>& r) override { root = r; }
  bool filter(const KLVKey&) override { return true; }
  void element(const KLVKey&, const std::uint8_t*, std::size_t n) override { bytes += n; }
  void dataElement(const std::uint8_t*, std::size_t n) override { bytes += n; }
  void systemElement(const KLVKey&, const std::uint8_t*, std::size_t n) override { bytes += n; }
};

template <class F>
void guarded(F f) {
  try {
    f();
  } catch (const std::exception&) {
    // Clean failures are what hostile input should produce.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace grvn;
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  guarded([&] { parsePartitionPack(data, size); });
  guarded([&] { parsePrimerPack(data, size); });
  guarded([&] { parseLocalSet(KLVKey{}, data, size, nullptr); });
  guarded([&] { parseIndexTableSegment(data, size); });
  guarded([&] { parseRandomIndexPack(data, size); });
  guarded([&] {
    // The input as a run of header metadata packets.
    HeaderMetadataBuilder builder;
    std::size_t pos = 0;
    while (pos < size) {
      const KLVPacketHeader h = parseKLVHeader(data + pos, size - pos, pos);
      if (h.end() > size) break;
      builder.addPacket(h.key, data + h.valueOffset(), static_cast<std::size_t>(h.length));
      pos = static_cast<std::size_t>(h.end());
    }
    createGRVNMasterMetadata(builder.finish());
  });
  guarded([&] {
    auto reader = createGRVNRandomReader(std::make_shared<std::istringstream>(bytes), 1);
    auto sink = std::make_shared<Sink>();
    reader->setMetadataHandler(sink);
    reader->setIndexHandler(sink);
    reader->setEssenceHandler(sink);
    reader->setSDTICPSystemHandler(sink);
    guarded([&] {
      reader->readMetadata(-1);
      createGRVNMasterMetadata(std::dynamic_pointer_cast<Preface>(sink->root));
    });
    reader->prepareEssence(0, 0);
    for (std::int64_t n = 0; n < 8; ++n) guarded([&] { reader->readEssence(0, n); });
  });
  guarded([&] {
    auto partial = createGRVNPartialReader(std::make_shared<std::istringstream>(bytes));
    auto sink = std::make_shared<Sink>();
    partial->setStructureHandler(sink);
    partial->setIndexHandler(sink);
    partial->partialRead();
    partial->readPartition(0, GRVNPartitionRecord{});
  });
  return 0;
}
