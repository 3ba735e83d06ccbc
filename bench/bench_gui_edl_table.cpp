// The EDL window's event table: a 2000-event EDL filled into the table
// (goal under 2 s), and every row of it then linked to a clip, each link
// recomputing the record timecodes from its row on.
#include "EDL/cedlimport.h"
#include "Engine/Playlist/playlist.h"
#include "Engine/cclipdatanotifier.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTableWidget>

#include <memory>
#include <vector>

namespace {

constexpr int kEvents = 2000;

// The two vectors run in parallel: entry i of both describes table row i, and the item holds its
// own copy of the data. The items sit behind unique_ptr because the window is handed raw pointers,
// which stay valid when the vector grows.
struct Events {
  Events() {
    for (int i = 0; i < kEvents; ++i) {
      EdlItemData d;
      // The number runs from 001 to 999 and then repeats, so events 0, 999 and 1998 share the name
      // A001C001_220101AB.MXF and the reel A001C001.
      d.fileName = QStringLiteral("A%1C001_220101AB.MXF").arg(i % 999 + 1, 3, 10, QLatin1Char('0'));
      d.reelName = d.fileName.left(8);
      d.track = QStringLiteral("V");
      // The same test sets edit and transition, so a D event always has a length and a C event
      // never does. Speed follows its own cycle of seven; both meet at events 0, 35, 70 and so on.
      d.edit = i % 5 == 0 ? QStringLiteral("D") : QStringLiteral("C");
      d.transition = i % 5 == 0 ? QStringLiteral("25") : QString();
      d.speed = i % 7 == 0 ? QStringLiteral("48") : QString();
      // Event 61 runs from 00:01:10:00 to 00:01:12:05, which is 53 frames at 24 per second.
      d.srcIn = QStringLiteral("00:%1:10:00").arg(i % 60, 2, 10, QLatin1Char('0'));
      d.srcOut = QStringLiteral("00:%1:12:05").arg(i % 60, 2, 10, QLatin1Char('0'));
      d.frameMode = static_cast<std::int32_t>(corvel::FRAMEMODE_24);
      data.push_back(d);
      auto item = std::make_unique<PlaylistItem>();
      item->edlData = d;
      items.push_back(std::move(item));
    }
  }
  std::vector<EdlItemData> data;
  std::vector<std::unique_ptr<PlaylistItem>> items;
};

void fill(CEDLImport& window, Events& events) {
  window.slotUpdateEdlRowCount(0, kEvents);
  for (int i = 0; i < kEvents; ++i) {
    window.slotUpdateEdlItem(i, events.data[static_cast<std::size_t>(i)], events.items[static_cast<std::size_t>(i)].get());
  }
}

void BM_EdlTableImport2000(benchmark::State& state) {
  // Declared before the window so that the items outlive it.
  Events events;
  CEDLImport window;
  // This signal returns a value. Sender and receiver share a thread, so the lambda runs inside the
  // emit and its string is what the emitter gets back.
  QObject::connect(&window, &CEDLImport::sigGetRecIn, &window, [] { return QStringLiteral("01:00:00:00"); });
  window.slotInit(kEvents);
  for (auto _ : state) {
    fill(window, events);
    state.PauseTiming();
    if (window.table()->rowCount() != kEvents) state.SkipWithError("rows missing");
    // Emptied off the clock, so the next round fills a cleared table again.
    window.slotClearEdlItem();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_EdlTableImport2000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_EdlTableLinkAll2000(benchmark::State& state) {
  Events events;
  std::vector<std::unique_ptr<CClipDataNotifier>> clips;
  for (int i = 0; i < kEvents; ++i) {
    auto clip = std::make_unique<CClipDataNotifier>();
    // Clip i takes its path and name from event i, so each row is later linked to a clip of
    // matching name.
    clip->setClipPath(QStringLiteral("/card/") + events.data[static_cast<std::size_t>(i)].fileName);
    clip->setFileName(events.data[static_cast<std::size_t>(i)].fileName);
    clip->setTimecodeSource(3);
    clip->setEdlMarkIn(corvel::CTimecode(0, corvel::FRAMEMODE_24));
    clips.push_back(std::move(clip));
  }
  CEDLImport window;
  QObject::connect(&window, &CEDLImport::sigGetRecIn, &window, [] { return QStringLiteral("01:00:00:00"); });
  window.slotInit(kEvents);
  for (auto _ : state) {
    // Clearing and refilling undo the previous round's links untimed; only the linking below is
    // measured.
    state.PauseTiming();
    window.slotClearEdlItem();
    fill(window, events);
    state.ResumeTiming();
    for (int i = 0; i < kEvents; ++i) {
      CClipDataNotifier* clip = clips[static_cast<std::size_t>(i)].get();
      window.slotUpdateEdlItem(i, clip, events.items[static_cast<std::size_t>(i)].get());
      window.slotUpdateEdlTc(i, clip);
    }
  }
}
BENCHMARK(BM_EdlTableLinkAll2000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  // Must come before QApplication, whose constructor picks the platform plugin.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
