// Parameter templates: Update of a template tree holding 1,000 templates in
// 50 sub-folders (goal under 1 s), and the stream encoding and decoding of
// 1,000 playlist items' colour records (goal under 0.5 s).
#include "Engine/Grading/cbasetemplate.h"
#include "Engine/Grading/ccolorparamtemplate.h"
#include "ParameterSetting/cedittreeview.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QByteArray>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Times two paths for stored parameters: a template tree updating from a folder of XML files, and
// colour records passing through a QDataStream in memory. The first lays out its files under a
// temporary HOME before the tree is created, so the folder path built here has to agree with the
// one the tree reads. The second repeats a write pass and a read pass on a byte array, without
// files.
constexpr int kFolders = 50;
constexpr int kPerFolder = 20;
constexpr int kItems = 1000;

void BM_TemplateTreeUpdate1000(benchmark::State& state) {
  QTemporaryDir home;
  const QByteArray oldHome = qgetenv("HOME");
  qputenv("HOME", home.path().toUtf8());
  const QString folder = home.path() + "/Documents/Tavrin/Quillmar/Template/Parameter_Cinema/";
  CinemaParam param;
  {
    CCinemaTemplate writer(nullptr);
    const QString first = folder + "folder 00/template 00.XML";
    QDir().mkpath(folder + "folder 00");
    QFile source(first);
    // Order matters: saveFile creates the file that open then reads.
    if (!writer.saveFile(first, &param) || !source.open(QIODevice::ReadOnly)) {
      state.SkipWithError("cannot write the first template");
      return;
    }
    // Read in full before the loop, whose first pass (f = 0, t = 0) opens this same path for
    // writing and truncates it. The files all get these bytes, so the XML writer runs only once.
    const QByteArray bytes = source.readAll();
    for (int f = 0; f < kFolders; ++f) {
      const QString sub = folder + QStringLiteral("folder %1/").arg(f, 2, 10, QLatin1Char('0'));
      QDir().mkpath(sub);
      for (int t = 0; t < kPerFolder; ++t) {
        QFile out(sub + QStringLiteral("template %1.XML").arg(t, 2, 10, QLatin1Char('0')));
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) {
          state.SkipWithError("cannot write a template");
          return;
        }
      }
    }
  }
  CEditTreeView tree;
  tree.initTemplate(3, nullptr);
  for (auto _ : state) {
    tree.slotBtnParamTempleUpdatePress();
    benchmark::DoNotOptimize(tree.rootItem()->childCount());
  }
  int listed = 0;
  // Templates sit two levels down, below the folder items; with each file listed once the sum is
  // 50 x 20 = 1,000.
  for (int i = 0; i < tree.rootItem()->childCount(); ++i) listed += tree.rootItem()->child(i)->childCount();
  state.counters["templates"] = listed;
  qputenv("HOME", oldHome);
}
BENCHMARK(BM_TemplateTreeUpdate1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ColourRecordsEncodeDecode1000(benchmark::State& state) {
  CinemaParam cinema;
  ColorParam color;
  for (int i = 0; i < 1024; ++i) color.ict_lut_data[i] = static_cast<float>(i % 256);
  qint64 bytes = 0;
  for (auto _ : state) {
    QByteArray data;
    {
      // The inner block ends the writing stream before data is read back.
      QDataStream out(&data, QIODevice::WriteOnly);
      for (int i = 0; i < kItems; ++i) {
        CColorParamTemplate::writeColorParam(out, color);
        CCinemaTemplate::writeCinemaParam(out, cinema);
      }
    }
    QDataStream in(data);
    CinemaParam cinemaBack;
    ColorParam colorBack;
    for (int i = 0; i < kItems; ++i) {
      // The stream is sequential, so reads must follow the order of the writes, colour before
      // cinema.
      CColorParamTemplate::readColorParam(in, colorBack, 5.1);
      CCinemaTemplate::readCinemaParam(in, cinemaBack, 5.1);
    }
    // QDataStream keeps its first error, so one check after the loop covers the reads before it.
    if (in.status() != QDataStream::Ok) state.SkipWithError("stream failed");
    bytes = data.size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ColourRecordsEncodeDecode1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  // Unknown flags end the run with 1 before anything is timed.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
