// The clip viewer's timeline on its own: mark labels and their drags, the
// track's click, and the decorations it paints over the slider.
#pragma once

#include "GuiTest.h"

class ViewSliderTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void markLabelsStandAtTheirValues_data();
  void markLabelsStandAtTheirValues();
  void markDragThresholdClampsAndUnchangedValue();
  void valueSignalledOnlyWhenItChanges();
  void trackClickJumpsAndTheDragContinues();
  void playlistSeparatorsIncludingTheFirst();
  void gapsForMissingFirstAndLastChunks();
  void shortHandlesAreFivePixels();
  void moireBarsLeaveTheHandleOut();
  void emptyRangePaintsBarsOnly();
  void narrowTrackDividesByNothing();
};
