// The engine's image-sequence readers bring in libraries that start worker
// threads as soon as they are loaded (OpenImageIO's OpenVDB and its logging
// library). A death test that forks such a process can hang in the child's
// exit, so the death tests of this program re-execute it instead.
#include <gtest/gtest.h>

namespace {

class ThreadsafeDeathTests : public ::testing::Environment {
 public:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

[[maybe_unused]] ::testing::Environment* const kDeathTestStyle =
    ::testing::AddGlobalTestEnvironment(new ThreadsafeDeathTests);

}  // namespace
