// MXF metadata import and new sidecars: 500 small K90 RAW clips written with
// the MXF kit (camera unit, lens unit, camera-specific and lens attribute
// sets in every frame), each read with CMxfMeta and imported into block 0,
// then given a new sidecar generated through the NRT coder and the writer
// chain. Reported as clips per second.
#include "nrt/NrtMeta.h"
#include "nrt/XMLParser.h"
#include "mxf/MxfMeta.h"

#include "grvn/AcquisitionMetadataModel.h"
#include "grvn/AncPackets.h"
#include "grvn/Driver.h"
#include "grvn/Writer.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 false positive: -Wrestrict inside std::string for a one-character literal + std::string.
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

namespace fs = std::filesystem;

namespace {

constexpr int kClips = 500;

using Bytes = std::vector<std::uint8_t>;

// Builds the four metadata sets of clip i. The white balance alone depends on i, running from 3200
// for the first clip to 3699 for the last, so the clips are not identical.
std::vector<std::shared_ptr<MetadataRoot>> Sets(int i) {
  auto camera = CameraUnitMetadata::create();
  camera->setISOSensitivity(800);
  camera->setWhiteBalance(static_cast<std::uint16_t>(3200 + i));
  camera->setShutterSpeedAngle(18000);
  camera->setCameraMasterGainAdjustment(0);
  camera->setCaptureFrameRate({24000, 1001});
  camera->setImageSensorEffectiveWidth(24000);
  camera->setCameraAttributes("K90 1.10");
  auto lens = LensUnitMetadata::create();
  lens->setIrisInFNumber(51712);
  lens->setFocusPositionFromImagePlane(Decimal16::fromDouble(3.5));
  lens->setLensAttributes("Prime 50");
  auto specific = UserDefinedAcquisitionMetadata::create();
  specific->setUDAMSetIdentifier(
      KLVKey({0x96, 0x69, 0x08, 0x00, 0x46, 0x78, 0x03, 0x1C, 0x20, 0x50, 0x00, 0x00, 0xF0, 0xC0, 0x11, 0x81}));
  specific->setDarkProperty(grvn::darkPropertyKeyForTag(0xE103), {0x00, 0x21});
  specific->setDarkProperty(grvn::darkPropertyKeyForTag(0xE10A), {0x00});
  auto lensData = UserDefinedAcquisitionMetadata::create();
  // Both user-defined sets are of the same class and are told apart by this identifier, which
  // differs from the one above in its tenth byte, 0x4F against 0x50.
  lensData->setUDAMSetIdentifier(
      KLVKey({0x96, 0x69, 0x08, 0x00, 0x46, 0x78, 0x03, 0x1C, 0x20, 0x4F, 0x00, 0x00, 0xF0, 0xC0, 0x11, 0x81}));
  // Round brackets give 38 bytes of value 0x41. Braces would give a vector of just two bytes.
  lensData->setDarkProperty(grvn::darkPropertyKeyForTag(0xE201), Bytes(38, 0x41));
  lensData->setDarkProperty(grvn::darkPropertyKeyForTag(0xE215), Bytes(70, 0x12));
  return {camera, lens, specific, lensData};
}

// Turns the sets of clip i into the bytes of one ancillary data element: the coder encodes the
// sets, the packer spreads them over packets, and the last call writes the packets out as an
// array.
Bytes AncElement(int i) {
  std::vector<std::vector<std::uint8_t>> coded;
  createMXFAcquisitionMetadataModelCoder()->encodeSets(coded, Sets(i));
  grvn::AncPacketList packets;
  grvn::packAcquisitionSets(packets, coded, 9, 1, 4, 1);
  Bytes out;
  grvn::writeAncPacketArray(out, packets, true);
  return out;
}

// Supplies the driver with edit units made in memory. nextEditUnit prepares the picture and data
// buffers and the getters hand them out, so it has to run before the first write; until then both
// pointers are null.
class Source : public GRVNSource {
 public:
  Source(std::shared_ptr<GRVNDefaultMetadata> metadata, Bytes anc) : metadata_(std::move(metadata)), anc_(std::move(anc)) {}
  std::shared_ptr<GRVNDefaultMetadata> getMetadata() override { return metadata_; }
  // Reports true without end. The length of a clip is decided by the loop in WriteClip, not here.
  bool nextEditUnit() override {
    // New buffers are made for each unit, so one still held from the unit before is not
    // overwritten. The picture gets a length but no content here, while the data element carries
    // the same metadata bytes in each frame.
    picture_ = std::make_shared<GRVNDefaultBuffer>();
    picture_->setLength(256);
    data_ = std::make_shared<GRVNDefaultBuffer>();
    data_->assign(anc_.data(), anc_.data() + anc_.size());
    return true;
  }
  std::shared_ptr<GRVNSourceBuffer> getPictureBuffer() override { return picture_; }
  // Made on request and not stored. The argument is ignored, so all channels get a buffer of the
  // same length.
  std::shared_ptr<GRVNSourceBuffer> getSoundBuffer(std::uint32_t) override {
    auto b = std::make_shared<GRVNDefaultBuffer>();
    b->setLength(12);
    return b;
  }
  std::shared_ptr<GRVNSourceBuffer> getDataBuffer() override { return data_; }

