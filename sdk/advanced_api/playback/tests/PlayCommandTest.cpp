// The play command's setting defaults, its copies, and the frame-order
// queue's capacity and removal rules.
#include "playback/RawPlayCmd.h"

#include <gtest/gtest.h>

#include <deque>
#include <thread>

// Each field is read from a freshly built const object, so no setter can hide a wrong initial
// value. EXPECT rather than ASSERT lets one run report every default that moved.
TEST(PlayCommand, DefaultSettingHoldsTheDocumentedValues) {
  const _SRawPlaySetting s;
  EXPECT_EQ(s.firstFrame, -1);
  EXPECT_EQ(s.lastFrame, 0);
  EXPECT_EQ(s.flip, corvel::FLIP_TYPE_NONE);
  EXPECT_EQ(s.sdiOutputMode, 2);
  EXPECT_EQ(s.markerLine[0], 2u);
  EXPECT_EQ(s.markerLine[1], 1u);
  EXPECT_EQ(s.markerLine[2], 1u);
  EXPECT_EQ(s.speed, 1.0f);
  EXPECT_TRUE(s.displayOutput);
  EXPECT_EQ(s.anamorphic, 0);
  EXPECT_EQ(s.markerAspect, 0);
  EXPECT_EQ(s.markerTarget, 0);
  EXPECT_EQ(s.debayerQuality, 0);
  EXPECT_FALSE(s.extraParam);
  EXPECT_EQ(s.decodeSize, 0);
  EXPECT_EQ(s.currentItem, 0);
  EXPECT_FALSE(s.singleClip);
  EXPECT_FALSE(s.reprepare);
  EXPECT_TRUE(s.clips.empty());
  EXPECT_TRUE(s.items.empty());
  EXPECT_EQ(s.sharpness, 0);
  // The engine's default colour setting.
  EXPECT_TRUE(s.color.IsEqual(ColorParam{}));
  // IsEqual compares with another default-built ColorParam, so a changed default would alter both
  // sides alike and still pass; these literal checks catch it.
  EXPECT_TRUE(s.color.oct_lut_enable);
  EXPECT_EQ(s.color.oct_lut_name, L"DEFAULT");

  const _SRawPlayCmd command;
  EXPECT_EQ(command.kind, RAW_CMD_NONE);
  EXPECT_EQ(command.flags, 0u);
}

// The source is changed after the copy is made, so a copy sharing its items or text would show 200
// and LOOK-B instead of 150 and LOOK-A.
TEST(PlayCommand, CopiesAreDeepAndHaveTheirOwnLock) {
  _SRawPlayCmd command;
  command.kind = RAW_CMD_PLAY;
  command.sequence = 17;
  command.setting.items.resize(2);
  command.setting.items[1].anamorphic = 150;
  command.setting.color.oct_lut_name = L"LOOK-A";
  _SRawPlayCmd copy(command);
  command.setting.items[1].anamorphic = 200;
  command.setting.color.oct_lut_name = L"LOOK-B";
  EXPECT_EQ(copy.kind, RAW_CMD_PLAY);
  EXPECT_EQ(copy.sequence, 17);
  EXPECT_EQ(copy.setting.items[1].anamorphic, 150);
  EXPECT_EQ(copy.setting.color.oct_lut_name, L"LOOK-A");
  // Each command's lock is its own: holding one does not block the other.
  std::lock_guard held(command.lock);
  EXPECT_TRUE(copy.lock.try_lock());
  // try_lock has no guard object, so the lock is released by hand before the copy is destroyed;
  // destroying a held mutex is undefined.
  copy.lock.unlock();
}

// The numbers 1 to 1000 fill the queue without loss. Pushing 1001 drops the oldest entry, 1, so
// the queue runs from 2 to 1001 and its size stays 1000.
TEST(PlayCommand, QueueKeepsTheNewestThousand) {
  CRawCtlMngSeq queue;
  for (int n = 1; n <= 1000; ++n) queue.Push(n);
  EXPECT_EQ(queue.Size(), 1000u);
  queue.Push(1001);
  const std::deque<std::int32_t> kept = queue.Snapshot();
  ASSERT_EQ(kept.size(), 1000u);
  EXPECT_EQ(kept.front(), 2);
  EXPECT_EQ(kept.back(), 1001);
}

TEST(PlayCommand, RemoveTakesTheFirstEqualEntryOnly) {
  CRawCtlMngSeq queue;
  for (int n : {4, 7, 5, 7, 9}) queue.Push(n);
  queue.Remove(7);
  EXPECT_EQ(queue.Snapshot(), (std::deque<std::int32_t>{4, 5, 7, 9}));
  queue.Remove(8);  // not queued: nothing changes
  EXPECT_EQ(queue.Snapshot(), (std::deque<std::int32_t>{4, 5, 7, 9}));
  queue.Clear();
  EXPECT_EQ(queue.Size(), 0u);
}

// Only the Front answer removes the number. The final {2, 3} shows that asking for 2 while 1 stood
// ahead of it left 2 in place.
TEST(PlayCommand, TakeIfFrontTellsWhereANumberStands) {
  CRawCtlMngSeq queue;
  EXPECT_EQ(queue.TakeIfFront(1), CRawCtlMngSeq::Place::Empty);
  for (int n : {1, 2, 3}) queue.Push(n);
  EXPECT_EQ(queue.TakeIfFront(2), CRawCtlMngSeq::Place::Later);
  EXPECT_EQ(queue.TakeIfFront(9), CRawCtlMngSeq::Place::Absent);
  EXPECT_EQ(queue.TakeIfFront(1), CRawCtlMngSeq::Place::Front);
  EXPECT_EQ(queue.Snapshot(), (std::deque<std::int32_t>{2, 3}));
}

// The waiter may reach WaitShown before or after MarkShown runs, and it must return in both
// orders, or join would hang. MarkShown clears just the wait flag; the replaced-stop flag set
// beside it has to survive.
TEST(PlayCommandThreaded, MarkShownWakesAWaiterAndClearsItsFlag) {
  _SRawPlayCmd command;
  command.flags = RAW_CMD_FLAG_WAIT_DISPLAY | RAW_CMD_FLAG_REPLACED_STOP;
  std::thread waiter([&command] { command.WaitShown(); });
  command.MarkShown();
  waiter.join();
  std::lock_guard lock(command.lock);
  EXPECT_EQ(command.state, RAW_CMD_STATE_SHOWN);
  EXPECT_EQ(command.flags, RAW_CMD_FLAG_REPLACED_STOP);
}
