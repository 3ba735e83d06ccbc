// Clip list loading: the completion that wraps a scan's clips into GUI clip
// objects (5,000 fake engine clips, clips per second), and a folder of 500
// of our MXF clips loaded end to end through the clip list manager beside
// the bare engine scan through the exported API on the same folder.
#include "FakeEngine.h"
#include "GuiMedia.h"

#include "Engine/ClipListManager/cliplistmanager.h"
#include "Engine/ccliplistnotifier.h"

#include <fendrel/Result.h>
#include <fendrel/Structure.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

// One signal from another thread, waited for on the benchmark thread.
class Latch {
 public:
  void Open() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_open = true;
    m_cond.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(m_lock);
    m_cond.wait(lock, [&] { return m_open; });
    m_open = false;
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_cond;
  bool m_open = false;
};

void BM_CompletionWrapsFakeClips(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  QTemporaryDir dir;
  const QString folder = dir.path();
  fakes::FakeLocalHost host;
  host.mediaPaths.insert(folder.toStdWString());
  host.onCreateStructure = [count](fakes::FakeStructure& s) {
    for (int i = 0; i < count; ++i) {
      fakes::FakeClip* clip = s.AddClip(s.root + L"/C" + std::to_wstring(i) + L".MXF");
      clip->meta->displayName = L"Clip " + std::to_wstring(i);
    }
  };
  ClipListManager manager;
  manager.setLocalHost(&host);
  CClipListNotifier* list = nullptr;
  if (!manager.loadFolder(folder, &list)) {
    state.SkipWithError("no loader");
    return;
  }
  Latch filled;
  // Runs on the operator's worker right after the last clip was added.
  QObject::connect(list, &CClipListNotifier::sigNotifyClipListUpdate, list, [&] { filled.Open(); },
                   Qt::DirectConnection);
  for (auto _ : state) {
    state.PauseTiming();
    list->clearClips();  // the previous round's objects go outside the timing
    state.ResumeTiming();
    // The previous scan's end clears the loader's busy flag just after the
    // update signal: until then a new scan is refused.
    while (!manager.cancelLoad(list)) std::this_thread::yield();
    filled.Wait();
  }
  manager.waitAllLoaders();
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["clips"] = count;
}
BENCHMARK(BM_CompletionWrapsFakeClips)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

// 500 small clips of our MXF writer, written once.
const QString& clipFolder() {
  static QTemporaryDir dir;
  static const QString folder = [] {
    const QString path = dir.path() + "/CARD";
    QDir().mkpath(path);
    char name[32];
    for (int i = 0; i < 500; ++i) {
      std::snprintf(name, sizeof name, "/A%03dC%03d.MXF", i / 100, i % 100);
      guimedia::writeRawClip((path + name).toStdString(), 3, static_cast<std::uint32_t>(i) * 10, i + 1);
    }
    return path;
  }();
  return folder;
}

class Completion : public corvel::IStateListener {
 public:
  corvel::RESULT NotifyStateChanged(corvel::CResult*, std::uint32_t) override {
    latch.Open();
    return 0;
  }
  corvel::RESULT NotifyEvent(corvel::CResult*, std::uint32_t) override { return 0; }
  corvel::RESULT NotifyProgress(corvel::CResult*, std::uint32_t) override { return 0; }
  Latch latch;
};

// The bare engine: open the folder, scan it asynchronously, wait for the
// listener, list the clips, close the folder.
void BM_EngineScan500Clips(benchmark::State& state) {
  const std::wstring root = clipFolder().toStdWString();
  guimedia::Engine engine;
  if (!engine.ok()) {
    state.SkipWithError("engine did not start");
    return;
  }
  std::size_t clips = 0;
  for (auto _ : state) {
    corvel::IStructure* structure = nullptr;
    engine.host()->CreateStructure(root.c_str(), corvel::STRUCTURE_TYPE_FOLDER, &structure);
    corvel::IStructureOperator* op = nullptr;
    structure->GetOperator(&op);
    Completion completion;
    op->AddStateListener(&completion);
    corvel::CStructureOperationResult result;
    op->Update(true, &result);
    completion.latch.Wait();
    std::vector<corvel::IClip*> list;
    structure->GetClipList(&list);
    clips = list.size();
    op->RemoveStateListener(&completion);
    engine.host()->DeleteStructure(structure);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(clips));
  state.counters["clips"] = static_cast<double>(clips);
}
BENCHMARK(BM_EngineScan500Clips)->Unit(benchmark::kMillisecond)->UseRealTime();

// The GUI's road: classify the folder, open it, scan it, wrap every clip
// into a clip object of the folder's list, and release it all again.
void BM_GuiLoad500Clips(benchmark::State& state) {
  const QString folder = clipFolder();
  guimedia::Engine engine;
  if (!engine.ok()) {
    state.SkipWithError("engine did not start");
    return;
  }
  qsizetype clips = 0;
  for (auto _ : state) {
    ClipListManager manager;
    manager.setLocalHost(engine.host());
    CClipListNotifier* list = nullptr;
    if (!manager.loadFolder(folder, &list)) {
      state.SkipWithError("no loader");
      break;
    }
    Latch filled;
    QObject::connect(list, &CClipListNotifier::sigNotifyClipListUpdate, list, [&] { filled.Open(); },
                     Qt::DirectConnection);
    if (!manager.cancelLoad(list)) {
      state.SkipWithError("no scan");
      break;
    }
    filled.Wait();
    clips = list->clipList().size();
  }
  state.SetItemsProcessed(state.iterations() * clips);
  state.counters["clips"] = static_cast<double>(clips);
}
BENCHMARK(BM_GuiLoad500Clips)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The managers' destructor messages would fill the report.
  qputenv("QT_LOGGING_RULES", "default.debug=false");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
