// Speed of the RAW read path and the compressed-video reader:
// - CRawCtlReader::ReadPicture of 4096 x 2160 pictures of our RAW coding,
//   direct (unbuffered where the drive allows it) and buffered, beside
//   `dd iflag=direct` and `cat` over the same file;
// - the decode stage on 4096 x 2160 at size codes 0x100 and 0x200 with one
//   and two stages, beside the development library's own process loop and
//   ffmpeg's Bayer-to-BGR0 conversion of the same mosaics;
// - libKelFileIO on ProRes 422 and H.264 intra at 1080p and 2160p, beside
//   ffmpeg decoding with one thread and with its default threads.
// Rates are per frame (items per second).
#include "MxfFixture.h"
#include "playback/RawCtlMngDec.h"
#include "playback/RawCtlReader.h"
#include "playback/RawCtlBufRawF.h"
#include "rawdev/LutManager.h"
#include "rawdev/RawSdk.h"

#include <kelfileio/KelFileIO.h>
#include <tolvane/Tolvane.h>

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
// Synthetic 12-bit mosaics are encoded into pictures and wrapped in an MXF clip, which feeds the
// read and decode benchmarks, while ffmpeg generates the ProRes and H.264 clips for the video
// reader. Files live in one per-process folder, are made on first use and are then shared by the
// later cases. Each benchmark does its set-up before its timed loop and counts frames as items, so
// a command that handles a whole file and a call that handles one frame give comparable rates.
constexpr std::uint32_t kW = 4096;
constexpr std::uint32_t kH = 2160;
constexpr int kFrames = 6;

// The benchmark's files, removed at exit.
struct WorkFolder {
  // The process id keeps the folders of benchmarks running at the same time apart. The initializer
  // runs before the constructor body, which then creates the folder.
  fs::path dir = fs::temp_directory_path() / ("bench_rawread_" + std::to_string(::getpid()));
  WorkFolder() { fs::create_directories(dir); }
  ~WorkFolder() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

const fs::path& WorkDir() {
  static const WorkFolder folder;
  return folder.dir;
}

// Fills a diagonal ramp that wraps at 12 bits and shifts with the frame number. In frame 1, column
// 10 of row 2 holds 70 + 6 + 101 = 177; in frame 0, column 4095 of row 0 gives 28665, which the
// mask cuts to 4089.
std::vector<std::uint16_t> Mosaic(int frame) {
  std::vector<std::uint16_t> m(std::size_t{kW} * kH);
  for (std::size_t i = 0; i < m.size(); ++i) m[i] = static_cast<std::uint16_t>(((i % kW) * 7 + (i / kW) * 3 + frame * 101) & 0xFFF);
  return m;
}

// The buffer is sized before encoding and cut to the bytes really written afterwards, so size() is
// the coded length that callers pass on.
testsupport::Bytes Picture(int frame) {
  const auto mosaic = Mosaic(frame);
  tolvane_dev::RawFrameInfo info;
  info.width = kW;
  info.height = kH;
  info.bitDepth = 12;
  testsupport::Bytes out(tolvane_dev::rawFrameByteSize(kW, kH));
  std::size_t written = 0;
  tolvane_dev::encodeRawFrame(info, mosaic.data(), 0, out.data(), out.size(), &written);
  out.resize(written);
  return out;
}

const fs::path& Clip() {
  static const fs::path p = [] {
    fs::path f = WorkDir() / "R001.mxf";
    testsupport::KitClip clip = testsupport::K90Clip(kFrames, 2, 0, 1);
    std::vector<testsupport::Bytes> pictures;
    for (int i = 0; i < kFrames; ++i) pictures.push_back(Picture(i));
    // The lambda keeps its own copy of the encoded pictures, and its index must stay within 0 to
    // kFrames - 1.
    clip.picture = [pictures](int n) { return pictures[static_cast<std::size_t>(n)]; };
    testsupport::WriteKitMxf(f, clip);
    return f;
  }();
  return p;
}

void BM_ReadPicture(benchmark::State& state) {
  const bool direct = state.range(0) != 0;
  CRawCtlReader reader;
  std::vector<RawChunkRecord> list = {{Clip().wstring(), 0, kFrames - 1, 0}};
  if (!reader.OpenFile(&list)) {
    state.SkipWithError("open failed");
    return;
  }
  if (!direct) {
    // The same file through a path with a link on it: read buffered.
    const fs::path link = WorkDir() / "linked";
    // The benchmark function can be entered several times in one process, so the link may already
    // exist. The error_code overload reports that instead of throwing, and the existing link is
    // used.
    std::error_code ec;
    fs::create_directory_symlink(WorkDir(), link, ec);
    list = {{(link / "R001.mxf").wstring(), 0, kFrames - 1, 0}};
    reader.OpenFile(&list);
  }
  // The slack beyond the picture leaves room for it to start at an offset inside the buffer;
  // ReadPicture returns that offset.
  const std::uint32_t capacity = reader.GetPictureSize() + 3 * 4096;
  // aligned_alloc wants a size that is a multiple of the alignment. A capacity of 10000 becomes
  // 10000 + 4096 - 1808 = 12288, and an exact multiple grows by one full 4096 block. Such memory
  // must be released with free, hence the deleter.
  std::unique_ptr<std::uint8_t, decltype(&std::free)> buffer(static_cast<std::uint8_t*>(std::aligned_alloc(4096, capacity + 4096 - capacity % 4096)), &std::free);
  std::uint32_t frame = 0;
  for (auto _ : state) {
    std::uint32_t size = 0, offset = 0, chunk = 0;
    std::int32_t in = 0;
    if (!reader.ReadPicture(frame, buffer.get(), capacity, &size, &offset, &chunk, &in)) {
      state.SkipWithError("read failed");
      break;
    }
    benchmark::DoNotOptimize(buffer.get()[offset]);
    // Reading wraps from frame 5 to frame 0, so the iteration count is not bound by the clip's
    // length.
    frame = (frame + 1) % kFrames;
  }
  state.counters["alignment"] = reader.GetAlignment();
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * std::int64_t{reader.GetPictureSize()});
}
BENCHMARK(BM_ReadPicture)->Arg(1)->Arg(0)->ArgNames({"direct"})->UseRealTime()->Unit(benchmark::kMillisecond);

