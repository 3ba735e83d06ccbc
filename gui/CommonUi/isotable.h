// The exposure scale of the grading widgets and the colour calculation:
// 27 ISO values in third-stop steps from 80 to 32000 (index = position of
// an exposure slider 0..26), and the 53 exposure step texts, index k
// standing for (k - 26) / 3 stops.
#pragma once

#include <array>
#include <cstdint>

#include <QStringList>

inline constexpr std::array<std::int32_t, 27> kIsoTable = {80,   100,  125,  160,  200,  250,   320,   400,   500,
                                                           640,  800,  1000, 1250, 1600, 2000,  2500,  3200,  4000,
                                                           5000, 6400, 8000, 10000, 12800, 16000, 20000, 25600, 32000};

// Index of the first table entry >= v; 27 when every entry is smaller.
constexpr int isoIndexAtLeast(std::int32_t v) {
  int n = 0;
  for (std::int32_t s : kIsoTable)
    if (s < v) ++n;
  return n;
}

// Index of v in the table, or -1 when v is not an entry.
constexpr int isoIndexOf(std::int32_t v) {
  for (int i = 0; i < static_cast<int>(kIsoTable.size()); ++i)
    if (kIsoTable[static_cast<std::size_t>(i)] == v) return i;
  return -1;
}

// The 53 step texts "-8 2/3" .. "0" .. "+8 2/3", translated on the first
// call (after the application's translators are installed) and kept.
const QStringList& exposureStepTexts();
