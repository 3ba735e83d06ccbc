// The look-file tool: the SHA-512 digest of the ORL image of a 129³ run
// beside sha512sum on the same bytes, and readCubeFile of a 129³ cube beside
// ffmpeg loading it into its lut3d filter; writing the 129³ companion cube.
#include "BenchSupport.h"

#include "Tools/createorl.h"

#include <grenmark/Grenmark.h>

#include <QApplication>

#include <atomic>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

namespace {

// 129³ is 2,146,689 entries. The cube headers below spell the size out as text, so they have to
// change together with this constant.
constexpr int kN = 129;

// The folder is made on first use and shared by the file helpers, which is why a file written for
// one benchmark is found again by a later call.
benchsupport::WorkFolder& Work() {
  static benchsupport::WorkFolder folder("quillmar-bench-orl-");
  return folder;
}

// Blue runs fastest and red slowest. With n = 129, index 128 is pure blue {0, 0, 1, 0} and index
// 129 is the first green step {0, 1/128, 0, 0}. n must be at least 2, since the steps divide by n
// - 1.
std::vector<OrlCubeEntry> IdentityCube(int n) {
  std::vector<OrlCubeEntry> cube(std::size_t(n) * n * n);
  for (int r = 0; r < n; ++r)
    for (int g = 0; g < n; ++g)
      for (int b = 0; b < n; ++b)
        cube[(std::size_t(r) * n + g) * n + b] = {r / float(n - 1), g / float(n - 1), b / float(n - 1), 0};
  return cube;
}

// Zero means the run is still going. The callback is a plain function without a context argument,
// so its result lands in a global, atomic because the callback may come from another thread while
// Image() polls. Nothing sets it back to zero, so it serves a single run.
std::atomic<int> g_end{0};
void OnStatus(int, OrlEnum::ORL_STATUS status) {
  if (status >= OrlEnum::ORL_STATUS_FAILED) g_end.store(status);
}

// The ORL image (without its digest) of a 129³ run, made once.
const QByteArray& Image() {
  static const QByteArray image = [] {
    const auto cube = IdentityCube(kN);
    OrlGenInput in;
    in.cubeSize = kN;
    in.cubeData = cube.data();
    auto out = std::make_unique<OrlGenOutput>();
    // The run gets bare pointers to these buffers and to the input cube. They belong to this
    // lambda, so it must not return before the wait below has ended.
    std::vector<OrlCubeEntry> a(cube.size()), b(cube.size());
    out->cube[0] = a.data();
    out->cube[1] = b.data();
    Grenmark gen;
    gen.orl_initialize();
    gen.orl_set_callback(&OnStatus);
    gen.orl_exec_async(in, *out);
    while (g_end.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    gen.orl_finalize();
    // The QByteArray copies the bytes, so the result outlives the output object. Its length is the
    // fixed part plus the variable length reported by the run.
    return QByteArray(reinterpret_cast<const char*>(out->image),
                      qsizetype(grenmark::kFixedPart + out->variableLength));
  }();
  return image;
}

std::string ImageFile() {
  const std::string path = (Work().Path() / "image.bin").string();
  if (!std::filesystem::exists(path)) {
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path reaches another process.
    std::ofstream(path, std::ios::binary).write(Image().constData(), Image().size());
  }
  return path;
}

std::string CubeFile() {
  const std::string path = (Work().Path() / "look129.cube").string();
  if (!std::filesystem::exists(path)) {
    const auto cube = IdentityCube(kN);
    CreateORL::writeCubeFile(QString::fromStdString(path), kN, cube.data(),
                             QStringLiteral("TITLE \"bench\"\r\nLUT_3D_SIZE 129\r\n"));
  }
  return path;
}

void BM_OrlDigest129(benchmark::State& state) {
  // Fetched before the timed part, so generating the image does not count towards the digest.
  const QByteArray& image = Image();
  benchsupport::Steady(state, [&] { benchmark::DoNotOptimize(CreateORL::sha512(image)); });
  state.SetBytesProcessed(int64_t(state.iterations()) * image.size());
}
BENCHMARK(BM_OrlDigest129)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Sha512sumOfTheSameBytes(benchmark::State& state) {
  const std::string command = "sha512sum " + ImageFile();
  for (auto _ : state) {
    // The time covers the whole command, including process start and reading the file. A negative
    // value means that it failed.
    const double seconds = benchsupport::TimeCommand(command);
    if (seconds < 0) {
      state.SkipWithError("sha512sum failed");
      return;
    }
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_Sha512sumOfTheSameBytes)->UseManualTime()->Iterations(20)->Unit(benchmark::kMicrosecond);

void BM_ReadCubeFile129(benchmark::State& state) {
  const QString path = QString::fromStdString(CubeFile());
  std::vector<OrlCubeEntry> data;
  int n = 0;
  benchsupport::Steady(state, [&] {
    if (CreateORL::readCubeFile(path, data, n) != 0) state.SkipWithError("cube not read");
  });
}
BENCHMARK(BM_ReadCubeFile129)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FfmpegLoadsCube129(benchmark::State& state) {
  // One 16x16 frame sent to the null output keeps the filtering itself tiny, so the time is mostly
  // process start and loading the cube.
  const std::string command =
      "ffmpeg -v error -f lavfi -i color=s=16x16 -vf lut3d=file=" + CubeFile() + " -frames:v 1 -f null -";
  for (auto _ : state) {
    const double seconds = benchsupport::TimeCommand(command);
    if (seconds < 0) {
      state.SkipWithError("ffmpeg failed");
      return;
    }
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_FfmpegLoadsCube129)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_WriteCompanionCube129(benchmark::State& state) {
  const auto cube = IdentityCube(kN);
  const QString path = QString::fromStdString((Work().Path() / "companion.cube").string());
  benchsupport::Steady(state, [&] {
    // Success is true here, whereas readCubeFile signals it with 0. Each pass writes to the same
    // path.
    if (!CreateORL::writeCubeFile(path, kN, cube.data(), QStringLiteral("LUT_3D_SIZE 129\r\n")))
      state.SkipWithError("cube not written");
  });
}
BENCHMARK(BM_WriteCompanionCube129)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  // Initialize has already removed the flags it knows, so whatever remains is a mistyped argument
  // and ends the program before a run starts.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchsupport::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // These strings must match the names the benchmark library builds, suffixes included. Changing
  // Iterations(20) above, for example, also means changing "iterations:20" here. The outside tool
  // comes first, so a ratio above 1 means our code took less time.
  reporter.PrintRatios({
      {"ORL digest, sha512sum / ours",
       {"BM_Sha512sumOfTheSameBytes/iterations:20/manual_time", "BM_OrlDigest129/real_time"}},
      {"129^3 cube, ffmpeg lut3d load / our readCubeFile",
       {"BM_FfmpegLoadsCube129/iterations:5/manual_time", "BM_ReadCubeFile129/real_time"}},
  });
  benchmark::Shutdown();
  return 0;
}
