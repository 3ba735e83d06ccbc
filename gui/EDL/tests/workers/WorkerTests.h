// The test class of the playlist worker program.
#pragma once

#include "GuiTest.h"

// Qt Test runs these private slots in turn as test cases. A slot ending in _data supplies the rows
// with which the slot of the same name is repeated.
class PlaylistWorkerThreadedTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void cacheHitMakesNoEngineCall();
  void threeClipsGiveThreeSignals();
  void clipInfoToMetadate_data();
  void clipInfoToMetadate();
  void failedOpenIsDroppedAndNextServed();
  void overlongPathRefusedBeforeEngine();
  void idleWorkerWokenAndJoined();
  void destructionGivesBackThroughHost();
  void thumbnailLetterboxed_data();
  void thumbnailLetterboxed();
  void emptyPicturesDropped();
  void thumbnailPixmapWrittenOnGuiThread();
};
