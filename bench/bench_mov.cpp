// Reading the clip metadata of QuickTime files: CMovNrtMeta::ReadFromMOV per
// clip over a folder of 300 clips (ProRes with a time-code track, two sound
// tracks and metadata keys, written by ffmpeg), and the display list of a
// read clip.
#include "readers/MovNrtMeta.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kClips = 300;

// Name("v", 2) gives "v2.mov" and Name("A", 7, "_C001") gives "A7_C001.mov".
std::string Name(const char* prefix, int n, const char* suffix = "") {
  std::ostringstream out;
  out << prefix << n << suffix << ".mov";
  return out.str();
}

// The folder of clips, made once: four different clips from ffmpeg, each
// copied to 75 names.
struct Folder {
  fs::path dir;
  std::vector<std::wstring> clips;
  // Set as the last step of the constructor, so it stays false when an ffmpeg command fails. The
  // benchmarks test it before they use clips.
  bool ok = false;

  Folder() {
    std::ostringstream folderName;
    folderName << "bench_mov_" << ::getpid();
    dir = fs::temp_directory_path() / folderName.str();
    fs::create_directories(dir);
    // These strings are pasted into a shell command. The drop-frame time code therefore carries
    // its own quotes, since a bare semicolon would end the command.
    const char* variants[] = {
        "-f lavfi -i testsrc=size=1920x1080:rate=24000/1001 -f lavfi -i sine=r=48000 -f lavfi -i sine=r=48000 "
        "-map 0 -map 1 -map 2 -frames:v 2 -c:v prores_ks -profile:v 3 -c:a pcm_s24le -timecode 01:00:00:00",
        "-f lavfi -i testsrc=size=1920x1080:rate=30000/1001 -f lavfi -i sine=r=48000 -frames:v 2 -c:v prores_ks "
        "-profile:v 2 -c:a pcm_s16le -ac 4 -timecode '01:00:00;00'",
        "-f lavfi -i testsrc=size=1440x1080:rate=25 -frames:v 2 -vf setsar=4/3 -c:v prores_ks -profile:v 0 "
        "-movflags use_metadata_tags -metadata org.smpte.rdd18.camera.isosensitivity=800 "
        "-metadata org.smpte.rdd18.monitoring.basecurve=Rec709",
        "-f lavfi -i testsrc=size=3840x2160:rate=50 -f lavfi -i sine=r=96000 -frames:v 1 -c:v prores_ks "
        "-profile:v 4 -c:a pcm_s24le -ar 96000",
    };
    int n = 0;
    for (const char* args : variants) {
      const fs::path first = dir / Name("v", n++);
      std::string cmd = "ffmpeg -hide_banner -loglevel error -nostdin -y ";
      cmd.append(args).append(" '").append(first.string()).append("' >/dev/null 2>&1");
      // An early return still leaves a fully constructed object, so the destructor removes
      // whatever was written up to here.
      if (std::system(cmd.c_str()) != 0) return;
    }
    for (int i = 0; i < kClips; ++i) {
      const fs::path target = dir / Name("A", i, "_C001");
      // Clip i is a copy of variant i % 4, so clips 0, 4 and 8 share the first one, and
      // neighbouring clips differ in format.
      fs::copy_file(dir / Name("v", i % 4), target, fs::copy_options::overwrite_existing);
      clips.push_back(target.wstring());
    }
    ok = true;
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// The static is built on the first call and shared by both benchmarks, so ffmpeg runs once per
// process. The folder is deleted at program exit.
Folder& TheFolder() {
  static Folder folder;
  return folder;
}

// The reader traces every scan on standard error; not part of what is timed.
struct QuietErrors {
  // Must stay declared before the saved pointer, whose initialiser already uses this buffer.
  std::ostringstream sink;
  // rdbuf installs the new buffer and returns the old one, which the destructor puts back while
  // the sink still exists.
  std::streambuf* saved = std::cerr.rdbuf(sink.rdbuf());
  ~QuietErrors() { std::cerr.rdbuf(saved); }
};

void BM_ReadFromMOV(benchmark::State& state) {
  Folder& folder = TheFolder();
  if (!folder.ok) {
    state.SkipWithError("ffmpeg could not write the clips");
    return;
  }
  QuietErrors quiet;
  std::size_t i = 0;
  for (auto _ : state) {
    CMovNrtMeta model;
    CMovNrtMeta::ReadFromMOV(&model, folder.clips[i]);
    benchmark::DoNotOptimize(model);
    // The clips are read in turn. On wrapping round, the collected trace text is dropped, so it
    // cannot grow for the whole run. This costs one reset per 300 reads inside the timing.
    if (++i == folder.clips.size()) {
      i = 0;
      quiet.sink.str({});
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(std::to_string(folder.clips.size()) + " clips");
}
BENCHMARK(BM_ReadFromMOV)->Unit(benchmark::kMicrosecond);

void BM_MovDisplayList(benchmark::State& state) {
  Folder& folder = TheFolder();
  if (!folder.ok) {
    state.SkipWithError("ffmpeg could not write the clips");
    return;
  }
  QuietErrors quiet;
  CMovNrtMeta model;
  // Index 2 is a copy of the third variant, the 1440x1080 clip written with metadata keys. It is
  // read once, before timing starts.
  CMovNrtMeta::ReadFromMOV(&model, folder.clips[2]);
  for (auto _ : state) {
    // A new list per pass, so entries from an earlier pass cannot pile up. Its construction and
    // destruction are timed too.
    DisplayMetaList list;
    model.GetDisplayMeta(0, &list);
    benchmark::DoNotOptimize(list);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MovDisplayList)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
