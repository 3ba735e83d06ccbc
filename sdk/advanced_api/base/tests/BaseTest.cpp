/*
 * Checks the sign convention of result codes and the contract of QueryInterface, using a minimal
 * object held through its base class. Failure codes are negative and success codes are not.
 */
#include <fendrel/Base.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The smallest engine object: answers one id with itself.
class Answerer : public corvel::IBase {
 public:
  corvel::RESULT QueryInterface(std::int32_t id, void** out) override {
    // Checked before the id, so a null output gives INVALID_ARG even for an unknown one.
    if (out == nullptr) return corvel::rc::INVALID_ARG;
    if (id != corvel::IID_PLAYER) return corvel::rc::NOT_PROVIDED;
    *out = this;
    return corvel::rc::OK;
  }
};

}  // namespace

TEST(ResultCodes, FailuresReadNegative) {
  EXPECT_TRUE(corvel::Failed(corvel::rc::FAIL));
  EXPECT_TRUE(corvel::Failed(corvel::rc::EDL_FRAME_RANGE));
  EXPECT_TRUE(corvel::Succeeded(corvel::rc::ALREADY_DONE));
  // The top bit is set, which is what makes the code negative as a signed 32-bit number.
  EXPECT_EQ(static_cast<std::uint32_t>(corvel::rc::INVALID_ARG), 0x82000002u);
}

TEST(IBase, DeletingThroughTheBaseRunsTheDerivedDestructor) {
  std::unique_ptr<corvel::IBase> obj = std::make_unique<Answerer>();
  void* out = nullptr;
  EXPECT_EQ(obj->QueryInterface(corvel::IID_PLAYER, &out), corvel::rc::OK);
  EXPECT_EQ(out, obj.get());
  EXPECT_EQ(obj->QueryInterface(corvel::IID_PLAYER, nullptr), corvel::rc::INVALID_ARG);
}
