// The independent reference of the gamma model tests: gamma_reference.py,
// run with a Python that has numpy.
#pragma once

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace gamma_test {

struct ReferenceAnswer {
  bool available = false;  // a Python with numpy was found
  std::string error;       // why there are no results
  QJsonArray results;      // one object per case
};

// Runs the reference on the cases.
ReferenceAnswer runReference(const QJsonArray& cases);

// True when the tests run in CI, where a missing tool is a failure.
bool inCi();

std::vector<std::pair<double, double>> pairsOf(const QJsonValue& list);

}  // namespace gamma_test

// Runs the reference into `answer`; skips the test outside CI when no Python
// with numpy is installed, fails in CI or when the reference itself fails.
#define GAMMA_REFERENCE(answer, cases)                                        \
  const gamma_test::ReferenceAnswer answer = gamma_test::runReference(cases); \
  if (!answer.available) {                                                    \
    if (gamma_test::inCi()) FAIL() << answer.error;                           \
    GTEST_SKIP() << answer.error;                                             \
  }                                                                           \
  ASSERT_TRUE(answer.error.empty()) << answer.error;                          \
  ASSERT_EQ(answer.results.size(), (cases).size())
