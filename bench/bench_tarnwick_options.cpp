// Tarnwick's front end: parsing and validating a command line that names
// every option (one of the mutually exclusive metadata switches), per run.
// The figure is to be read beside an export, which takes seconds.
#include "FrontEnd.h"
#include "OptionGroups.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Built once during static initialisation, before main, so making these wide strings is not part
// of the timed work. Each value is an element of its own after its option, as a shell would split
// it: L"--in", L"10". Some values begin with a dash themselves, such as -100 for --sharpness and
// -0.1 for --lineargainb.
const std::vector<std::wstring> kEveryOption = {
    L"tarnwick",
    // INPUT, OUTPUT
    L"-I", L"/media/card/A001C001.MXF", L"--in", L"10", L"--out", L"200", L"--duration", L"100", L"-D", L"/tmp/out",
    L"-O", L"take", L"--digits", L"7", L"--start", L"100", L"--delimiter", L"_", L"--duplication", L"overwrite",
    L"--subfolder",
    // FORMAT_VIDEO and its hidden part
    L"-V", L"EXR", L"--class", L"480", L"--compression", L"piz", L"--exrmeta", L"--width", L"4096", L"--height",
    L"2160", L"--depth", L"16", L"--quality", L"speed", L"--resolution", L"4K", L"--flip", L"hv", L"--scaling",
    L"entire", L"--desqueeze", L"1.3", L"--aspect", L"2.39:1", L"--marker", L"--markermask", L"black",
    L"--markerthickness", L"4", L"--markerintensity", L"low", L"--trim", L"--changefps", L"25", L"--sharpness",
    L"-100", L"--exrthread", L"8", L"--dpxin12m", L"--dpxout12m", L"--regen", L"0",
    // FORMAT_AUDIO, OPTION
    L"-A", L"BWF", L"--ch", L"16", L"--ch1", L"--ch2", L"--ch3", L"--ch4", L"--ch5", L"--ch6", L"--ch7", L"--ch8",
    L"--display", L"2", L"--device", L"1",
    // COLOR and its hidden part
    L"--material", L"REC709", L"--range", L"LEGAL", L"--invootf", L"BYPASS", L"--bake", L"ALL", L"--grading",
    L"REC2020_RURI3", L"--color", L"P3DCI", L"--tone", L"my curve", L"--prelut", L"COOL", L"--ei", L"1600",
    L"--kelvin", L"4300", L"--tint", L"2.5", L"--lineargain", L"0.5", L"--lineargainr", L"0.25", L"--lineargaing",
    L"0.1", L"--lineargainb", L"-0.1", L"--ledwallkelvin", L"5600", L"--lightblend", L"50", L"--cdlfile",
    L"grade.cdl", L"--cdlmeta", L"--contrast", L"0.2", L"--brightness", L"1", L"--lift", L"0.1", L"--liftr", L"0.2",
    L"--liftg", L"0.3", L"--liftb", L"0.4", L"--gamma", L"1.1", L"--gammar", L"1.2", L"--gammag", L"1.3",
    L"--gammab", L"1.4", L"--gain", L"1.5", L"--gainr", L"1.6", L"--gaing", L"1.7", L"--gainb", L"1.8", L"--sat",
    L"1.2", L"--postlut", L"mon", L"--eotf", L"HLG_VARIABLE", L"--ootf", L"RURI3LIVE", L"--looktransform", L"07",
    L"--outputtransform", L"REC709", L"--lookprofile", L"WARM", L"--monitorlut", L"mon",
    // META, the report
    L"--metaall", L"--printparam",
};

// The option sets are constructed inside the loop, so no iteration sees values left by the one
// before; their construction and destruction therefore count in the figure. An exit status that
// tests true means the list was refused, and the run then reports an error instead of a time.
// SkipWithError does not leave the loop by itself, hence the break. DoNotOptimize makes a parsed
// result observable, so the compiler cannot drop the work as unused.
void BM_ParseAndValidateEveryOption(benchmark::State& state) {
  for (auto _ : state) {
    OptionSets sets;
    const FrontEndResult result = ReadAndValidate(sets, kEveryOption);
    if (result.exitStatus) {
      state.SkipWithError("the command line was refused");
      break;
    }
    benchmark::DoNotOptimize(sets.color.hdrIn.data());
  }
}
// The unit changes only how the time is printed, not how many iterations run.
BENCHMARK(BM_ParseAndValidateEveryOption)->Unit(benchmark::kMicrosecond);

}  // namespace

// Expands to main, so it must stand outside the unnamed namespace.
BENCHMARK_MAIN();
