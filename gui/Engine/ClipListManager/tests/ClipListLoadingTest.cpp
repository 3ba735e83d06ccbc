/*
 * Tests folder loading through ClipListManager, against the real engine with media written to disk
 * and against a fake host whose scans can be held, scripted and counted. FakeHostSetup joins a
 * folder, a fake host and a manager; Updates records the list's signals on the receiving thread.
 * The usual course is loadFolder, which opens the structure, then cancelLoad, which starts the
 * scan, then a wait for the signal before the list is read. Gates and scripted end states fix the
 * order between the engine's worker and the test, and short event loop runs give an unwanted
 * signal the chance to show up.
 */
#include "ClipListTests.h"

#include "FakeEngine.h"
#include "GuiMedia.h"
#include "LogCapture.h"

#include "Engine/ClipListManager/cliplistmanager.h"
#include "Engine/ccliplistnotifier.h"

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QThread>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using corvel::CResult;

namespace {

// A fake host whose every structure lists `clips` clips under its root.
struct FakeHostSetup {
  explicit FakeHostSetup(const QString& folder, int clips = 3) : path(folder) {
    QDir().mkpath(folder);
    // Marks the folder as holding media. A path not entered here, such as its parent, gets type 0.
    host.mediaPaths.insert(folder.toStdWString());
    // Runs when the host creates a structure, so it must be set before the first loadFolder or
    // getClipList. The count is captured by value because the hook outlives the constructor.
    host.onCreateStructure = [clips](fakes::FakeStructure& s) {
      for (int i = 1; i <= clips; ++i) {
        fakes::FakeClip* clip = s.AddClip(s.root + L"/A001C00" + std::to_wstring(i) + L".MXF");
        clip->meta->displayName = L"Clip " + std::to_wstring(i);
      }
    };
    manager.setLocalHost(&host);
  }
  fakes::FakeStructure* structure() {
    const auto all = host.Structures();
    // Null before the first load. Tests that load one folder use it to reach that folder's
    // operator and type.
    return all.empty() ? nullptr : all.front();
  }

  QString path;
  fakes::FakeLocalHost host;
  // Declared after the host so that it is destroyed first: its destructor still calls
  // DeleteStructure on the host.
  ClipListManager manager;
};

// A list's update signals as the GUI thread receives them: queued when the
// engine's worker emits them (a spy would record them on the worker).
class Updates : public QObject {
 public:
  explicit Updates(CClipListNotifier* list) {
    // With this object as context, the lambda runs on the thread that created it, so both lists
    // are touched by one thread and need no lock. Signals are counted only once the event loop
    // runs.
    connect(list, &CClipListNotifier::sigNotifyClipListUpdate, this, [this](CClipListNotifier* l) {
      lists.append(l);
      threads.append(QThread::currentThread());
    });
  }
  int count() const { return static_cast<int>(lists.size()); }

  QList<CClipListNotifier*> lists;
  QList<QThread*> threads;
};

// Keeps the order of the list, so comparing two results also checks the order of the clips.
QStringList paths(const QList<CClipDataNotifier*>& clips) {
  QStringList out;
  for (const CClipDataNotifier* c : clips) out.append(c->clipPath());
  return out;
}

}  // namespace

