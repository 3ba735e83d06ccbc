/*
 * Default-constructs a clip record and an audio channel record, fills in nothing, and checks the
 * state they start in: flags false, times and timecodes not valid, numbers zero, enumerations
 * unknown, texts and lists empty.
 */
#include <fendrel/ClipInfo.h>  // first: the exported header stands on its own

#include <gtest/gtest.h>

using corvel::CLIP_INFO;

// Callers default-construct the record and read its flags even when the
// engine did not fill it, so a new record must say "nothing here".
TEST(ClipInfo, NewRecordHoldsNothing) {
  // Being const also guards the type: if the record had no constructor of its own and a plain
  // member without an initializer, this line would not compile.
  const CLIP_INFO info;
  const bool flags[] = {info.bValid,
                        info.halfStep,
                        info.lastUpdateNodePresent,
                        info.typicalUbitPresent,
                        info.keyFramePresent,
                        info.videoFormatPresent,
                        info.audioFormatPresent,
                        info.devicePresent,
                        info.cameraPresent,
                        info.descriptionPresent,
                        info.recordingModePresent,
                        info.cacheRec,
                        info.acquisitionRecordPresent,
                        info.userDescriptiveMetadataPresent,
                        info.ascCdlPresent,
                        info.lutPresent};
  for (bool f : flags) EXPECT_FALSE(f);

  for (const corvel::CTime* t :
       {&info.lastUpdate, &info.creationDate, &info.creationDateRaw, &info.lastUpdateNode, &info.lastUpdateNodeRaw}) {
    EXPECT_FALSE(t->IsValid());
  }
  for (const corvel::CTimecode* tc :
       {&info.duration, &info.ltcStart, &info.ltcEnd, &info.keyFrame, &info.markIn, &info.markOut}) {
    EXPECT_FALSE(tc->IsValid());
  }
  EXPECT_EQ(info.tcFps, 0);
  EXPECT_EQ(info.clipBegin, 0u);
  EXPECT_EQ(info.pixel, 0);
  EXPECT_EQ(info.numOfVerticalLine, 0);
  EXPECT_EQ(info.pixelAspect, corvel::PIXEL_ASPECT_UNKNOWN);
  EXPECT_EQ(info.flip, corvel::FLIP_TYPE_UNKNOWN);
  EXPECT_EQ(info.numOfChannel, 0);
  EXPECT_TRUE(info.audioChannels.empty());
  EXPECT_TRUE(info.acquisitionGroups.empty());
  EXPECT_TRUE(info.lutData.empty());
  EXPECT_TRUE(info.targetMaterialUmidRef.empty());
  EXPECT_TRUE(info.videoCodecName.empty());
  EXPECT_TRUE(info.displayName.empty());
  // Zero is not a neutral grade, whose saturation is 1, so ascCdlPresent has to be read before
  // these numbers are used.
  EXPECT_EQ(info.ascCdl.saturation, 0.0f);

  // The channel status bytes are checked one by one, since leftover memory could look like real
  // status.
  const corvel::AUDIO_CHANNEL_INFO channel;
  for (std::uint8_t b : channel.channelStatus) EXPECT_EQ(b, 0);
}
