// Media and a running engine for the GUI suites and benchmarks that use the
// real engine: MXF clips from our MXF writer (a K90 RAW clip as the camera
// writes it), DPX sequences from oiiotool, and the engine started through
// its exported entry points.
#pragma once

#include <fendrel/Clip.h>
#include <fendrel/Host.h>
#include <fendrel/Structure.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace guimedia {

// A K90 RAW MXF clip of `frames` frames at 24 fps whose start timecode is
// `startFrame`; `seed` varies the essence and the material package.
void writeRawClip(const std::filesystem::path& file, int frames, std::uint32_t startFrame, std::uint32_t seed);

// A K90 RAW MXF clip like writeRawClip whose pictures are coded in our RAW
// coding (256x128, RGGB, 12 bit) so that the engine develops them: eight
// vertical colour bars left to right, white, yellow, cyan, green, magenta,
// red, blue, black (each colour's sites at 3600, the others at 100).
void writeBarsClip(const std::filesystem::path& file, int frames, std::uint32_t startFrame, std::uint32_t seed);
// The bars' colours as red, green, blue on/off bits (4, 2, 1), left to right.
inline constexpr int kBarColours[8] = {7, 6, 3, 2, 5, 4, 1, 0};

// count DPX frames name_0001.dpx ... (320 x 240, 10 bit) made by oiiotool;
// false when oiiotool is missing or fails.
bool makeDpxSequence(const std::filesystem::path& folder, const std::string& name, int count);

// The engine started for the life of the object: Initialize, the local
// host; DeleteLocalHost and Finalize at the end.
class Engine {
 public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  bool ok() const { return m_host != nullptr; }
  corvel::ILocalHost* host() const { return m_host; }

  // Opens the folder as a structure (type 4), rescans it synchronously and
  // returns its clips; the structure stays open until the engine ends.
  std::vector<corvel::IClip*> openFolder(const std::filesystem::path& folder);

 private:
  corvel::IHostManager* m_manager = nullptr;
  corvel::ILocalHost* m_host = nullptr;
};

}  // namespace guimedia