void ClipListLoadingThreadedTest::realEngineLoadsAFolderOnce() {
  QM_QT_REQUIRE_TOOL("oiiotool");
  const QString folder = home().path() + "/card";
  QDir().mkpath(folder);
  guimedia::writeRawClip((folder + "/A001C001.MXF").toStdString(), 4, 0, 1);
  guimedia::writeRawClip((folder + "/A001C002.MXF").toStdString(), 6, 100, 2);
  // The numbered images of a sequence count as one clip, named after the first image. Together
  // with the two raw clips this makes the three expected below.
  QVERIFY(guimedia::makeDpxSequence(folder.toStdString(), "shot", 3));
  guimedia::Engine engine;
  QVERIFY(engine.ok());
  ClipListManager manager;
  manager.setLocalHost(engine.host());
  QCOMPARE(manager.getFolderStructType(folder), 4);

  CClipListNotifier* list = nullptr;
  QVERIFY(manager.loadFolder(folder, &list));
  QVERIFY(list != nullptr);
  QCOMPARE(list->folderPath(), folder);
  CClipListNotifier* again = nullptr;
  // False together with a list means already loaded; the structure count that follows shows that
  // no second one was opened.
  QVERIFY(!manager.loadFolder(folder, &again));
  QCOMPARE(again, list);
  std::vector<corvel::IStructure*> structures;
  QCOMPARE(engine.host()->GetStructureList(&structures), corvel::rc::OK);
  QCOMPARE(structures.size(), std::size_t(1));
  QVERIFY(list->clipList().isEmpty());  // no scan before cancelLoad

  QThread* arrivedOn = nullptr;
  QList<CClipDataNotifier*> arrived;
  // The slot runs on the list's own thread although the scan ends on the engine's worker. It
  // copies the clips at that moment, which shows that the list is filled before the signal goes
  // out.
  QObject::connect(list, &CClipListNotifier::sigNotifyClipListUpdate, list, [&](CClipListNotifier* l) {
    arrivedOn = QThread::currentThread();
    arrived = l->clipList();
  });
  QVERIFY(manager.cancelLoad(list));
  QTRY_VERIFY_WITH_TIMEOUT(arrivedOn != nullptr, guitest::kWaitMs);
  QCOMPARE(arrivedOn, QCoreApplication::instance()->thread());
  QCOMPARE(arrived.size(), 3);
  QStringList names;
  for (CClipDataNotifier* c : arrived) {
    QCOMPARE(c->thread(), QCoreApplication::instance()->thread());
    QVERIFY(c->getIClip() != nullptr);
    QVERIFY(c->clipPath().startsWith(folder + "/"));
    QVERIFY(!c->clipName().isEmpty());
    QVERIFY(!c->hasM01());
    names.append(c->fileName());
  }
  // The order in which the real engine lists clips is not part of the test.
  names.sort();
  QCOMPARE(names, QStringList({"A001C001.MXF", "A001C002.MXF", "shot_0001.dpx"}));
  manager.waitAllLoaders();
}

void ClipListLoadingThreadedTest::realEngineFolderWithoutMediaHasTypeZero() {
  const QString folder = home().path() + "/empty";
  // A subfolder alone does not make the folder a structure.
  QDir().mkpath(folder + "/sub");
  guimedia::Engine engine;
  QVERIFY(engine.ok());
  ClipListManager manager;
  manager.setLocalHost(engine.host());
  QCOMPARE(manager.getFolderStructType(folder), 0);
  QCOMPARE(manager.getFolderStructType(home().path() + "/missing"), 0);
  QCOMPARE(manager.getFolderStructType(QString()), 0);
  CClipListNotifier* list = reinterpret_cast<CClipListNotifier*>(&manager);  // overwritten with null
  QVERIFY(!manager.loadFolder(folder, &list));
  QCOMPARE(list, nullptr);
  std::vector<corvel::IStructure*> structures;
  engine.host()->GetStructureList(&structures);
  // Type 0 stops createLoader before start, so the engine was not asked to open anything.
  QVERIFY(structures.empty());
  QVERIFY(manager.getClipList(folder).isEmpty());
}

