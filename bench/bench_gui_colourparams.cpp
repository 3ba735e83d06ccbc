// The grading panel's colour calculation, which runs on every slider move
// (goal: 10,000 calls well under 0.5 s), and the LUT library scan over 500
// LUT files registered with a recording engine stand-in.
#include "Engine/Grading/cparameterCalc.h"

#include <FakeRawDevelopment.h>

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <vector>

namespace {

// Both overrides do nothing, so the timed calls carry no cost from drawing or storing scope
// targets.
class Quiet : public IScopeTargetSink {
 public:
  void setWaveformScale(bool, bool, int) override {}
  void setVecscopeTarget(int, int) override {}
};

// Each row starts from the defaults and sets only the fields named here, so the six rows give the
// calculation different inputs. The caller takes an index modulo the row count, so the list must
// not be empty.
std::vector<ParamSettingData> panelRows() {
  std::vector<ParamSettingData> rows(6);
  rows[0].cinema.input.materialColor = "RAW/V-QRL";
  rows[0].cinema.input.lut.lutColor = "P3D65.QG1";
  rows[1].cinema.input.materialColor = "Rec709";
  rows[2].cinema.input.materialColor = "Rec709(toHDR)";
  rows[2].cinema.input.inputInvOotf = "Q-Log3(Live)";
  rows[3].cinema.input.lut.workSpace = "Rec2020/Q-Log3";
  rows[3].cinema.viewer.hdrEotf = "HLG Variable";
  rows[3].cinema.viewer.hdrOotf = "Bypass";
  rows[4].cinema.input.lut.lutColor = "ACES Primaries 1";
  rows[4].cinema.viewer.acesLmt = "None";
  rows[4].cinema.viewer.acesOdt = "Rec.709";
  rows[5].cinema.cdl.check = true;
  rows[5].cinema.cdl.contrast = 0.5;
  rows[5].cinema.viewer.monitorLut = "3.QLog2_709";
  return rows;
}

void BM_CalcColorParams(benchmark::State& state) {
  fakes::FakeRawDevelopment raw;
  raw.lutTypes[L"709(800)"] = 0;
  CParameterCalc calc;
  calc.setRawDevelopment(&raw);
  Quiet sink;
  calc.setScopeTargetSink(&sink);
  // Rows and metadata are built once, before the loop, to keep string construction out of the
  // timing.
  const std::vector<ParamSettingData> rows = panelRows();
  clipMetaText meta;
  CParameterCalc::readMetaParams(meta, nullptr, 0);
  ColorParam out;
  std::size_t i = 0;
  for (auto _ : state) {
    // Cycles through the rows so that no two successive calls get the same settings: calls 0 to 5
    // take rows 0 to 5, call 6 takes row 0 again.
    calc.calcColorParams(&out, CParameterCalc::calcMode(), rows[i++ % rows.size()], meta);
    benchmark::DoNotOptimize(out.asc_cdl[0]);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CalcColorParams);

void BM_UpdateLuts500(benchmark::State& state) {
  QTemporaryDir dir;
  const QString program = dir.path() + "/Data/";
  const QString user = dir.path() + "/User/";
  const QStringList folders = {"ACEScct/1.2/1.2", "LookProfile", "LookProfile/QGamut3", "OutputLut", "System"};
  for (int i = 0; i < 500; ++i) {
    // The first 400 files go round the five program folders, 80 in each, and the last 100 go to
    // the user folder. File 7 becomes LookProfile/QGamut3/lut007.cube, file 450 becomes
    // Lut/lut450.cube under User.
    const QString folder = (i < 400 ? program + folders[i % folders.size()] : user + "Lut") + "/";
    QDir().mkpath(folder);
    QFile f(folder + QString("lut%1.cube").arg(i, 3, 10, QChar('0')));
    if (!f.open(QIODevice::WriteOnly)) state.SkipWithError("cannot write the fixture");
    f.write("LUT_3D_SIZE 2\r\n");
  }
  for (auto _ : state) {
    fakes::FakeRawDevelopment raw;
    CParameterCalc calc;
    calc.setRawDevelopment(&raw);
    calc.setDataFolders(program, user);
    calc.updateLuts();
    benchmark::DoNotOptimize(calc.lutLists().lists[0].size());
  }
}
BENCHMARK(BM_UpdateLuts500)->Unit(benchmark::kMillisecond);

}  // namespace

// This main creates no Qt application object, so code measured here must not need widgets or an
// event loop.
BENCHMARK_MAIN();
