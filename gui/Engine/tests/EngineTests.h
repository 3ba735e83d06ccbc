// The test classes of the GUI clip object program.
#pragma once

#include "GuiTest.h"

// The clip object's queries, records and frame ranges (on fakes).
class ClipObjectTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void withoutEngineClipEveryQueryGivesItsDefault_data();
  void withoutEngineClipEveryQueryGivesItsDefault();
  void formatNames();
  void resolutionClasses_data();
  void resolutionClasses();
  void dropFramePredicates_data();
  void dropFramePredicates();
  void clipStatesAndOwners();
  void is24pAndMxfNames();
  void trimValueAndFlip();
  void invalidInformationChangesNothing();
  void fillsBasicsTimecodesAndMarks();
  void captureGammaOnlyInTheFullFill();
  void markerAspectRatio_data();
  void markerAspectRatio();
  void sourcesOnADropFrameClipCrossingMidnight();
  void sourceTwoWithoutM01UsesTheOwnRecord();
  void posterFrameOfTheM01();
  void clampEdlMarksWithHandleAndExtensions();
  void equalEdlMarkEmitsNothing();
  void metadataReadyKeepsAnM01WhenNoneComes();
  void copyRereadsUncachedChecksumStatesIntoBoth();
  void selectionLogsAndSignals();
};

// The metadata edits, the M01 generation, the checksum results and the
// moire check (fakes and the real engine).
class ClipEditTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void settersWriteReadBackAndAnnounceOnTheEngine();
  void markAndPosterWritesOnTheEngine();
  void generateM01OnTheEngine();
  void itemSettersRefuseWithoutMetaOrOnFailure_data();
  void itemSettersRefuseWithoutMetaOrOnFailure();
  void itemTextLimit();
  void pixelAspectPairs_data();
  void pixelAspectPairs();
  void flipAndPosterFailures();
  void markWrites_data();
  void markWrites();
  void metadataLookupsPreferTheM01Rows();
  void generateM01Outcomes();
  void checksumResults_data();
  void checksumResults();
  void checksumResultOfALongPath();
  void checksumFilesByBareNames();
  void moireLevelsFromTexts();
  void moireCheckStoppedAfterKFrames();
  void moireRefreshFromTheEngineList();
  void colorSpaceTextWithAndWithoutMainWindow();
};