void ClipListLoadingThreadedTest::realEngineSynchronousListIsTheCallersOwn() {
  const QString folder = home().path() + "/card";
  QDir().mkpath(folder);
  guimedia::writeRawClip((folder + "/A001C001.MXF").toStdString(), 3, 0, 1);
  guimedia::writeRawClip((folder + "/A001C002.MXF").toStdString(), 3, 0, 2);
  guimedia::Engine engine;
  QVERIFY(engine.ok());
  ClipListManager manager;
  manager.setLocalHost(engine.host());
  // A worker asks for the clips (as the catalogue's thread does).
  QList<CClipDataNotifier*> clips;
  QThread* owner = nullptr;
  std::thread worker([&] {
    clips = manager.getClipList(folder);
    // Read inside the worker while its thread still exists; the main thread only compares the
    // pointer.
    owner = clips.isEmpty() ? nullptr : clips.first()->thread();
  });
  // The join must come before clips and owner are read, as nothing else orders the two threads.
  worker.join();
  QCOMPARE(clips.size(), 2);
  QVERIFY(owner != QCoreApplication::instance()->thread());
  CClipListNotifier* list = nullptr;
  QVERIFY(!manager.loadFolder(folder, &list));  // the synchronous call made the loader
  QVERIFY(list != nullptr);
  QVERIFY(list->clipList().isEmpty());  // its completion filled no list
  qDeleteAll(clips);
}

void ClipListLoadingThreadedTest::structureTypeByDriveKind_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<int>("type");
  QTest::newRow("other drive") << 0 << 4;
  QTest::newRow("KAR-P6") << 1 << 32;
  QTest::newRow("Zelto-J2") << 2 << 64;
  // A kind outside the two known readers is reduced to 0 by queryDriveKind and so ends as type 4.
  QTest::newRow("unknown kind") << 7 << 4;
}

void ClipListLoadingThreadedTest::structureTypeByDriveKind() {
  QFETCH(int, kind);
  QFETCH(int, type);
  FakeHostSetup setup(home().path() + "/card");
  // Computed in the same way as in getFolderStructType, so the fake's entry matches the key the
  // manager asks for.
  const QString root = QStorageInfo(setup.path).rootPath();
  setup.host.driveKinds[root.toStdWString()] = static_cast<corvel::drive::VANTORIX_DRIVE>(kind);
  QCOMPARE(setup.manager.getFolderStructType(setup.path), type);
  // The count ties the type to the path: the engine was asked once, with the type chosen from the
  // drive kind and not with the plain folder type first.
  QCOMPARE(setup.host.log.Count("StructureExists(" + setup.path.toStdString() + "," + std::to_string(type) + ")"), 1);
  CClipListNotifier* list = nullptr;
  QVERIFY(setup.manager.loadFolder(setup.path, &list));
  QCOMPARE(setup.structure()->type, type);
  // A path without media: 0 and no loader.
  QCOMPARE(setup.manager.getFolderStructType(home().path()), 0);
}

void ClipListLoadingThreadedTest::oneDriveKindQueryPerMountPoint() {
  FakeHostSetup setup(home().path() + "/card");
  const QString root = QStorageInfo(setup.path).rootPath();
  QVERIFY(!root.isEmpty());
  // The first call asks the engine and caches the answer under the mount point, not under the
  // folder; the two calls after it add no query.
  setup.manager.getFolderStructType(setup.path);
  setup.manager.getFolderStructType(home().path());
  setup.manager.getFolderStructType(setup.path + "/sub");
  QCOMPARE(setup.host.log.Count("GetFolderType("), 1);
  QCOMPARE(setup.host.log.Count("GetFolderType(" + root.toStdString() + ")"), 1);
  // Another mount point is asked about once as well.
  const QString other = QStorageInfo("/proc").rootPath();
  // Skipped where /proc is not a mount point of its own.
  if (!other.isEmpty() && other != root) {
    setup.manager.getFolderStructType("/proc/self");
    setup.manager.getFolderStructType("/proc");
    QCOMPARE(setup.host.log.Count("GetFolderType(" + other.toStdString() + ")"), 1);
  }
  setup.manager.clearFolderTypeCache();
  setup.manager.getFolderStructType(setup.path);
  // One query from before the cache was cleared and one after it.
  QCOMPARE(setup.host.log.Count("GetFolderType(" + root.toStdString() + ")"), 2);
  // A failing query counts as an ordinary drive, and is cached too.
  setup.manager.clearFolderTypeCache();
  setup.host.folderTypeResult = corvel::rc::FAIL;
  QCOMPARE(setup.manager.getFolderStructType(setup.path), 4);
  QCOMPARE(setup.manager.getFolderStructType(setup.path), 4);
  // The two calls made with the failing host add a single query, from 2 to 3, so the 0 from the
  // failure was cached.
  QCOMPARE(setup.host.log.Count("GetFolderType(" + root.toStdString() + ")"), 3);
}

