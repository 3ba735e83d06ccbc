// Reading a 10,000-event edit decision list: line splitting, frame checks,
// transition merge and the speed and transition arithmetic.
#include "base/EdlReader.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 false positive: -Wrestrict inside std::string for a one-character literal + std::string.
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

namespace {

// Writes one synthetic edit list to the temporary folder before timing starts, then hands its path
// to a fresh parser in each timed pass and deletes it after the loop. The timecode text is made in
// the same 25 fps mode the parser is given, so the two must change together.
std::string Label(std::uint32_t frame) {
  const std::wstring w = corvel::CTimecode(frame, corvel::FRAMEMODE_25).GetString(false, false);
  return std::string(w.begin(), w.end());
}

// Every tenth event is a dissolve pair, every seventh has an M2 speed entry
// and every event carries a clip name.
std::filesystem::path WriteList(int events) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("bench_edl_" + std::to_string(::getpid()) + ".edl");
  std::ofstream out(path, std::ios::binary);
  out << "TITLE: BENCH\r\nFCM: NON-DROP FRAME\r\n\r\n";
  const std::uint32_t length = 50;  // two seconds at 25 fps
  for (int i = 0; i < events; ++i) {
    char number[16];
    std::snprintf(number, sizeof number, "%05d", i + 1);
    const std::string reel = "R" + std::to_string(i % 500);
    // Sources start at one hour (90000 frames) and step ten seconds, repeating after 100 events;
    // record times run on without gaps. Event i = 3 has src 90750 (01:00:30:00) and rec 150
    // (00:00:06:00).
    const std::uint32_t src = 25 * 3600 + static_cast<std::uint32_t>(i % 100) * 250;
    const std::uint32_t rec = static_cast<std::uint32_t>(i) * length;
    // A dissolve needs an outgoing clip, so event 0 is left out. At i = 10 the first line is a
    // zero-length cut on R9 at its source out, 92300, and the second, under the same number,
    // dissolves to R10 over 20 frames.
    if (i > 0 && i % 10 == 0) {
      const std::string prevReel = "R" + std::to_string((i - 1) % 500);
      const std::uint32_t prevOut = 25 * 3600 + static_cast<std::uint32_t>((i - 1) % 100) * 250 + length;
      out << number << "  " << prevReel << " V     C        " << Label(prevOut) << ' ' << Label(prevOut) << ' '
          << Label(rec) << ' ' << Label(rec) << "\r\n";
      out << number << "  " << reel << " V     D    020 ";
    } else {
      out << number << "  " << reel << " V     C        ";
    }
    out << Label(src) << ' ' << Label(src + length) << ' ' << Label(rec) << ' ' << Label(rec + length) << "\r\n";
    if (i % 7 == 0) out << "M2    " << reel << "       050.0                " << Label(src) << "\r\n";
    out << "* FROM CLIP NAME: " << reel << "C" << i << "\r\n\r\n";
  }
  return path;
}

void BM_ParseEdl10000(benchmark::State& state) {
  const std::filesystem::path path = WriteList(10000);
  const std::string narrow = path.string();
  const std::wstring wide(narrow.begin(), narrow.end());
  std::size_t events = 0;
  for (auto _ : state) {
    // Parser and list live inside the loop so that no pass inherits events or capacity from the
    // one before; their set-up and release are timed too.
    corvel::CEDLParser parser;
    std::vector<EDL_EVENT> list;
    if (parser.Parse(wide.c_str(), corvel::FRAMEMODE_25, &list) != corvel::rc::OK) {
      state.SkipWithError("the generated list did not parse");
      // Leaving by break rather than return still reaches the removal of the file.
      break;
    }
    // Taken from the parser's result, not the 10000 written, so the item rate counts what the list
    // really holds.
    events = list.size();
    benchmark::DoNotOptimize(list.data());
  }
  state.counters["events"] = static_cast<double>(events);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(events));
  std::filesystem::remove(path);
}
BENCHMARK(BM_ParseEdl10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
