// The test classes of the clip list program.
#pragma once

#include "GuiTest.h"

#include "Engine/cclipdatanotifier.h"

// Stands in for a metadata job: emits the clip's metadata from the thread
// it is emitted on.
class MetadataSender : public QObject {
  Q_OBJECT

 signals:
  void ready(METADATE metadata, bool hasM01, METADATE m01);
};

// The clip list object: filled on a worker, read and cleared on the GUI
// thread.
class ClipListObjectThreadedTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void clipMadeOnAWorkerGetsItsQueuedSlotsOnTheGuiThread();
  void clipListWhileAWorkerAppends();
  void clearClipsLogsAndEmptiesTheList();
  void updateSignalCarriesTheListItself();
};

// Loading folders: the real engine on our clips, and a fake host whose
// structure operator runs a worker with scripted end states.
class ClipListLoadingThreadedTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void realEngineLoadsAFolderOnce();
  void realEngineFolderWithoutMediaHasTypeZero();
  void realEngineSynchronousListIsTheCallersOwn();
  void structureTypeByDriveKind_data();
  void structureTypeByDriveKind();
  void oneDriveKindQueryPerMountPoint();
  void updateFolderTypeChangesOnlyCachedKeys();
  void exceptionWhileClassifyingIsLogged();
  void failedEndsDeliverNothingAndWakeWaiters_data();
  void failedEndsDeliverNothingAndWakeWaiters();
  void waitAllLoadersDuringAScanDropsItsClips();
  void endsFourAndFiveKeepTheLoaderBusy();
  void unavailableClipsAreSkippedAndClipsWrapped();
  void getClipListFromAWorkerAddsNoDuplicate();
  void refusedStructureLeavesNoLoader();
  void managerReleasesEveryLoader();
};