void ClipListLoadingThreadedTest::updateFolderTypeChangesOnlyCachedKeys() {
  FakeHostSetup setup(home().path() + "/card");
  const QString root = QStorageInfo(setup.path).rootPath();
  const std::wstring key = root.toStdWString();
  QCOMPARE(setup.manager.getFolderStructType(setup.path), 4);  // kind 0 cached
  setup.host.driveKinds[key] = corvel::drive::VANTORIX_DRIVE_KAR_P6;
  setup.manager.updateFolderType(root);
  // One query from the first classification and one from updateFolderType.
  QCOMPARE(setup.host.log.Count("GetFolderType("), 2);
  // Kind 1 from the update gives type 32 and the query count stays at 2, so the new value was read
  // from the cache.
  QCOMPARE(setup.manager.getFolderStructType(setup.path), 32);  // from the cache
  QCOMPARE(setup.host.log.Count("GetFolderType("), 2);
  // A failing answer sets a cached kind to 0.
  setup.host.folderTypeResult = corvel::rc::FAIL;
  setup.manager.updateFolderType(root);
  QCOMPARE(setup.manager.getFolderStructType(setup.path), 4);
  setup.host.folderTypeResult = corvel::rc::OK;
  // A key not in the cache is asked about but not added.
  setup.manager.clearFolderTypeCache();
  setup.host.driveKinds[key] = corvel::drive::VANTORIX_DRIVE_ZELTO_J2;
  setup.manager.updateFolderType(root);
  setup.manager.updateFolderType("/not/a/root/");
  QCOMPARE(setup.host.log.Count("GetFolderType(/not/a/root/)"), 1);
  // Taken after both updates, so that the one further query can be put down to getFolderStructType
  // alone.
  const int before = setup.host.log.Count("GetFolderType(");
  QCOMPARE(setup.manager.getFolderStructType(setup.path), 64);
  QCOMPARE(setup.host.log.Count("GetFolderType("), before + 1);  // asked again: nothing was cached
}

void ClipListLoadingThreadedTest::exceptionWhileClassifyingIsLogged() {
  testsupport::LogCapture log(2);
  FakeHostSetup setup(home().path() + "/card");
  // The throw has to be caught inside getFolderStructType, which logs it and answers 0. loadFolder
  // then treats the folder like one without media.
  setup.host.throwInStructureExists = true;
  QCOMPARE(setup.manager.getFolderStructType(setup.path), 0);
  QVERIFY(log.Has("[0] [ERROR] [Engine\\ClipListManager\\cliplistmanager:"));
  QVERIFY(log.Has("<ClipListManager::getFolderStructType> ILocalHost->StructureExists(" + setup.path.toStdString() +
                  ") Exception"));
  CClipListNotifier* list = nullptr;
  QVERIFY(!setup.manager.loadFolder(setup.path, &list));
  QCOMPARE(list, nullptr);
}

void ClipListLoadingThreadedTest::failedEndsDeliverNothingAndWakeWaiters_data() {
  QTest::addColumn<int>("end");
  QTest::newRow("failed") << int(CResult::RESULT_STATE_FAILED);
  QTest::newRow("cancelled") << int(CResult::RESULT_STATE_CANCELLED);
}