// A whole pass of a command over the file, counted as its frames.
void Command(benchmark::State& state, const std::string& command) {
  // Called for its side effect: the clip is written here, before timing starts.
  Clip();
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("command failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
  // This counts the whole file, container data included, while BM_ReadPicture counts picture bytes
  // alone.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(Clip())));
}

void BM_DdDirect(benchmark::State& state) {
  // iflag=direct opens the file with O_DIRECT, so dd goes past the page cache.
  Command(state, "dd if=" + Clip().string() + " of=/dev/null bs=4M iflag=direct status=none");
}
BENCHMARK(BM_DdDirect)->UseRealTime()->Unit(benchmark::kMillisecond);

// cat reads through the page cache, so passes after the first may be served from memory.
void BM_Cat(benchmark::State& state) { Command(state, "cat " + Clip().string() + " > /dev/null"); }
BENCHMARK(BM_Cat)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- decode stage ----

class Owner : public CRawCtlMng {
 public:
  Owner() { SetLink(std::make_shared<CRawCtlMngSeq>()); }
  std::int32_t GetState() override { return 4; }
};

// Wraps a copy of the coded picture in a new container, as the read stage would hand it on.
// BM_DecodeStage calls this inside its timed loop, so the allocation and the copy count towards
// its frame time.
RawCtlContPtr RawFrame(const testsupport::Bytes& picture, const std::shared_ptr<_SRawPlayCmd>& cmd) {
  auto b = std::make_shared<CRawCtlBufRawF>();
  std::memcpy(b->Allocate(static_cast<std::uint32_t>(picture.size())), picture.data(), picture.size());
  b->SetData(static_cast<std::uint32_t>(picture.size()), 0);
  auto c = std::make_shared<CRawCtlBufCont>(b, nullptr);
  c->m_request = 1;
  c->m_src = cmd;
  return c;
}

RawCtlDecDevice Device(int threads) {
  RawCtlDecDevice d;
  d.codecType = 5;  // clip byte 0: 4096 x 2160
  d.recordedWidth = kW;
  d.recordedHeight = kH;
  d.device.kind = DEVICE_KIND_RESERVED;
  d.device.threads = threads;
  return d;
}

// Code 0x100 asks for the full 4096 x 2160; any other code asks for half in each direction, so
// 0x200 gives 2048 x 1080.
std::shared_ptr<_SRawPlayCmd> Command(std::uint32_t sizeCode) {
  auto cmd = std::make_shared<_SRawPlayCmd>();
  cmd->setting.outputWidth = sizeCode == 0x100 ? static_cast<std::int32_t>(kW) : static_cast<std::int32_t>(kW / 2);
  cmd->setting.outputHeight = sizeCode == 0x100 ? static_cast<std::int32_t>(kH) : static_cast<std::int32_t>(kH / 2);
  return cmd;
}

void BM_DecodeStage(benchmark::State& state) {
  const auto sizeCode = static_cast<std::uint32_t>(state.range(0));
  const auto stages = static_cast<std::size_t>(state.range(1));
  // The processors are shared out among the stages: 16 processors and two stages give each 8
  // threads. hardware_concurrency may return 0 when the count is unknown, which max raises to 1.
  const int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()) / stages);
  const testsupport::Bytes picture = Picture(0);
  Owner owner;
  std::vector<std::unique_ptr<CRawCtlMngDec>> decs;
  auto cmd = Command(sizeCode);
  const RawCtlDecDevice device = Device(threads);
  for (std::size_t i = 0; i < stages; ++i) {
    decs.push_back(std::make_unique<CRawCtlMngDec>(&owner));
    if (decs.back()->Initialize(cmd, &device, false) != 0) {
      state.SkipWithError("stage set-up failed");
      return;
    }
  }
  for (auto _ : state) {
    // One frame per stage in flight, collected in order.
    for (auto& d : decs) d->PutInBuf(RawFrame(picture, cmd));
    // Waiting for every stage before the next round keeps one frame per stage in flight. The wait
    // polls with a short sleep, so a finished frame may be noticed slightly late.
    for (auto& d : decs) {
      RawCtlContPtr out;
      while (!(out = d->GetOutBuf())) std::this_thread::sleep_for(std::chrono::microseconds(200));
      benchmark::DoNotOptimize(out->m_status);
    }
  }
  for (auto& d : decs) d->Terminate();
  // Each iteration finishes one frame per stage, so the item count scales with the stages and the
  // rates can be compared.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(stages));
}
BENCHMARK(BM_DecodeStage)
    ->Args({0x100, 1})->Args({0x100, 2})->Args({0x200, 1})->Args({0x200, 2})
    ->ArgNames({"size", "stages"})->UseRealTime()->Unit(benchmark::kMillisecond);

