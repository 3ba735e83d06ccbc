// Registries and tables are built on first use and then only read: threads
// that reach them at the same time, each with its own set objects, all see
// the same complete registries.
#include "RegistryRows.h"

#include "metadata/WriterTables.h"

#include <atomic>
#include <thread>

using namespace AcquisitionMetadataMappings;
using namespace regtest;

namespace {

TEST(RegistriesThreaded, FirstUseAndWalksFromManyThreads) {
  constexpr int kThreads = 8;
  std::atomic<int> ready{0};
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      ready.fetch_add(1);
      while (ready.load() < kThreads) {
      }
      for (int round = 0; round < 5; ++round) {
        const auto camera = populated(cameraUnitMappingList(), &cameraUnitMappingTable(), kCameraUnitRows);
        const auto lens = populated(lensUnitMappingList(), &lensUnitMappingTable(), kLensUnitRows);
        const auto process = populated(cameraProcessMappingList(), &cameraProcessMappingTable(), kCameraProcessRows);
        process->setUDAMSetIdentifier(cameraSpecificSetIdentifiers[0]);
        const auto groups = BuildAcquisitionRecordGroups(lens, camera, {process}, writerLocale());
        if (groups.size() != 3 || groups[0].items != writtenItems(kLensUnitRows) ||
            groups[1].items != writtenItems(kCameraUnitRows) || groups[2].items != writtenItems(kCameraProcessRows) ||
            vespFormatMap().at(1112).bitDepth != 12 || udamGpsMappingTable().size() != 23) {
          mismatches.fetch_add(1);
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