void ClipListLoadingThreadedTest::failedEndsDeliverNothingAndWakeWaiters() {
  QFETCH(int, end);
  FakeHostSetup setup(home().path() + "/card");
  CClipListNotifier* list = nullptr;
  QVERIFY(setup.manager.loadFolder(setup.path, &list));
  fakes::FakeStructureOperator& op = setup.structure()->op;
  Updates updated(list);

  // A synchronous scan occupies the worker; the folder's scan queues
  // behind it and a waiter waits for the folder's completion.
  op.SetGate(true);
  QList<CClipDataNotifier*> synchronous;
  std::thread reader([&] { synchronous = setup.manager.getClipList(setup.path); });
  // Makes sure that the synchronous scan is the one running before end states are scripted and the
  // second scan is queued.
  QVERIFY(op.WaitRunning());
  // The states are used in order: the first goes to the synchronous scan already running, the
  // second to the folder's scan behind it.
  op.ScriptEndStates({CResult::RESULT_STATE_COMPLETED, static_cast<CResult::RESULT_STATE>(end)});
  QVERIFY(setup.manager.cancelLoad(list));
  QVERIFY(!setup.manager.cancelLoad(list));  // a scan is under way
  std::atomic<bool> woken{false};
  std::thread waiter([&] {
    setup.manager.waitAllLoaders();
    woken = true;
  });
  // Gives the waiter time to reach its wait. It must still be held there, because the folder's
  // scan cannot end behind the closed gate.
  QTest::qWait(50);
  QVERIFY(!woken.load());
  op.SetGate(false);
  waiter.join();
  reader.join();
  QVERIFY(woken.load());
  // The synchronous request has its own result, so the bad end of the folder's scan does not touch
  // it.
  QCOMPARE(synchronous.size(), 3);
  qDeleteAll(synchronous);
  QVERIFY(list->clipList().isEmpty());
  // Runs the event loop; a signal queued by the worker would be delivered and counted here.
  QTest::qWait(20);
  QCOMPARE(updated.count(), 0);
  // The scan has ended: the next one is accepted and delivers.
  QVERIFY(setup.manager.cancelLoad(list));
  QTRY_COMPARE_WITH_TIMEOUT(updated.count(), 1, guitest::kWaitMs);
  QCOMPARE(list->clipList().size(), 3);
}

void ClipListLoadingThreadedTest::waitAllLoadersDuringAScanDropsItsClips() {
  FakeHostSetup setup(home().path() + "/card");
  CClipListNotifier* list = nullptr;
  QVERIFY(setup.manager.loadFolder(setup.path, &list));
  fakes::FakeStructureOperator& op = setup.structure()->op;
  Updates updated(list);
  op.SetGate(true);
  QVERIFY(setup.manager.cancelLoad(list));
  // The scan must be running, not just queued, for this to test cancelling under way.
  QVERIFY(op.WaitRunning());
  // Waiting cancels the running scan and returns once it has ended.
  setup.manager.waitAllLoaders();
  // The gate is still closed, so the scan ended through the cancel and not by running to its end.
  QCOMPARE(op.Finished(), 1);
  QVERIFY(list->clipList().isEmpty());
  QTest::qWait(20);
  QCOMPARE(updated.count(), 0);
  // Opened only now, so that the next scan can complete normally.
  op.SetGate(false);
  QVERIFY(setup.manager.cancelLoad(list));
  QTRY_COMPARE_WITH_TIMEOUT(updated.count(), 1, guitest::kWaitMs);
  QCOMPARE(list->clipList().size(), 3);
  QCOMPARE(updated.lists.first(), list);
  QCOMPARE(updated.threads.first(), QCoreApplication::instance()->thread());
}

