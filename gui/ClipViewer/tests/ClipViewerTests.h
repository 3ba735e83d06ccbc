// The test classes of the clip viewer program.
#pragma once

#include "GuiTest.h"

// The viewer in the main window on the real engine with the demo clip.
class ClipViewerThreadedTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void demoClipFirstFrameThenEveryFrameInOrder_data();
  void demoClipFirstFrameThenEveryFrameInOrder();
  void selectedStillRedevelopedWithTheSetting();
  void destroyedWhilePlaying();
  void fixedSizeFittedMarkedAndFlippedByThePlayer();
};

// The viewer's worker, picture area and colour stamps against the fake
// engine's player, driven from an engine thread of the suite.
class ViewerHandOffThreadedTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void twoHundredFramesEachPaintedOnceInOrder();
  void stampFeatureBitsDoNotResendTheSetting_data();
  void stampFeatureBitsDoNotResendTheSetting();
  void framesThatAreNotDrawn_data();
  void framesThatAreNotDrawn();
  void statesResetAfterASecondWithoutFrames();
  void hiddenPictureDoesNotHoldThePlayerBack();
  void transportCuesTheRightFrames_data();
  void transportCuesTheRightFrames();
  void shownFrameMovesThePositionAndTheSlider();
  void timelineMarksFollowTheirDrags();
};

// The viewer's output size, quality, anamorphic, flip and loop choices and
// the display settings they give the fake engine's player.
class ViewerDisplayThreadedTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void newPlayerGetsTheViewerSettings();
  void displaySettingsFollowTheChoices_data();
  void displaySettingsFollowTheChoices();
  void reconfiguredWhereTheSizeIsFixed_data();
  void reconfiguredWhereTheSizeIsFixed();
  void anamorphicChoiceAcrossSizes_data();
  void anamorphicChoiceAcrossSizes();
  void flipAndLoopGoToThePlayer();
  void anamorphicGoesToTheShownPlaylistItem();
};

// The viewer's share of the EDL storyboard: the playlist on the timeline,
// the storyboard's cues, adding the shown clip, parameters applied again.
class ViewerPlaylistThreadedTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void playlistOnTheTimeline();
  void storyboardCuesAndFollowsThePosition();
  void addPlayClipToEdl();
  void itemParametersAppliedAgain_data();
  void itemParametersAppliedAgain();
};
