#include "metadata/LabelTables.h"
#include "metadata/ValueText.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Tables are built on first use and converters share one caller locale (with
// its settings facet) across threads; every thread must see the same results.
TEST(ValueTextThreaded, TablesAndConvertersFromManyThreads) {
  const std::locale shared = withSeparator(std::locale::classic(), kRationalSeparatorKey, ':');
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        const auto& table = (t + i) % 2 == 0 ? gammaEquationLabels() : colourPrimariesLabels();
        for (const auto& row : table.rows()) {
          if (table.findKey(row.text) != row.key) ++mismatches;
        }
        const MXFRational r{i, t + 1};
        if (parseRational(formatRational(r, shared), shared) != r) ++mismatches;
        const TavrinTriple triple{{{{static_cast<std::uint32_t>(i), 1}, {30, 1}, {1234, 100}}}};
        if (fromString<TavrinTriple>(toString(triple, shared), shared) != triple) ++mismatches;
        if (parseEnumeration("Shade", "LightingPreset", lightingPresetNames(), shared, true) != 7) ++mismatches;
      }
    });
  }
  for (auto& th : threads) {
    th.join();
  }
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