void ClipListLoadingThreadedTest::endsFourAndFiveKeepTheLoaderBusy() {
  for (const CResult::RESULT_STATE state : {static_cast<CResult::RESULT_STATE>(4), static_cast<CResult::RESULT_STATE>(5)}) {
    // A fresh folder, host and manager for each state, so the second round does not start with a
    // scan left over from the first.
    FakeHostSetup setup(home().path() + "/card" + QString::number(int(state)));
    CClipListNotifier* list = nullptr;
    QVERIFY(setup.manager.loadFolder(setup.path, &list));
    fakes::FakeStructureOperator& op = setup.structure()->op;
    Updates updated(list);
    op.ScriptEndStates({state});
    QVERIFY(setup.manager.cancelLoad(list));
    // The worker has delivered its report by now, so the refusals below come from the state and
    // not from a scan still running.
    QVERIFY(op.WaitIdle());
    QVERIFY(!setup.manager.cancelLoad(list));  // still busy
    QVERIFY(!setup.manager.cancelLoad(list));
    // A later completion of the same scan ends it.
    op.ReportAgain(CResult::RESULT_STATE_COMPLETED);
    QVERIFY(op.WaitIdle());
    QTRY_COMPARE_WITH_TIMEOUT(updated.count(), 1, guitest::kWaitMs);
    QCOMPARE(list->clipList().size(), 3);
    QVERIFY(setup.manager.cancelLoad(list));
    QVERIFY(op.WaitIdle());
  }
}

void ClipListLoadingThreadedTest::unavailableClipsAreSkippedAndClipsWrapped() {
  FakeHostSetup setup(home().path() + "/card");
  // Replaces the hook from the setup, so the structure has these four clips and not the default
  // three.
  setup.host.onCreateStructure = [](fakes::FakeStructure& s) {
    s.AddClip(s.root + L"/A.MXF")->meta->displayName = L"Clip A";
    fakes::FakeClip* b = s.AddClip(s.root + L"/B.MXF");
    // B is left out of both the list and the synchronous result, so three of the four clips
    // remain.
    b->available = false;
    fakes::FakeClip* c = s.AddClip(s.root + L"/C.MXF");
    c->meta->displayName = L"Clip C";
    c->nrtResult = corvel::rc::OK;
    c->nrtPath = s.root + L"/CM01.XML";
    fakes::FakeClip* d = s.AddClip(s.root + L"/D.MXF");
    d->meta.reset();           // no meta: no display name
    d->nrtResult = corvel::rc::FAIL;  // anything but "none" counts as a sidecar
    d->nameResult = corvel::rc::FAIL;
  };
  CClipListNotifier* list = nullptr;
  QVERIFY(setup.manager.loadFolder(setup.path, &list));
  Updates updated(list);
  QVERIFY(setup.manager.cancelLoad(list));
  QTRY_COMPARE_WITH_TIMEOUT(updated.count(), 1, guitest::kWaitMs);
  const QList<CClipDataNotifier*> clips = list->clipList();
  const QString root = setup.path;
  QCOMPARE(paths(clips), QStringList({root + "/A.MXF", root + "/C.MXF", root + "/D.MXF"}));
  QCOMPARE(clips[0]->fileName(), QString("A.MXF"));
  QCOMPARE(clips[0]->clipName(), QString("Clip A"));
  QVERIFY(!clips[0]->hasM01());
  QVERIFY(clips[1]->hasM01());
  // The failed name query leaves the file name empty, but the clip is still listed with its path.
  QCOMPARE(clips[2]->fileName(), QString());
  QCOMPARE(clips[2]->clipName(), QString());
  QVERIFY(clips[2]->hasM01());
  // The indexes differ because B was skipped: D is third in the list and fourth among the engine's
  // clips.
  QCOMPARE(clips[2]->getIClip(), static_cast<corvel::IClip*>(setup.structure()->Clips()[3]));
  // Both ways of scanning share wrapClip and the availability check, so they must agree in content
  // and order.
  const QList<CClipDataNotifier*> synchronous = setup.manager.getClipList(setup.path);
  QCOMPARE(paths(synchronous), paths(clips));
  qDeleteAll(synchronous);
}

