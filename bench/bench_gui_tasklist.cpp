// The job list TranscodeList.xml with 500 tasks of 1,024 LUT values each:
// restoring it with the texts of its rows (goal under 2 s) and saving it
// (goal under 1 s), beside xmllint --noout reading the same file.
#include "BenchSupport.h"

#include "TaskQueue/tasklistfile.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QString>

#include <cstdint>
#include <string>

namespace {

// Builds one fixed list of task rows and times three things on it: saving it, restoring it through
// TaskListFile, and an outside xmllint process parsing the file that a save produced. Each
// benchmark works in its own WorkFolder, and the two that read the file save the list first,
// before timing starts. At the end main prints the xmllint time against the restore time from the
// finished runs.
constexpr int kTasks = 500;

TaskListRow sampleRow(int k) {
  TaskListRow row;
  TaskRecord& r = row.record;
  // Names repeat every 100 tasks while the card number cycles through 7: k = 107 gives
  // /media/card2/Clip/A007_C001.mxf.
  r.fileName = QStringLiteral("A%1_C001.mxf").arg(k % 100, 3, 10, QLatin1Char('0'));
  r.clipPath = QStringLiteral("/media/card%1/Clip/").arg(k % 7) + r.fileName;
  r.stateText = k % 3 == 0 ? QStringLiteral("Queued") : QStringLiteral("Succeed");
  r.inFrame = std::uint32_t(k);
  // 480 frames match the 20 seconds between the two mark texts at 24 frames per second.
  r.outFrame = std::uint32_t(k + 480);
  r.mailFinished = QStringLiteral("done@example.com;");
  row.statusText = r.stateText;
  row.markInText = QStringLiteral("01:00:00:00");
  row.markOutText = QStringLiteral("01:00:20:00");
  row.submitTime = QStringLiteral("10:00:00");
  row.startTime = QStringLiteral("10:01:00");
  row.endTime = QStringLiteral("10:09:00");
  row.progress = QStringLiteral("100.0%");
  row.source = QStringLiteral("K90");
  row.target = QStringLiteral("DPX+WAV");
  corvel::TRANSCODE_PARAM& p = r.transcodeParam;
  p.video_format = corvel::FORMAT_TYPE_DPX;
  p.output_path = L"/out/A001_%07d.dpx";
  p.video_param = corvel::ParamDPX{4096, 2160, 12, L"REEL01", false};
  p.audio_format = corvel::FORMAT_TYPE_BWF;
  p.audio_param = corvel::ParamBWF{0x0F};
  ColorParam& c = p.color_param;
  c.ict_lut_data_enable = true;
  // A sawtooth that restarts every 256 entries, scaled a little differently for each task: entry
  // 255 is 85 for k = 0 and about 93.5 for k = 100.
  for (int i = 0; i < 1024; ++i) c.ict_lut_data[i] = float(i % 256) * (1.0f + float(k) / 997.0f) / 3.0f;
  c.ict_gain0 = 0.1f;
  return row;
}

const QList<TaskListRow>& sampleRows() {
  // Built on the first call and shared by all three benchmarks, each of which asks for it before
  // its timed loop.
  static const QList<TaskListRow> rows = [] {
    QList<TaskListRow> list;
    for (int k = 0; k < kTasks; ++k) list.append(sampleRow(k));
    return list;
  }();
  return rows;
}

QString listPath(const benchsupport::WorkFolder& folder) {
  return QString::fromStdString((folder.Path() / "TranscodeList.xml").string());
}

void BM_TaskList_Save500(benchmark::State& state) {
  benchsupport::WorkFolder folder("qm_tasklist_save_");
  TaskListFile file(listPath(folder));
  const QList<TaskListRow>& rows = sampleRows();
  benchsupport::Steady(state, [&] {
    if (!file.save(rows)) state.SkipWithError("save failed");
  });
  state.counters["bytes"] = double(QFile(file.path()).size());
}

void BM_TaskList_Restore500(benchmark::State& state) {
  benchsupport::WorkFolder folder("qm_tasklist_load_");
  const QString path = listPath(folder);
  if (!TaskListFile(path).save(sampleRows())) state.SkipWithError("save failed");
  long long texts = 0;
  benchsupport::Steady(state, [&] {
    TaskListFile file(path);
    const int n = file.load([&](const RestoredTask& task, int) {
      // Adding up the text lengths and touching the last LUT value keep the restored data in use,
      // so the compiler can't drop that work.
      texts += task.texts.output.size() + task.texts.target.size();
      benchmark::DoNotOptimize(task.transcodeParam.color_param.ict_lut_data[1023]);
    });
    if (n != kTasks) state.SkipWithError("not every task was restored");
  });
  benchmark::DoNotOptimize(texts);
}

void BM_TaskList_XmllintNoout500(benchmark::State& state) {
  benchsupport::WorkFolder folder("qm_tasklist_lint_");
  const QString path = listPath(folder);
  if (!TaskListFile(path).save(sampleRows())) state.SkipWithError("save failed");
  const std::string command = "xmllint --noout '" + path.toStdString() + "'";
  for (auto _ : state) {
    const double seconds = benchsupport::TimeCommand(command);
    // A negative time marks a failed command and must not be reported as an iteration time.
    if (seconds < 0) {
      state.SkipWithError("xmllint failed or is missing");
      break;
    }
    state.SetIterationTime(seconds);
  }
}

BENCHMARK(BM_TaskList_Save500)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TaskList_Restore500)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TaskList_XmllintNoout500)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchsupport::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The names carry the suffixes that UseManualTime and UseRealTime add, so a change to either
  // registration must be repeated here.
  reporter.PrintRatios({{"restore 500 tasks: xmllint --noout / ours",
                         {"BM_TaskList_XmllintNoout500/manual_time", "BM_TaskList_Restore500/real_time"}}});
  benchmark::Shutdown();
  return 0;
}
