// The test class of the viewer's settings program.
#pragma once

#include "GuiTest.h"

// Qt Test runs the private slots in the order declared here. A slot ending in _data fills the rows
// for the test of the same name, which then runs once per row.
class OverlaySettingsTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void markerSettingTable_data();
  void markerSettingTable();
  void unknownStoredTextsFallBack();
  void applyingAPropertyEmitsNothing();
  void eachControlEmitsItsOwnSignal();
  void firstStartAndTheToggle();
  void pinnedAgainstAutomaticShowing();
  void propertyRoundTripInKeyOrder();
  void cropSurvivesOnlyWhereTheSizeScales_data();
  void cropSurvivesOnlyWhereTheSizeScales();
  void outputSizeMigration_data();
  void outputSizeMigration();
};
