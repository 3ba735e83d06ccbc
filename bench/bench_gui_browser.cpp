// The clip browser on a folder of 500 of our colour-bar RAW clips on the
// real engine: the time until every tile has its thumbnail, and the GUI
// thread's longest stall meanwhile (the lateness of a 5 ms timer); then
// the longest stall while the list scrolls page by page in mode 0 and 2.
// Goal: no stall over 50 ms.
#include "GuiMedia.h"

#include "ClipBrowser/cclipbrowser.h"
#include "ClipBrowser/cclipitem.h"
#include "ClipBrowser/ccliplistview.h"
#include "Engine/cclipdatanotifier.h"
#include "Engine/cengine.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

constexpr int kClips = 500;

const QString& clipFolder() {
  static QTemporaryDir dir;
  static bool written = false;
  if (!written) {
    for (int i = 0; i < kClips; ++i) {
      guimedia::writeBarsClip((dir.path() + QString("/B%1.MXF").arg(i, 4, 10, QLatin1Char('0'))).toStdString(), 2,
                              static_cast<std::uint32_t>(i * 10), static_cast<std::uint32_t>(i + 1));
    }
    written = true;
  }
  static const QString path = dir.path();
  return path;
}

// The longest lateness of a 5 ms timer while it runs.
class StallProbe {
 public:
  StallProbe() {
    m_timer.setInterval(5);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      const qint64 now = m_clock.nsecsElapsed();
      if (m_last >= 0) m_worst = std::max(m_worst, now - m_last - 5'000'000);
      m_last = now;
    });
    m_clock.start();
    m_timer.start();
  }
  double worstMs() const { return static_cast<double>(m_worst) / 1e6; }

 private:
  QTimer m_timer;
  QElapsedTimer m_clock;
  qint64 m_last = -1;
  qint64 m_worst = 0;
};

bool allThumbnails(const CClipBrowser& browser) {
  if (browser.clipModel()->rowCount() != kClips) return false;
  for (int row = 0; row < kClips; ++row) {
    CClipItem* item = browser.clipModel()->clipItem(row);
    if (item == nullptr || item->clip() == nullptr || item->clip()->thumbnail().isNull()) return false;
  }
  return true;
}

struct Browser {
  std::unique_ptr<CEngine> engine = std::make_unique<CEngine>();
  std::unique_ptr<CClipBrowser> browser = std::make_unique<CClipBrowser>();
  Browser() {
    browser->setEngine(engine.get());
    browser->resize(1600, 900);
    browser->show();
  }
  ~Browser() { browser.reset(); }
};

void BM_BrowserThumbnails(benchmark::State& state) {
  const QString folder = clipFolder();
  double worst = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto b = std::make_unique<Browser>();
    StallProbe probe;
    state.ResumeTiming();
    b->browser->selectFolder(folder);
    QElapsedTimer limit;
    limit.start();
    while (!allThumbnails(*b->browser) && limit.elapsed() < 600000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    state.PauseTiming();
    if (!allThumbnails(*b->browser)) state.SkipWithError("thumbnails missing after 600 s");
    worst = std::max(worst, probe.worstMs());
    b.reset();
    state.ResumeTiming();
  }
  state.counters["clips"] = kClips;
  state.counters["worst_stall_ms"] = worst;
}

void BM_BrowserScroll(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  Browser b;
  b.browser->selectFolder(clipFolder());
  QElapsedTimer limit;
  limit.start();
  while (!allThumbnails(*b.browser) && limit.elapsed() < 600000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  if (!allThumbnails(*b.browser)) {
    state.SkipWithError("thumbnails missing");
    return;
  }
  b.browser->setDisplayMode(mode);
  QCoreApplication::processEvents();
  QScrollBar* bar = b.browser->clipView()->verticalScrollBar();
  double worst = 0;
  double firstPass = -1;
  for (auto _ : state) {
    StallProbe probe;
    for (int value = bar->minimum(); value <= bar->maximum(); value += bar->pageStep()) {
      bar->setValue(value);
      // One page's layout and paint, as the event loop would run it.
      QElapsedTimer step;
      step.start();
      QCoreApplication::processEvents();
      worst = std::max(worst, static_cast<double>(step.nsecsElapsed()) / 1e6);
    }
    bar->setValue(bar->minimum());
    QCoreApplication::processEvents();
    worst = std::max(worst, probe.worstMs());
    if (firstPass < 0) {
      firstPass = worst;  // the pass that hosts every tile for the first time
      worst = 0;
    }
  }
  state.counters["first_pass_stall_ms"] = firstPass;
  state.counters["pages"] = bar->pageStep() > 0 ? (bar->maximum() - bar->minimum()) / bar->pageStep() + 1 : 0;
  // Passes after the first: every tile hosted already.
  state.counters["worst_stall_ms"] = worst;
}

}  // namespace

BENCHMARK(BM_BrowserThumbnails)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_BrowserScroll)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
