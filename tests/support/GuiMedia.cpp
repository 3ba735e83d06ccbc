/*
 * Produces input media for tests and runs the engine that opens it. The two clip writers start
 * from the same K90 clip, replace its package identifier and dates, and hand it to the MXF writer;
 * one also supplies its own picture. DPX frames come from a single oiiotool run. Engine holds the
 * manager and the local host, and its folders can be opened only once the host exists.
 */
#include "GuiMedia.h"

#include "MxfFixture.h"

#include <fendrel/Result.h>

#include <cstdio>
#include <cstdlib>

namespace guimedia {

void writeRawClip(const std::filesystem::path& file, int frames, std::uint32_t startFrame, std::uint32_t seed) {
  testsupport::KitClip clip = testsupport::K90Clip(frames, 2, startFrame, seed);
  InstanceUID number{};
  // The bytes count up from seed * 31 and wrap at 256, so seed 1 gives 31, 32, 33 and so on; the
  // same seed repeats the same identifier.
  for (std::size_t i = 0; i < number.size(); ++i) number[i] = static_cast<std::uint8_t>(seed * 31 + i);
  clip.metadata->setMaterialPackageUID(grvn::makeBasicUMID(0x0F, number));
  clip.metadata->setCreationDate({2024, 5, 1, 10, 20, 30, 0});
  clip.metadata->setLastModifiedDate({2024, 5, 1, 10, 20, 30, 0});
  testsupport::WriteKitMxf(file, clip);
}

void writeBarsClip(const std::filesystem::path& file, int frames, std::uint32_t startFrame, std::uint32_t seed) {
  testsupport::KitClip clip = testsupport::K90Clip(frames, 2, startFrame, seed);
  InstanceUID number{};
  // Another multiplier and an offset of one set these bytes apart from writeRawClip's for the same
  // small seed: seed 1 starts at 38 here, at 31 there.
  for (std::size_t i = 0; i < number.size(); ++i) number[i] = static_cast<std::uint8_t>(seed * 37 + i + 1);
  clip.metadata->setMaterialPackageUID(grvn::makeBasicUMID(0x0F, number));
  clip.metadata->setCreationDate({2024, 5, 2, 9, 8, 7, 0});
  clip.metadata->setLastModifiedDate({2024, 5, 2, 9, 8, 7, 0});
  // The frame number is ignored, so each call codes the same bars.
  clip.picture = [](int) {
    constexpr std::uint32_t kW = 256;
    constexpr std::uint32_t kH = 128;
    std::vector<std::uint16_t> mosaic(std::size_t{kW} * kH);
    for (std::uint32_t y = 0; y < kH; ++y) {
      for (std::uint32_t x = 0; x < kW; ++x) {
        // Each bar is 256 / 8 = 32 pixels wide: x = 40 falls in bar 1, whose value 6 is red and
        // green.
        const int colour = kBarColours[x / (kW / 8)];
        // RGGB: red on even rows and columns, blue on odd ones, green else.
        const int site = (y % 2 == 0 && x % 2 == 0) ? 4 : (y % 2 == 1 && x % 2 == 1) ? 1 : 2;
        // In that bar (6), red sites (4) and green sites (2) get 3600, and blue sites (1) get 100.
        mosaic[std::size_t{y} * kW + x] = static_cast<std::uint16_t>((colour & site) != 0 ? 3600 : 100);
      }
    }
    return testsupport::CodeRawMosaic(mosaic, kW, kH);
  };
  testsupport::WriteKitMxf(file, clip);
}

bool makeDpxSequence(const std::filesystem::path& folder, const std::string& name, int count) {
  std::filesystem::create_directories(folder);
  const std::filesystem::path first = folder / (name + "_0001.dpx");
  const std::string command = "oiiotool --pattern constant:color=0.2,0.4,0.6 320x240 3 -d uint10 -o '" +
                              first.string() + "' >/dev/null 2>&1";
  // Nothing is copied unless oiiotool made the first frame.
  if (std::system(command.c_str()) != 0) return false;
  // Room for the underscore, ten digits, the extension and the terminator, so even the largest int
  // fits.
  char number[16];
  // Frame 1 already exists, so copying starts at 2; all frames hold the same picture, and files
  // left by an earlier run are overwritten.
  for (int i = 2; i <= count; ++i) {
    std::snprintf(number, sizeof number, "_%04d.dpx", i);
    std::filesystem::copy_file(first, folder / (name + number), std::filesystem::copy_options::overwrite_existing);
  }
  return true;
}

Engine::Engine() {
  // A failure here leaves m_host null, which ok() reports and openFolder answers with an empty
  // list.
  if (Initialize(nullptr, &m_manager) < 0 || m_manager == nullptr) return;
  if (m_manager->CreateLocalHost(&m_host) < 0) m_host = nullptr;
}

Engine::~Engine() {
  // The local host goes before Finalize ends the engine.
  if (m_manager != nullptr) m_manager->DeleteLocalHost();
  Finalize();
}

std::vector<corvel::IClip*> Engine::openFolder(const std::filesystem::path& folder) {
  std::vector<corvel::IClip*> clips;
  if (m_host == nullptr) return clips;
  const std::wstring root = folder.wstring();
  corvel::IStructure* structure = nullptr;
  if (m_host->CreateStructure(root.c_str(), corvel::STRUCTURE_TYPE_FOLDER, &structure) < 0) return clips;
  corvel::IStructureOperator* op = nullptr;
  // The clip list is asked for only after the rescan has succeeded.
  if (structure->GetOperator(&op) < 0 || op->Update(false, nullptr) < 0) return clips;
  structure->GetClipList(&clips);
  return clips;
}

}  // namespace guimedia
