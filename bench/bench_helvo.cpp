// The recording-codec encoder layer: pictures a second, synchronous (on the
// calling thread) and threaded (its own coding thread, submission and fetch
// from two threads), at 1920x1080 25p and 3840x2160 59.94 class 480.
#include "HelvoPictures.h"
#include "helvo/HelvoEncoder.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

// Benchmarks pick an entry by its index in kFormats, which arrives as state.range(0); code goes to
// Initialize unchanged.
struct Format {
  std::int32_t code;
  int width;
  int height;
};

constexpr Format kFormats[] = {{1104, 1920, 1080}, {2207, 3840, 2160}};

// Builds the 120-byte block handed to Initialize. The array starts zeroed, so every byte not
// written here stays 0.
std::array<unsigned char, 120> Settings(bool threaded, std::uint32_t threads) {
  std::array<unsigned char, 120> r{};
  auto put = [&r](std::size_t off, std::uint32_t v) {
    // Stores v low byte first whatever the host's byte order: put(0, 120) gives bytes 120, 0, 0,
    // 0.
    for (int i = 0; i < 4; ++i) r[off + i] = static_cast<unsigned char>(v >> (8 * i));
  };
  put(0, 120);
  put(44, threaded ? 1 : 0);
  put(48, 1);
  r[66] = threaded ? 1 : 0;
  put(68, threads);
  return r;
}

using helvobench::Planes;

void BM_HelvoSynchronous(benchmark::State& state) {
  const Format& f = kFormats[state.range(0)];
  helvo::HelvoEncoder* e = createTavrinHelvoEncoder();
  const auto settings = Settings(false, static_cast<std::uint32_t>(state.range(1)));
  std::uint32_t maxBytes = 0;
  // SkipWithError does not leave the function, but it makes the loop below run no iterations, so
  // control still reaches the destroy call.
  if (e->Initialize(f.code, settings.data(), &maxBytes, nullptr) != 0) state.SkipWithError("initialise");
  std::vector<Planes> pictures;
  for (int i = 0; i < 4; ++i) pictures.emplace_back(f.width, f.height, i);
  std::vector<unsigned char> out(maxBytes);
  std::int64_t n = 0;
  for (auto _ : state) {
    const Planes& p = pictures[static_cast<std::size_t>(n++ % 4)];
    // Passed by address, so it is set back to the full buffer size before each call.
    std::uint32_t bytes = maxBytes;
    e->Encode(p.y.data(), static_cast<std::uint32_t>(p.y.size() * 2), p.cb.data(),
              static_cast<std::uint32_t>(p.cb.size() * 2), p.cr.data(), static_cast<std::uint32_t>(p.cr.size() * 2),
              false, out.data(), &bytes, 0);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(n);
  destroyTavrinHelvoEncoder(e);
}

void BM_HelvoThreaded(benchmark::State& state) {
  const Format& f = kFormats[state.range(0)];
  const auto threads = static_cast<std::uint32_t>(state.range(1));
  std::vector<Planes> pictures;
  for (int i = 0; i < 4; ++i) pictures.emplace_back(f.width, f.height, i);
  constexpr int kPictures = 16;
  // Each iteration builds, runs and destroys a whole encoder, so start-up and shutdown count in
  // the time; only the pictures are made beforehand.
  for (auto _ : state) {
    helvo::HelvoEncoder* e = createTavrinHelvoEncoder();
    const auto settings = Settings(true, threads);
    std::uint32_t maxBytes = 0;
    e->Initialize(f.code, settings.data(), &maxBytes, nullptr);
    // Started before the first Encode so that output is drained while pictures are still going in.
    std::thread fetcher([e, maxBytes] {
      std::vector<unsigned char> out(maxBytes);
      for (int i = 0; i < kPictures; ++i) {
        while (e->PollOutput() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::uint32_t bytes = maxBytes;
        e->FetchOutput(out.data(), &bytes);
      }
    });
    for (int i = 0; i < kPictures; ++i) {
      const Planes& p = pictures[static_cast<std::size_t>(i % 4)];
      // No output buffer is given here; coded pictures leave through FetchOutput on the other
      // thread.
      std::uint32_t bytes = 0;
      e->Encode(p.y.data(), static_cast<std::uint32_t>(p.y.size() * 2), p.cb.data(),
                static_cast<std::uint32_t>(p.cb.size() * 2), p.cr.data(),
                static_cast<std::uint32_t>(p.cr.size() * 2), false, nullptr, &bytes, 0);
    }
    // The order matters: the end is signalled after the last picture, and the fetcher is joined
    // before the encoder it uses is destroyed.
    e->EndOfStream();
    fetcher.join();
    destroyTavrinHelvoEncoder(e);
  }
  state.SetItemsProcessed(state.iterations() * kPictures);
}

}  // namespace

// Args are the format index and the thread count: {1, 2} is 3840x2160 with two threads.
BENCHMARK(BM_HelvoSynchronous)->Args({0, 2})->Args({1, 2})->Unit(benchmark::kMillisecond)->UseRealTime();
// One iteration already codes 16 pictures. Real time is used because the coding threads' work
// would not show in this thread's processor time.
BENCHMARK(BM_HelvoThreaded)->Args({0, 8})->Args({1, 8})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

BENCHMARK_MAIN();
