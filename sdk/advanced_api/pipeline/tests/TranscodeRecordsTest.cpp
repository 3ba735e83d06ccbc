// The exported records: construction defaults, typed holders filled in
// another module, and the transcode result.
#include <fendrel/Transcoder.h>
#include "caller/CallerModule.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(TranscodeRecords, JobRecordDefaults) {
  const corvel::TRANSCODE_PARAM job;
  EXPECT_EQ(job.video_format, 0u);
  EXPECT_EQ(job.audio_format, 0u);
  EXPECT_EQ(job.start_number, 0u);
  EXPECT_TRUE(job.output_path.empty());
  EXPECT_TRUE(job.video_param.empty());
  EXPECT_TRUE(job.audio_param.empty());
  EXPECT_FALSE(job.export_cdl);
  EXPECT_EQ(job.debayer.quality, 0u);
  EXPECT_FALSE(job.debayer.dist_correction);
  // The color settings are compared as a whole with a freshly built record, so this line checks
  // that the job leaves their defaults alone, not what they are.
  EXPECT_TRUE(job.color_param.IsEqual(ColorParam{}));
  EXPECT_EQ(job.framing.flip, 0u);
  EXPECT_EQ(job.framing.anamorphic, 0u);
  EXPECT_EQ(job.framing.aspect, 0u);
  EXPECT_EQ(job.framing.scaling, 0u);
  // Thickness, intensity and mask do not start at zero, so a job cleared to zero bytes would not
  // equal a newly constructed one.
  EXPECT_EQ(job.framing.thickness, 2u);
  EXPECT_EQ(job.framing.intensity, 1u);
  EXPECT_EQ(job.framing.mask, 1u);

  const corvel::ParamTrim trim;
  EXPECT_EQ(trim.nrt_slot, -1);
  const corvel::TRANSCODE_OPTION option;
  EXPECT_EQ(option.duplication, 0u);
  EXPECT_FALSE(option.create_sub_folder);
  const corvel::TRANSCODE_RANGE range;
  EXPECT_EQ(range.clip, nullptr);
  // The range serves as the clip pointer Prepare takes.
  corvel::TRANSCODE_RANGE r{nullptr, 1, 2};
  // The clip pointer must stay the first member. The range's address then equals the address of
  // that pointer and can be passed where a pointer to a clip pointer is wanted.
  EXPECT_EQ(static_cast<void*>(&r), static_cast<void*>(&r.clip));
}

// The pointer form of any_cast gives null on a type mismatch instead of throwing. A match here
// means that the type identity stored by the other module is recognised in this one.
TEST(TranscodeRecords, HoldersFilledInAnotherModuleAreRecognised) {
  corvel::TRANSCODE_PARAM job;
  CallerFillJob(&job, 0);
  const auto* dpx = boost::any_cast<corvel::ParamDPX>(&job.video_param);
  ASSERT_NE(dpx, nullptr);
  EXPECT_EQ(dpx->width, 4096);
  EXPECT_EQ(dpx->bit_depth, 12);
  EXPECT_EQ(dpx->reel_name, L"R001");
  EXPECT_EQ(boost::any_cast<corvel::ParamTIF>(&job.video_param), nullptr);  // another writer keeps its defaults
  const auto* bwf = boost::any_cast<corvel::ParamBWF>(&job.audio_param);
  ASSERT_NE(bwf, nullptr);
  // 5 is binary 101, so bits 0 and 2 are set.
  EXPECT_EQ(bwf->channel_pairs, 5u);

  // Replacing a holder's value drops the old one.
  CallerFillJob(&job, 1);
  EXPECT_EQ(boost::any_cast<corvel::ParamDPX>(&job.video_param), nullptr);
  const auto* mode = boost::any_cast<corvel::ITranscoder::CSV_MODE>(&job.video_param);
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(*mode, corvel::ITranscoder::CSV_MODE_ALL);

  // The third fill must leave neither of these types in the holder, so the mode from the second
  // fill is gone as well.
  CallerFillJob(&job, 2);
  EXPECT_EQ(boost::any_cast<corvel::ParamEXR>(&job.video_param), nullptr);
  EXPECT_EQ(boost::any_cast<corvel::ITranscoder::CSV_MODE>(&job.video_param), nullptr);
}