void ClipListLoadingThreadedTest::getClipListFromAWorkerAddsNoDuplicate() {
  FakeHostSetup setup(home().path() + "/card");
  CClipListNotifier* list = nullptr;
  QVERIFY(setup.manager.loadFolder(setup.path, &list));
  Updates updated(list);
  QVERIFY(setup.manager.cancelLoad(list));
  QTRY_COMPARE_WITH_TIMEOUT(updated.count(), 1, guitest::kWaitMs);
  const QStringList shown = paths(list->clipList());
  QCOMPARE(shown.size(), 3);
  QList<CClipDataNotifier*> mine;
  std::thread worker([&] {
    mine = setup.manager.getClipList(setup.path);
    QStringList p = paths(mine);
    // The objects belong to the thread that created them, so they are deleted there before it
    // ends.
    qDeleteAll(mine);  // the worker's own objects
    mine.clear();
    // Carries a wrong count to the main thread, where the check is made: a null entry makes the
    // list non-empty and fails the test.
    if (p.size() != 3) mine.append(nullptr);  // checked below
  });
  worker.join();
  QVERIFY(mine.isEmpty());
  // First the worker must be idle, then the event loop runs, so that a late signal from the
  // synchronous scan would be counted before the comparison.
  QVERIFY(setup.structure()->op.WaitIdle());
  QTest::qWait(20);
  QCOMPARE(updated.count(), 1);
  QCOMPARE(paths(list->clipList()), shown);
}

void ClipListLoadingThreadedTest::refusedStructureLeavesNoLoader() {
  FakeHostSetup setup(home().path() + "/card");
  setup.host.refuseStructure.insert(setup.path.toStdWString());
  CClipListNotifier* list = nullptr;
  QVERIFY(!setup.manager.loadFolder(setup.path, &list));
  QCOMPARE(list, nullptr);
  QVERIFY(!setup.manager.loadFolder(setup.path, &list));
  // Each attempt asks the engine again. A loader kept after the first refusal would have been
  // found by path and left the count at 1.
  QCOMPARE(setup.host.log.Count("CreateStructure("), 2);  // nothing was kept
  QVERIFY(setup.manager.getClipList(setup.path).isEmpty());
  CClipListNotifier stray;
  QVERIFY(!setup.manager.cancelLoad(&stray));  // no folder path
  // Now the path is not empty but no loader is stored for it, which reaches the lookup in
  // cancelLoad.
  stray.setFolderPath("/nowhere");
  QVERIFY(!setup.manager.cancelLoad(&stray));
  QVERIFY(!setup.manager.cancelLoad(nullptr));
}

void ClipListLoadingThreadedTest::managerReleasesEveryLoader() {
  fakes::FakeLocalHost host;
  const QString a = home().path() + "/a";
  const QString b = home().path() + "/b";
  QDir().mkpath(a);
  QDir().mkpath(b);
  host.mediaPaths = {a.toStdWString(), b.toStdWString()};
  host.onCreateStructure = [](fakes::FakeStructure& s) { s.AddClip(s.root + L"/A.MXF"); };
  {
    ClipListManager manager;
    manager.setLocalHost(&host);
    CClipListNotifier* listA = nullptr;
    CClipListNotifier* listB = nullptr;
    QVERIFY(manager.loadFolder(a, &listA));
    QVERIFY(manager.loadFolder(b, &listB));
    Updates updated(listA);
    QVERIFY(manager.cancelLoad(listA));
    // The first scan must be over before the clips are cleared, otherwise it could fill the list
    // again after the clear.
    QTRY_COMPARE_WITH_TIMEOUT(updated.count(), 1, guitest::kWaitMs);
    manager.clearAllClips();
    QVERIFY(listA->clipList().isEmpty());
    QVERIFY(manager.cancelLoad(listA));
    // Both scans may still be running when the block ends; the destructor has to wait for each
    // before closing its structure.
    QVERIFY(manager.cancelLoad(listB));
    QTest::ignoreMessage(QtDebugMsg, "ClipListManager::~ClipListManager()");
  }
  // One deletion for each of the two loaders, and no structure left open on the host.
  QCOMPARE(host.log.Count("DeleteStructure"), 2);
  QVERIFY(host.Structures().empty());
}