 private:
  std::shared_ptr<GRVNDefaultMetadata> metadata_;
  Bytes anc_;
  std::shared_ptr<GRVNDefaultBuffer> picture_;
  std::shared_ptr<GRVNDefaultBuffer> data_;
};

void WriteClip(const fs::path& path, int i) {
  auto m = std::make_shared<GRVNDefaultMetadata>();
  m->setEssenceFormat(5);
  m->setProfileAndLevel(0x310);
  m->setDisplaySize({4096, 2160});
  m->setEditRate({24000, 1001});
  m->setChannelCount(4);
  // Adding the clip number gives each clip its own start time code.
  m->setStartTimecode(86400 + i);
  // Must match the number of edit units that the loop below writes.
  m->setDuration(2);
  m->setANCData(true);
  auto stream = std::make_shared<std::ofstream>(path, std::ios::binary | std::ios::trunc);
  auto source = std::make_shared<Source>(m, AncElement(i));
  auto driver = createGRVNDriver(source, nullptr);
  driver->attachWriter(createGRVNWriter(stream));
  for (int f = 0; f < 2; ++f) {
    // The source has to move on first, so that the buffers of this unit exist when the driver
    // writes it.
    source->nextEditUnit();
    driver->writeEditUnit();
  }
  // Comes after the last edit unit, to complete the file.
  driver->finishFile();
}

// Writes the clips on construction and deletes the folder on destruction. The two path lists run
// in parallel: entry i of each belongs to the same clip. The sidecar paths are only names at this
// stage, and no such file is written here.
class ClipFolder {
 public:
  ClipFolder() {
    dir_ = fs::temp_directory_path() / ("bench_nrt_import_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    for (int i = 0; i < kClips; ++i) {
      // Starting at 10000 keeps the names at equal length, from C10000 to C10499.
      const std::string name = "C" + std::to_string(10000 + i);
      WriteClip(dir_ / (name + ".mxf"), i);
      clips_.push_back((dir_ / (name + ".mxf")).wstring());
      sidecars_.push_back((dir_ / (name + "M01.xml")).wstring());
    }
  }
  ~ClipFolder() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // A copy would delete the folder on destruction while the original still used it.
  ClipFolder(const ClipFolder&) = delete;
  ClipFolder& operator=(const ClipFolder&) = delete;
  const std::vector<std::wstring>& clips() const { return clips_; }
  const std::vector<std::wstring>& sidecars() const { return sidecars_; }

 private:
  fs::path dir_;
  std::vector<std::wstring> clips_;
  std::vector<std::wstring> sidecars_;
};

// Built on first use and shared by both benchmarks, so the 500 clips are written once per process.
const ClipFolder& Folder() {
  static const ClipFolder folder;
  return folder;
}

// Called after the timing loop, when the iteration count is final. Four iterations count as 2,000
// clips.
void Rate(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * kClips);
  state.counters["clips_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kClips), benchmark::Counter::kIsRate);
}

// Reading the MXF metadata with CMxfMeta and importing it into block 0.
void BM_ImportClips(benchmark::State& state) {
  // Fetched before the loop, so writing the clips on the first call is not timed.
  const ClipFolder& folder = Folder();
  for (auto _ : state) {
    for (const std::wstring& path : folder.clips()) {
      // Declared before the model that imports from it, so it is destroyed after that model.
      CMxfMeta mxf;
      mxf.ReadMeta(path, 0);
      CNrtMeta meta;
      if (!meta.Read(corvel::METADATATYPE_MXF, path, &mxf)) {
        state.SkipWithError("a clip did not import");
        return;
      }
      benchmark::DoNotOptimize(meta);
    }
  }
  Rate(state);
}
BENCHMARK(BM_ImportClips)->Unit(benchmark::kMillisecond);

// A new sidecar per clip: generated through the NRT coder and the writer
// chain, read back, stamped and written in place (the clips are opened and
// imported beforehand).
void BM_GenerateSidecars(benchmark::State& state) {
  // Repeated runs of this function, or an earlier set-up elsewhere in the process, make the guard
  // necessary.
  if (!corvel::CXMLParser::IsInitialized()) corvel::CXMLParser::OneTimeInitialize();
  const ClipFolder& folder = Folder();
  // Entry i here, in the models and in the sidecar list belongs to the same clip. Holding the
  // objects by unique_ptr keeps their addresses fixed while the vectors grow, so the pointer given
  // to Read is the same one later given to Write.
  std::vector<std::unique_ptr<CMxfMeta>> opened;
  std::vector<std::unique_ptr<CNrtMeta>> models;
  for (const std::wstring& path : folder.clips()) {
    opened.push_back(std::make_unique<CMxfMeta>());
    opened.back()->ReadMeta(path, 0);
    models.push_back(std::make_unique<CNrtMeta>());
    models.back()->Read(corvel::METADATATYPE_MXF, path, opened.back().get());
  }
  for (auto _ : state) {
    for (std::size_t i = 0; i < opened.size(); ++i) {
      // From the second iteration on, a sidecar already stands at this path, so the first pass
      // creates files and later ones meet existing files.
      if (!models[i]->Write(folder.sidecars()[i], opened[i].get(), false)) {
        state.SkipWithError("a sidecar was not written");
        return;
      }
    }
  }
  Rate(state);
}
BENCHMARK(BM_GenerateSidecars)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
