// Export job building and the task queue's progress road, on the task
// core's driven transcoders:
// - a batch of 500 clips: validation, one record per clip and
//   TaskManager::addTask for each (goal: under 2 s a batch);
// - 1,000 progress callbacks a second from an engine thread while the GUI
//   thread's event loop also runs a 5 ms timer: the largest delay of that
//   timer (goal: under 100 ms) and how long the callbacks' notices wait in
//   the GUI thread's queue.
#include "../gui/Engine/tests/tasks/TaskFakes.h"
#include "../gui/TaskQueue/tests/jobs/ExportJobsSupport.h"
#include "Engine/TaskManager/taskexecutor.h"
#include "Engine/taskmanager.h"
#include "TaskQueue/exportjobs.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

constexpr int kBatchClips = 500;

void BM_GuiExportBatch500Clips(benchmark::State& state) {
  exportjobstest::ClipSet clips;
  QList<CClipDataNotifier*> batch;
  for (int i = 0; i < kBatchClips; ++i) {
    batch.append(clips.add(QStringLiteral("A%1C002.MXF").arg(i, 3, 10, QLatin1Char('0')), 5, 4096, 2160, 4));
  }
  ExportDialogState dialog = exportjobstest::dpxState();
  dialog.exportAudio = true;
  dialog.channelPairs.fill(true);
  double worst = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    auto host = std::make_unique<taskfakes::TaskHost>();
    auto manager = std::make_unique<TaskManager>();
    manager->setLocalHost(host.get());
    ExportJobBuilder builder(dialog, ExportJobBuilder::submitTo(*manager));
    state.ResumeTiming();
    QElapsedTimer timer;
    timer.start();
    const QList<errorInfoList> errors = builder.submitClips(batch);
    worst = std::max(worst, static_cast<double>(timer.nsecsElapsed()) / 1e9);
    state.PauseTiming();
    if (!errors.isEmpty() || manager->executors().size() != kBatchClips) {
      state.SkipWithError("the batch was not submitted whole");
    }
    manager.reset();
    host.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kBatchClips);
  state.counters["worst_batch_s"] = worst;
  state.counters["under_2s"] = worst < 2.0 ? 1 : 0;
}
BENCHMARK(BM_GuiExportBatch500Clips)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// One second of progress at 1 kHz from an engine thread.
void BM_GuiExportProgress1kHz(benchmark::State& state) {
  constexpr int kCallbacks = 1000;
  constexpr auto kPeriod = std::chrono::microseconds(1000);
  constexpr int kTimerMs = 5;
  double worstLagMs = 0.0;
  double worstQueueMs = 0.0;
  int delivered = 0;
  for (auto _ : state) {
    taskfakes::TaskHost host;
    exportjobstest::ClipSet clips;  // outlives the manager's tasks
    CClipDataNotifier* clip = clips.add(QStringLiteral("A001C002.MXF"));
    TaskManager manager;
    manager.setLocalHost(&host);
    TaskRecord record;
    record.transcodeParam.video_format = corvel::FORMAT_TYPE_DPX;
    record.transcodeParam.output_path = L"/out/A001_%07d.dpx";
    record.transcodeParam.video_param = corvel::ParamDPX{};
    if (!manager.addTask(clip, record, 0)) {
      state.SkipWithError("addTask refused");
      break;
    }
    TaskDataNotifier* task = manager.executors().last()->task();
    if (!emit task->sigExcute()) {
      state.SkipWithError("the task did not start");
      break;
    }
    taskfakes::DrivenTranscoder* engine = host.transcoder(0);

    // The GUI's side: each notice reads the progress, as the queue window does.
    std::atomic<std::int64_t> lastSentNs{0};
    QElapsedTimer clock;
    clock.start();
    int notices = 0;
    double queueMs = 0.0;
    QObject receiver;
    QObject::connect(task, &TaskDataNotifier::sigProgressChange, &receiver, [&](TaskDataNotifier* t) {
      if (t->result() != nullptr) benchmark::DoNotOptimize(t->result()->GetTranscodeProgress());
      ++notices;
      queueMs = std::max(queueMs, static_cast<double>(clock.nsecsElapsed() - lastSentNs.load()) / 1e6);
    }, Qt::QueuedConnection);
    double lagMs = 0.0;
    qint64 lastTick = clock.nsecsElapsed();
    QTimer ticker;
    ticker.setInterval(kTimerMs);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      const qint64 now = clock.nsecsElapsed();
      lagMs = std::max(lagMs, static_cast<double>(now - lastTick) / 1e6 - kTimerMs);
      lastTick = now;
    });
    ticker.start();

    QEventLoop loop;
    std::atomic<bool> done{false};
    std::thread engineThread([&] {
      auto next = std::chrono::steady_clock::now();
      for (int i = 1; i <= kCallbacks; ++i) {
        next += kPeriod;
        std::this_thread::sleep_until(next);
        lastSentNs.store(clock.nsecsElapsed());
        engine->progress(100.0f * static_cast<float>(i) / kCallbacks);
      }
      done.store(true);
    });
    QTimer finish;
    QObject::connect(&finish, &QTimer::timeout, [&] {
      if (done.load()) loop.quit();
    });
    finish.start(10);
    loop.exec();
    engineThread.join();
    QCoreApplication::processEvents();
    worstLagMs = std::max(worstLagMs, lagMs);
    worstQueueMs = std::max(worstQueueMs, queueMs);
    delivered = notices;
    engine->report(corvel::CTranscodeResult::TRANSCODE_STATE_FINISHED);
    QCoreApplication::processEvents();
  }
  state.counters["gui_lag_max_ms"] = worstLagMs;
  state.counters["notice_wait_max_ms"] = worstQueueMs;
  state.counters["notices"] = delivered;
  state.counters["under_100ms"] = worstLagMs < 100.0 ? 1 : 0;
}
BENCHMARK(BM_GuiExportProgress1kHz)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // One debug line per clip would fill the report.
  qputenv("QT_LOGGING_RULES", "default.debug=false");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
