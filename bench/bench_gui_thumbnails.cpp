// Thumbnails of 50 H.264 4:2:2 10-bit intra clips in MXF at 1920 x 1080
// (made by the ffmpeg command line): through the clip data manager (the
// thumbnail jobs on the engine's image generator, each picture handed to its
// clip object on the GUI thread), beside the image generator alone on the
// same clips, and beside `ffmpegthumbnailer -s 256` on the same files when
// that program is installed. Rates are thumbnails per second.
#include "BenchSupport.h"
#include "GuiMedia.h"

#include "Engine/ClipListManager/cliplistmanager.h"
#include "Engine/cclipdatamanager.h"
#include "Engine/cclipdatanotifier.h"
#include "Engine/thumbnailgenerator.h"

#include <fendrel/Host.h>
#include <fendrel/Image.h>
#include <fendrel/ImageGenerator.h>
#include <fendrel/Result.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <dlfcn.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
constexpr int kClips = 50;

// The clips, made once: one by ffmpeg, the others copies of it.
const std::vector<fs::path>& Clips() {
  static QTemporaryDir dir;
  static const std::vector<fs::path> clips = [] {
    std::vector<fs::path> out;
    const fs::path folder = dir.path().toStdString();
    const fs::path first = folder / "H0001.MXF";
    const std::string cmd = "ffmpeg -v error -y -f lavfi -i smptehdbars=size=1920x1080:rate=24 -frames:v 2 "
                            "-c:v libx264 -profile:v high422 -pix_fmt yuv422p10le -x264-params keyint=1 -f mxf " +
                            first.string();
    if (std::system(cmd.c_str()) != 0) return out;
    out.push_back(first);
    for (int i = 2; i <= kClips; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "H%04d.MXF", i);
      fs::copy_file(first, folder / name, fs::copy_options::overwrite_existing);
      out.push_back(folder / name);
    }
    return out;
  }();
  return clips;
}

// The running engine with the clips' folder open.
struct Media {
  guimedia::Engine engine;
  std::vector<corvel::IClip*> clips;
  Media() {
    // The file reader the engine decodes pictures with, found by its path
    // before the engine looks it up by name.
    static void* const module = dlopen(KELFILEIO_PATH, RTLD_NOW | RTLD_GLOBAL);
    (void)module;
    if (!engine.ok() || Clips().empty()) return;
    clips = engine.openFolder(Clips().front().parent_path());
  }
};

Media& media() {
  static Media m;
  return m;
}

void BM_ClipDataManagerThumbnails(benchmark::State& state) {
  Media& m = media();
  if (m.clips.size() != static_cast<std::size_t>(kClips)) {
    state.SkipWithError("the engine did not list the clips");
    return;
  }
  std::vector<std::unique_ptr<CClipDataNotifier>> objects;
  QList<CClipDataNotifier*> list;
  for (corvel::IClip* clip : m.clips) {
    objects.push_back(std::make_unique<CClipDataNotifier>());
    ClipListLoder::wrapClip(objects.back().get(), clip);
    list.append(objects.back().get());
  }
  CClipDataManager manager;
  manager.setHost(m.engine.host());
  bool failed = false;
  benchsupport::Steady(state, [&] {
    manager.requestClipDataList(list);
    for (CClipDataNotifier* clip : list) {
      while (clip->thumbnailPending()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      failed = failed || clip->thumbnail().isNull();
    }
  });
  if (failed) state.SkipWithError("a clip got no thumbnail");
  state.SetItemsProcessed(state.iterations() * kClips);
}
BENCHMARK(BM_ClipDataManagerThumbnails)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ImageGeneratorAlone(benchmark::State& state) {
  Media& m = media();
  if (m.clips.size() != static_cast<std::size_t>(kClips)) {
    state.SkipWithError("the engine did not list the clips");
    return;
  }
  corvel::IImageGenerator* generator = nullptr;
  if (corvel::Failed(m.engine.host()->CreateImageGenerator(&generator)) || generator == nullptr) {
    state.SkipWithError("no image generator");
    return;
  }
  generator->SetSizeMode(ThumbnailGenerator::kSizeMode);
  corvel::EDL_PARAM param{nullptr, 0, corvel::FLIP_TYPE_NONE};
  bool failed = false;
  benchsupport::Steady(state, [&] {
    for (corvel::IClip* clip : m.clips) {
      corvel::ImageRequest request{clip, 0, 4};
      corvel::CImageResult result;
      const corvel::RESULT r = generator->CreateImage(&request, &param, 1, 0, 0, &result);
      corvel::IImage* image = result.GetImage();
      failed = failed || corvel::Failed(r) || image == nullptr;
      if (image != nullptr) generator->ReleaseImage(image);
    }
  });
  m.engine.host()->DeleteImageGenerator(generator);
  if (failed) state.SkipWithError("a still failed");
  state.SetItemsProcessed(state.iterations() * kClips);
}
BENCHMARK(BM_ImageGeneratorAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_FfmpegThumbnailer(benchmark::State& state) {
  if (std::system("command -v ffmpegthumbnailer >/dev/null 2>&1") != 0) {
    state.SkipWithError("ffmpegthumbnailer is not installed");
    return;
  }
  if (Clips().empty()) {
    state.SkipWithError("ffmpeg could not make the clips");
    return;
  }
  QTemporaryDir out;
  bool failed = false;
  benchsupport::Steady(state, [&] {
    for (const fs::path& clip : Clips()) {
      const std::string cmd = "ffmpegthumbnailer -s 256 -i '" + clip.string() + "' -o '" +
                              out.path().toStdString() + "/" + clip.stem().string() + ".png'";
      failed = failed || benchsupport::TimeCommand(cmd) < 0;
    }
  });
  if (failed) state.SkipWithError("ffmpegthumbnailer failed");
  state.SetItemsProcessed(state.iterations() * kClips);
}
BENCHMARK(BM_FfmpegThumbnailer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_LOGGING_RULES", "default.debug=false");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