// The library's own loop: one decoder, the same records, frame after frame.
void BM_LibraryProcess(benchmark::State& state) {
  const auto sizeCode = static_cast<std::uint32_t>(state.range(0));
  const testsupport::Bytes picture = Picture(0);
  auto cmd = Command(sizeCode);
  const RawCtlDecDevice device = Device(0);
  tolvane_dev::RawDevControlEx2 control{};
  tolvane_dev::RawDevControlResizer resizer{};
  // Filled by the decode stage's own helper, so the library is driven with parameters prepared the
  // same way.
  CRawCtlMngDec::PrepareParam(&control, &resizer, &cmd->setting, &device, -1);
  tolvane_dev::RawDevControlColorConv colour{};
  InitColorConvControl(&colour, true);
  colour.outputFormat = tolvane_dev::PIXEL_FORMAT_BGRX_U8;
  RawDevColorParam holder{};
  CLutManager::GetInstance()->getRawDevColorParam(&colour, &cmd->setting.color, &holder, 0, 8, 1);
  tolvane_dev::TolvaneInternal* dec = tolvane_dev::TolvaneInternal::create();
  tolvane_dev::RawDevAttribute2 a{};
  // The attributes give the output plane size, so they have to be queried before the output buffer
  // is allocated.
  dec->getAttribute(&control, &resizer, &colour, &a);
  dec->initialize(&control, &resizer, &colour);
  std::vector<std::uint8_t> out(a.planeSize[0]);
  tolvane_dev::RawDevBuffer in{};
  // The buffer's field is not const, hence the cast. Both buffers are set up once and reused on
  // each pass, so picture and out must live until the loop ends.
  in.plane[0] = const_cast<std::uint8_t*>(picture.data());
  in.size[0] = static_cast<std::uint32_t>(picture.size());
  tolvane_dev::RawDevBuffer o{};
  o.plane[0] = out.data();
  o.size[0] = a.planeSize[0];
  for (auto _ : state) {
    if (dec->process(&in, &o) != 0) {
      state.SkipWithError("process failed");
      break;
    }
    benchmark::DoNotOptimize(out[0]);
  }
  // A failed process leaves the loop by break rather than return, so the decoder is destroyed on
  // that path too.
  tolvane_dev::TolvaneInternal::destroy(dec);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LibraryProcess)->Arg(0x100)->Arg(0x200)->ArgNames({"size"})->UseRealTime()->Unit(benchmark::kMillisecond);

