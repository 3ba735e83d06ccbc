// Parse and format speed of the metadata value texts, per value type
// (items/s = values per second), and of dark-property byte values.
#include "metadata/DarkPropertyValues.h"
#include "metadata/LabelTables.h"
#include "metadata/ValueText.h"

#include <benchmark/benchmark.h>

namespace {

// One fixed locale goes to the parse and format calls, so the results do not shift with the user's
// regional settings.
const std::locale kClassic = std::locale::classic();

template <class T>
void BM_Parse(benchmark::State& state, std::string text) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(fromString<T>(text, kClassic));
  }
  state.SetItemsProcessed(state.iterations());
}

// The text is parsed once before the loop, so it must be valid for T, and the time measured is
// that of toString alone.
template <class T>
void BM_Format(benchmark::State& state, std::string text) {
  const T value = fromString<T>(text, kClassic);
  for (auto _ : state) {
    benchmark::DoNotOptimize(toString<T>(value, kClassic));
  }
  state.SetItemsProcessed(state.iterations());
}

// Adds a parse and a format benchmark for one value type from the same text. For example, "bool"
// gives BM_Parse/bool and BM_Format/bool.
template <class T>
void registerType(const std::string& name, const std::string& text) {
  benchmark::RegisterBenchmark(("BM_Parse/" + name).c_str(), BM_Parse<T>, text);
  benchmark::RegisterBenchmark(("BM_Format/" + name).c_str(), BM_Format<T>, text);
}

// Has to run before RunSpecifiedBenchmarks, or these types are missing from the run. The
// benchmarks under the BENCHMARK macro register themselves during static initialisation.
void registerTypes() {
  registerType<std::uint8_t>("uint8", "200");
  registerType<std::int16_t>("int16", "-1234");
  registerType<std::uint16_t>("uint16", "5600");
  // 4000000000 is above the signed 32-bit limit of 2147483647 but below the unsigned one of
  // 4294967295, so it uses the upper half of the range.
  registerType<std::uint32_t>("uint32", "4000000000");
  registerType<bool>("bool", "true");
  registerType<TavrinRational<std::uint8_t>>("rational8", "16/9");
  registerType<TavrinRational<std::uint32_t>>("rational32", "1234/100");
  registerType<MXFRational>("MXFRational", "24000/1001");
  registerType<TavrinTriple>("triple", "35/1; 30/1; 1234/100");
  registerType<Decimal16>("Decimal16", "1.5");
  registerType<KLVKey>("KLVKey", "06.0E.2B.34.04.01.01.01.0E.06.04.01.01.01.01.00");
  registerType<MXFDataStream>("MXFDataStream_16bytes", "000102030405060708090A0B0C0D0E0F");
  // The doubled backslash puts the four characters \x0A into the text, not a line feed, so the
  // parser is given an escape sequence.
  registerType<std::string>("text", "Scene 12, take 3\\x0A");
  registerType<std::vector<MXFRational>>("MXFRationalList_9", "1/1, 0/1, 0/1, 0/1, 1/1, 0/1, 0/1, 0/1, 1/1");
  registerType<std::vector<Binary16>>("Binary16List_6", "1, 0.5, -2, 0.25, 1.5, 3");
}

void BM_ParsePercentage(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(parsePercentage<std::uint16_t>("150%", kClassic));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParsePercentage);

void BM_FormatPercentage(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(formatPercentage<std::uint16_t>(150, kClassic));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatPercentage);

void BM_ParseEnumeration(benchmark::State& state) {
  // The table is fetched before the loop, so building it on first use would not count towards the
  // lookup.
  const EnumTable& table = lightingPresetNames();
  for (auto _ : state) {
    benchmark::DoNotOptimize(parseEnumeration("Underwater Automatic", "LightingPreset", table, kClassic, true));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseEnumeration);

void BM_FormatEnumeration(benchmark::State& state) {
  const EnumTable& table = lightingPresetNames();
  for (auto _ : state) {
    benchmark::DoNotOptimize(formatEnumeration(35, table, kClassic));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatEnumeration);

void BM_ParseDecimalRational(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(parseDecimalRational<std::int32_t>("-123.456", kClassic, 1));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseDecimalRational);

void BM_FormatDecimalRational(benchmark::State& state) {
  // -123456/1000 is -123.456, the same number that BM_ParseDecimalRational reads as text.
  const MXFRational r{-123456, 1000};
  for (auto _ : state) {
    benchmark::DoNotOptimize(formatDecimalRational<std::int32_t>(r, 3, kClassic, 1));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatDecimalRational);

void BM_LabelLookupByKey(benchmark::State& state) {
  const LabelTable& table = gammaEquationLabels();
  // Index 40 is the 41st row, so the label table must hold at least 41 rows. The key is taken out
  // beforehand, leaving findText as the timed work.
  const KLVKey key = table.rows()[40].key;
  for (auto _ : state) {
    benchmark::DoNotOptimize(table.findText(key));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LabelLookupByKey);

// The opposite direction to BM_LabelLookupByKey, on the same table: from text to key.
void BM_LabelLookupByText(benchmark::State& state) {
  const LabelTable& table = gammaEquationLabels();
  for (auto _ : state) {
    benchmark::DoNotOptimize(table.findKey("t-log3-cine"));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LabelLookupByText);

void BM_DecodeTriple(benchmark::State& state) {
  // The input comes from the matching encoder, so it follows whatever layout the decoder expects.
  // Encoding happens once, outside the timing.
  const ByteVector bytes = encodeDarkPropertyValue(TavrinTriple{{{{35, 1}, {30, 1}, {1234, 100}}}});
  for (auto _ : state) {
    benchmark::DoNotOptimize(decodeDarkPropertyValue<TavrinTriple>(bytes));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeTriple);

void BM_DecodeDecimal16(benchmark::State& state) {
  const ByteVector bytes = {0xD5, 0xDC};
  for (auto _ : state) {
    benchmark::DoNotOptimize(decodeDarkPropertyValue<Decimal16>(bytes));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeDecimal16);

void BM_Binary16FromFloat(benchmark::State& state) {
  // The input changes on each pass so that the conversion cannot be reduced to a constant. Steps
  // of 0.37 reach 60000 after roughly 162,000 passes and then start again, which stays below
  // 65504, the largest finite half-precision value. The addition and the comparison are part of
  // the measured time.
  float x = 0.1f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Binary16::fromFloat(x));
    x += 0.37f;
    if (x > 60000.f) x = 0.1f;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Binary16FromFloat);

}  // namespace

// Written out in place of BENCHMARK_MAIN because the typed benchmarks are registered at run time.
// Initialize removes the flags it knows from argv, and anything left over ends the program with 1
// before a benchmark runs.
int main(int argc, char** argv) {
  registerTypes();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
