// The test classes of the clip data program.
#pragma once

#include "GuiTest.h"

// Thumbnail and metadata jobs of the clip data manager on a fake host and
// image generator with a real worker thread.
class ClipDataThreadedTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void thumbnailSizes_data();
  void thumbnailSizes();
  void failedAndCancelledEndsSendNothing_data();
  void failedAndCancelledEndsSendNothing();
  void unreadableImageSendsNothingButIsReleased();
  void refusedRequestClearsThePendingFlag();
  void salvagedClipGetsItsPictureAtOnce();
  void secondRequestGoesAheadWithoutASecondJob();
  void listRequestStartsNoMetadataJob();
  void metadataOfTheClipAndItsSidecar();
  void unreadableSidecarKeepsTheClipsValues();
  void clipWithoutEngineClipGetsOnlyItsThumbnail();
  void destroyedWithJobsRunningAndCompletionsQueued();
};

// The engine facade on the fake engine installed through its entry hook.
class FacadeThreadedTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void doubleStartKeepsOneHostAndOnePairOfThreads();
  void sequenceSupportFromTheSettings_data();
  void sequenceSupportFromTheSettings();
  void shutdownOrder();
  void twoEnginesShareTheHost_data();
  void twoEnginesShareTheHost();
  void failingStart_data();
  void failingStart();
  void devices();
  void devicesWithoutRawDevelopment();
  void edlExportPaths_data();
  void edlExportPaths();
  void edlImport();
  void lutLoads();
};

// The clip and thumbnail generation threads on fakes.
class ClipManagerThreadedTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void cancelKeepsOtherOwnersAndTheKeptId();
  void forgetOwnerWaitsForTheAnswerInHand();
  void sameFileTwiceAnswersFromTheCache();
  void structureWithTwoClipsAnswersTwice();
  void pathsThatAreNotQueued();
  void failingEngineDropsTheRequest();
  void thumbnailOfTheEdlMarkInAndItsPixmapOnTheGuiThread();
  void salvagedClipGetsTheSalvagePicture();
  void cachedClipRunsItsQueuedSlots();
};

// The media player bridge on a recording fake player; the frame hand-over
// runs on threads of the suite as on the engine's.
class BridgeThreadedTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void setUpFailuresAreLoggedInOrder_data();
  void setUpFailuresAreLoggedInOrder();
  void failedReadyDropsTheClip();
  void failedCueupMarksTheClipFaulty();
  void cueAndPlayLimits();
  void playlistPlayLimits();
  void versionsWrapWithinTheirSpaces();
  void resetSendsTheShownBlockBeforeReady_data();
  void resetSendsTheShownBlockBeforeReady();
  void applyColorSettingVersions();
  void sameColorParam();
  void expiredPlaylistGetsNothing();
  void takerAfterTheFirstRetryGetsTheFrame();
  void noTakerSkipsTheFrame();
  void readyingAndEmptyFrames();
  void clearPlayClipFreesTheDeliveringThread();
  void scaleRecordIsReadAfterTheCallReturned();
  void facadeGuardsClipChanges();
  void failedPlaylistCueupIsOnlyLogged_data();
  void failedPlaylistCueupIsOnlyLogged();
  void facadeClearsByScope();
  void facadePlayersAndGammaEditor();
};

// An object with the gamma editor's visibility signal.
class GammaEditorSignal : public QObject {
  Q_OBJECT

 signals:
  void sigVisiblityChanged(bool visible);
};

// The facade, its clip generation thread and a player bridge on the real
// engine with our RAW clips.
class EndToEndThreadedTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void clipsAndMetadata();
  void thumbnailsOfCodedRawAndH264Clips();
  void bridgeDeliversEveryFrameInOrder();
  void twoEnginesInEitherOrder_data();
  void twoEnginesInEitherOrder();
};
