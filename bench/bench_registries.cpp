// Writing the AcquisitionRecord groups of a fully populated clip (lens unit,
// camera unit, camera-specific and camera posture sets): items per second.
// Also item lookup by name in a lookup registry.
#include "metadata/AcquisitionRecord.h"

#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

namespace {

using namespace AcquisitionMetadataMappings;

// Pairs texts with mappings by position: texts[i] goes through the setter of list[i]. A null text
// leaves its property unset, and whatever the longer of the two lists has beyond the shorter is
// ignored. Inserting a text in the middle therefore shifts all later ones to other properties.
template <class S>
std::shared_ptr<S> populate(const PropertyMappingList<S>& list, const std::vector<const char*>& texts) {
  auto set = std::make_shared<S>();
  const std::locale loc = acquisitionRecordLocale();
  for (std::size_t i = 0; i < list.size() && i < texts.size(); ++i) {
    if (texts[i] != nullptr) {
      list[i].second.set(set, texts[i], loc);
    }
  }
  return set;
}

struct Clip {
  std::shared_ptr<LensUnitMetadata> lens;
  std::shared_ptr<CameraUnitMetadata> camera;
  std::vector<std::shared_ptr<UserDefinedAcquisitionMetadata>> udam;
  std::size_t items = 0;
};

// Builds the input once, outside the timed loops. The order of the texts must follow the order of
// each mapping list.
Clip makeClip() {
  Clip clip;
  clip.camera = populate(cameraUnitMappingList(),
                         {"ManualExposureMode", "800", "100000", "CenterSensitiveAutoFocusMode", "CCFilter5600K", "3",
                          "ON", "2", "4096", "2160", "23.98", "ProgressiveFrame", "1", "horizontal", "180deg",
                          "41.7ms", "3dB", "800", "12800", "0.5,-0.25,2;0,1,0;0,0,1.25", "200%",
                          "PresetWhiteBalanceSetup", "5600K", "-12", "-3%", "95.5%", "1:2", "800%", "t-log3",
                          "rec2020", "rec2020ncl", "limitedRangeVideo", "t-log3", "Rec2020", "proc\\x0Aline",
                          "file://a/b", "K90 v1.2"});
  // The null in fourteenth place skips that mapping; the lens attributes are set by a direct call
  // afterwards.
  clip.lens = populate(lensUnitMappingList(), {"2.8", "2.8", "1000", "1.5m", "2.25m", "200", "OFF", "35mm", "24.5mm",
                                                "300", "133%", "vertical", "150%", nullptr});
  clip.lens->setLensAttributes("Zeiss\tCP.3 50mm");
  auto process = populate(cameraProcessMappingList(),
                          {"9/10", "16:9", "256:135", "2:1", "1A2Bh", "ON", "VerticalFlip", "64", "400", "940", "t-log3",
                           "t-gamut3", "rec709", "rec709", "pre", "post", "true", "smpte2084", "rec2020", "rec709",
                           "Monitor A", "6500", "50", "2", "1920x1080+0-4", "1920x1080-10+20", "0x0+0+0",
                           "4096x2160+32767-32768"});
  // Both user-defined sets end up in one vector under their common base type, so each is given its
  // own identifier here.
  process->setUDAMSetIdentifier(cameraSpecificSetIdentifiers[0]);
  auto posture = populate(cameraPostureMappingList(), {"1.2", "-12.5deg", "45deg"});
  posture->setUDAMSetIdentifier(cameraPostureSetIdentifier);
  clip.udam = {process, posture};
  // One untimed build counts the items over all groups, including those of both user-defined sets,
  // for the throughput figure.
  for (const auto& g : BuildAcquisitionRecordGroups(clip.lens, clip.camera, clip.udam, acquisitionRecordLocale())) {
    clip.items += g.items.size();
  }
  return clip;
}

void BM_WriteRecordGroups(benchmark::State& state) {
  const Clip clip = makeClip();
  const std::locale loc = acquisitionRecordLocale();
  for (auto _ : state) {
    // Clip and locale are made before the loop, so only the building of the groups is timed.
    benchmark::DoNotOptimize(BuildAcquisitionRecordGroups(clip.lens, clip.camera, clip.udam, loc));
  }
  // Each iteration writes the whole clip, so 1000 iterations over a clip of 60 items would count
  // as 60,000 items.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * clip.items));
  state.counters["items_per_clip"] = static_cast<double>(clip.items);
}
BENCHMARK(BM_WriteRecordGroups);

void BM_LookupByName(benchmark::State& state) {
  const auto& table = cameraUnitMappingTable();
  std::vector<std::string> names;
  // The names are copied from the table itself, so each lookup searches for a name that is
  // present.
  for (const auto& [name, mapping] : table) names.push_back(name);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(findMapping(table, names[i]));
    // Cycling through the names spreads the time over the whole table instead of one position. The
    // table must hold at least one name.
    i = (i + 1) % names.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LookupByName);

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