// ffmpeg's Bayer demosaic and conversion of the same mosaics.
void BM_FfmpegBayer(benchmark::State& state) {
  const fs::path mosaics = WorkDir() / "mosaics.raw";
  if (!fs::exists(mosaics)) {
    std::ofstream f(mosaics, std::ios::binary);
    for (int i = 0; i < kFrames; ++i) {
      const auto m = Mosaic(i);
      // Each sample takes two bytes, so a frame is 4096 * 2160 * 2 = 17694720 bytes. ffmpeg cuts
      // the headerless file into frames by that same size, from the -s and -pix_fmt options.
      f.write(reinterpret_cast<const char*>(m.data()), static_cast<std::streamsize>(m.size() * 2));
    }
  }
  const std::string cmd = "ffmpeg -v error -f rawvideo -pix_fmt bayer_rggb16le -s 4096x2160 -i " + mosaics.string() +
                          " -pix_fmt bgr0 -f null -";
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("ffmpeg failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_FfmpegBayer)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- libKelFileIO ----

constexpr int kVideoFrames = 24;

std::string VideoClip(const std::string& codec, int height) {
  const std::string name = codec + std::to_string(height) + (codec == "prores" ? ".mov" : ".mxf");
  const fs::path p = WorkDir() / name;
  if (!fs::exists(p)) {
    const std::string size = height == 1080 ? "1920x1080" : "3840x2160";
    const std::string enc = codec == "prores" ? "-c:v prores_ks -profile:v 2 -pix_fmt yuv422p10le"
                                              : "-c:v libx264 -pix_fmt yuv422p10le -x264-params keyint=1 -f mxf";
    const std::string cmd = "ffmpeg -v error -y -f lavfi -i testsrc2=size=" + size + ":rate=25 -frames:v " +
                            std::to_string(kVideoFrames) + " " + enc + " " + p.string();
    if (std::system(cmd.c_str()) != 0) return {};
  }
  return p.string();
}

struct KelLib {
  void* module = nullptr;
  GetFileIOInstanceFn get = nullptr;
  ReleaseFileIOInstanceFn release = nullptr;
};

const KelLib& Kel() {
  // The library is loaded once and stays loaded. If it or a symbol is not found, the pointer
  // concerned stays null, and BM_KelFileIO tests get before using it.
  static KelLib lib = [] {
    KelLib l;
    l.module = dlopen(KELFILEIO_PATH, RTLD_NOW | RTLD_LOCAL);
    if (l.module != nullptr) {
      l.get = reinterpret_cast<GetFileIOInstanceFn>(dlsym(l.module, "GetFileIOInstance"));
      l.release = reinterpret_cast<ReleaseFileIOInstanceFn>(dlsym(l.module, "ReleaseFileIOInstance"));
    }
    return l;
  }();
  return lib;
}

// Maps the benchmark argument shown as "h264": 0 is ProRes and any other value is H.264.
const char* CodecOf(std::int64_t c) { return c == 0 ? "prores" : "h264"; }

void BM_KelFileIO(benchmark::State& state) {
  const std::string path = VideoClip(CodecOf(state.range(0)), static_cast<int>(state.range(1)));
  if (path.empty() || Kel().get == nullptr) {
    state.SkipWithError("no clip or no library");
    return;
  }
  IKelFileIO* io = nullptr;
  Kel().get(&io);
  // Widens byte by byte, which is exact for ASCII paths.
  std::wstring wide(path.begin(), path.end());
  // Open's result is compared with the frame count, so a clip of unexpected length counts as a
  // failure too.
  if (io->Open(wide.c_str(), 0) != kVideoFrames) {
    state.SkipWithError("open failed");
    Kel().release(io);
    return;
  }
  int k = 0;
  for (auto _ : state) {
    QuarroFrameInfo info;
    if (io->Read(k, k, &info, 0, 0, 0) != 0) {
      state.SkipWithError("read failed");
      break;
    }
    // A successful Read hands over a frame that must be released here, or frames would pile up
    // over the iterations.
    info.frame->Release();
    k = (k + 1) % kVideoFrames;
  }
  Kel().release(io);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KelFileIO)
    ->Args({0, 1080})->Args({0, 2160})->Args({1, 1080})->Args({1, 2160})
    ->ArgNames({"h264", "height"})->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_FfmpegDecode(benchmark::State& state) {
  const std::string path = VideoClip(CodecOf(state.range(0)), static_cast<int>(state.range(1)));
  // Without the option ffmpeg chooses its own thread count.
  const std::string threads = state.range(2) == 1 ? "-threads 1 " : "";
  const std::string cmd = "ffmpeg -v error " + threads + "-i " + path + " -f null -";
  for (auto _ : state) {
    // The empty path is tested first, so no command is run without an input.
    if (path.empty() || std::system(cmd.c_str()) != 0) {
      state.SkipWithError("ffmpeg failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kVideoFrames);
}
BENCHMARK(BM_FfmpegDecode)
    ->Args({0, 1080, 1})->Args({0, 1080, 0})->Args({0, 2160, 1})->Args({0, 2160, 0})
    ->Args({1, 1080, 1})->Args({1, 1080, 0})->Args({1, 2160, 1})->Args({1, 2160, 0})
    ->ArgNames({"h264", "height", "one_thread"})->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
