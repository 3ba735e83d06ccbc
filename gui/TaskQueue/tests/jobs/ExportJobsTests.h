// The test classes of the export job program.
#pragma once

#include "GuiTest.h"

// Job building and submission on a recording queue and on the task manager
// over driven transcoders.
class ExportJobsTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void writerRecordPerKind_data();
  void writerRecordPerKind();
  void jobOptions();
  void videoOffGivesNoVideoAndNoSuffix();
  void framing_data();
  void framing();
  void colourFlagStart_data();
  void colourFlagStart();
  void channelPairMask_data();
  void channelPairMask();
  void audioPart_data();
  void audioPart();
  void batchIsSubFolderModeWithOutputPaths();
  void halfSizeTakesTheClipsSize_data();
  void halfSizeTakesTheClipsSize();
  void exrTakesEachClipsPathAndInFrame();
  void edlInputOnlyBake();
  void edlClipGetsReelFlipAndAnamorphic();
  void failedValidationSkipsTheClipAndShowsOneBox();
  void refusedTaskJoinsTheErrorList();
  void everyClipStartsFromAFreshRecord();
  void edlValuesDoNotCarryToTheNextClip();
  void submitsThroughTheTaskManager();
  void emptyBatchDoesNothing();
  void viewerClipKeepsDuplicationAndNamedPath();
  void settingsReadOnce();
};

// One DPX export through the real engine's transcoder.
class ExportEndToEndTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void dpxExportOfAGeneratedClip();
  void missingFolderIsNamed();
  void abortedMxfIsNamed();
};
