// The parameter manager's test class.
#pragma once

#include "GuiTest.h"

#include <memory>

// Forward declarations are enough here because the class holds nothing but pointers to these two
// types.
class CMainWindow;
class StandInPanel;

class ParameterMngTest : public guitest::TestCase {
  Q_OBJECT

 public:
  ParameterMngTest();
  // Define this where CMainWindow is complete: destroying m_window deletes through the unique_ptr,
  // which needs the full type.
  ~ParameterMngTest() override;

 protected:
  void setUp() override;
  void tearDown() override;

 private slots:
  void notifierStartsFromItsConstructionValues();
  void clipWithoutEngineClipKeepsThem();
  void defaultsAndLookFromTheClipsMetadata();
  void reselectingAClipResetsItsOwnNotifier();
  void nullClipWithAndWithoutCurrent();
  void getParameterDataOnlyForClipsMadeCurrent();
  void clipWithAnErrorIsNeverCurrent();
  void settingAClipReseatsItsMarks();
  void deletingTheCurrentClipClearsIt();
  void deletingAnotherClipDropsItsNotifier();
  void playlistRefusals();
  void playlistWithoutLinkedClipsIsRefusedWithItsLog();
  // By the Qt Test naming convention, a slot ending in _data supplies the rows for the slot of the
  // same name.
  void playlistSwitchAdoptsLedWallValuesWhenFollowing_data();
  void playlistSwitchAdoptsLedWallValuesWhenFollowing();
  void itemSwitchFillsTheNotifierFromTheItem_data();
  void itemSwitchFillsTheNotifierFromTheItem();
  void itemSwitchRefusesABadIndexOrAVanishedPlaylist();
  void listNotifiersGoAtTheNextChange();
  void panelAnnouncesTheResetOfANewClip();
  void playlistLeastForms();

 private:
  std::unique_ptr<CMainWindow> m_window;
  // A raw pointer, so destroying the test object does not delete the panel; null until assigned.
  StandInPanel* m_panel = nullptr;
};