TEST(TranscodeRecords, ResultCopiesItsStateProgressAndError) {
  corvel::CTranscodeResult r;
  EXPECT_EQ(r.GetTranscodeState(), corvel::CTranscodeResult::TRANSCODE_STATE_IDLE);
  // Exact comparison works for progress because the value is stored and returned without
  // arithmetic, and 42.5 has an exact float form.
  EXPECT_EQ(r.GetTranscodeProgress(), 0.0f);
  r.SetTranscodeState(corvel::CTranscodeResult::TRANSCODE_STATE_ERROR);
  r.SetTranscodeProgress(42.5f);
  r.SetErrorResult(corvel::rc::WRITE_FAILED);
  r.SetErrorString(L"unfinished output: /out/a.mxf");
  corvel::CTranscodeResult copy(r);
  EXPECT_EQ(copy.GetTranscodeState(), corvel::CTranscodeResult::TRANSCODE_STATE_ERROR);
  EXPECT_EQ(copy.GetTranscodeProgress(), 42.5f);
  EXPECT_EQ(copy.GetErrorResult(), corvel::rc::WRITE_FAILED);
  EXPECT_EQ(copy.GetErrorString(), L"unfinished output: /out/a.mxf");
  corvel::CTranscodeResult assigned;
  // Assignment is checked apart from the copy constructor, since a class with its own copying can
  // get one right and the other wrong.
  assigned = r;
  EXPECT_EQ(assigned.GetTranscodeState(), corvel::CTranscodeResult::TRANSCODE_STATE_ERROR);
  EXPECT_EQ(assigned.GetTranscodeProgress(), 42.5f);
  // The error code must also be reachable through the base class after an assignment.
  corvel::CResult* base = &assigned;
  EXPECT_EQ(base->GetErrorResult(), corvel::rc::WRITE_FAILED);
}

TEST(TranscodeRecordsThreaded, StateAndProgressAreReadWhileWritten) {
  // The engine's threads write state and progress without the result's lock
  // while the caller reads them: each read sees one whole written value.
  corvel::CTranscodeResult r;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 1; i <= 20000; ++i) {
      // Progress climbs from 0.005 to 100 in steps of 1/200 and does not fall, so the reader can
      // spot an older value as a drop.
      r.SetTranscodeProgress(static_cast<float>(i) / 200.0f);
      r.SetTranscodeState(i % 2 == 0 ? corvel::CTranscodeResult::TRANSCODE_STATE_RUNNING
                                     : corvel::CTranscodeResult::TRANSCODE_STATE_PAUSED);
    }
    done = true;
  });
  float last = 0.0f;
  // The writer may finish before the first pass, in which case the loop body does not run and only
  // the check after the join counts.
  while (!done.load()) {
    const float p = r.GetTranscodeProgress();
    // These are EXPECTs for a reason: an ASSERT would return while the thread is still joinable,
    // and destroying it then ends the program.
    EXPECT_GE(p, last);  // never a torn or older value
    EXPECT_LE(p, 100.0f);
    last = p;
    const auto s = r.GetTranscodeState();
    // Idle is allowed because the reader can get here before the writer's first state.
    EXPECT_TRUE(s == corvel::CTranscodeResult::TRANSCODE_STATE_IDLE ||
                s == corvel::CTranscodeResult::TRANSCODE_STATE_RUNNING ||
                s == corvel::CTranscodeResult::TRANSCODE_STATE_PAUSED);
    corvel::CTranscodeResult copy(r);  // copying reads them too
    (void)copy;
  }
  // The join comes before the last read, so the final write is visible: 20000 / 200 is exactly
  // 100.
  writer.join();
  EXPECT_EQ(r.GetTranscodeProgress(), 100.0f);
}
