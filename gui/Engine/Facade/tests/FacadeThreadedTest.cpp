/*
 * Runs CEngine against the scripted engine and checks start-up, shutdown, host sharing, devices,
 * EDL files and LUTs, mostly by what reaches the call logs. Each test makes its EntryHook before
 * the facade, so the facade is destroyed first and its closing calls still find the hook. Entry
 * and host calls are read from hook.manager.order, device and LUT calls from the log of the host's
 * raw object. Since the CEngine constructor already starts the engine, start-up failures and
 * settings must be in place before it, while answers to later calls are set on the host
 * afterwards.
 */
#include "ClipDataTests.h"
#include "EngineRig.h"
#include "LogCapture.h"

#include "Engine/cclipdatamanager.h"
#include "Engine/cengine.h"
#include "Engine/ClipListManager/cliplistmanager.h"
#include "Engine/ccliplistnotifier.h"
#include "Engine/taskmanager.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTest>

#include <algorithm>
#include <memory>

using clipdata::EntryHook;

namespace {

// Matches the whole logged text, arguments included, so "SetHostMode(4)" is not found if another
// mode was set.
bool contains(const std::vector<std::string>& calls, const std::string& call) {
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// Gives the place of the first match, or -1. Since -1 is smaller than any real place, an order
// check must first make sure that the earlier call is there at all.
std::ptrdiff_t indexOf(const std::vector<std::string>& calls, const std::string& call) {
  const auto it = std::find(calls.begin(), calls.end(), call);
  return it == calls.end() ? -1 : it - calls.begin();
}

// Fills in the reel only, which is enough to tell events apart after they have passed through the
// facade.
EDL_EVENT edlEvent(const wchar_t* reel) {
  EDL_EVENT e;
  e.reel = reel;
  return e;
}

}  // namespace

// The constructor has already started everything, so the explicit initPardeckSDK is the second
// start. It must succeed and find the running engine, not build another.
void FacadeThreadedTest::doubleStartKeepsOneHostAndOnePairOfThreads() {
  EntryHook hook;
  CEngine engine;
  clipdata::EngineHost* host = hook.manager.host();
  QVERIFY(host != nullptr);
  // The cast gives QCOMPARE two operands of the same pointer type.
  QCOMPARE(engine.localHost(), static_cast<corvel::ILocalHost*>(host));
  QVERIFY(engine.clipManager().clipThread().isRunning());
  QVERIFY(engine.clipManager().thumThread().isRunning());
  QVERIFY(engine.initPardeckSDK());  // as the start-up flow calls it again
  QCOMPARE(engine.localHost(), static_cast<corvel::ILocalHost*>(host));
  QCOMPARE(hook.manager.host(), host);
  // Two calls but one host: the manager logs each request and answers the second with the existing
  // host and ALREADY_DONE. The set-up that follows a new host, such as SetHostMode, must not be
  // repeated.
  QCOMPARE(hook.manager.order.Count("CreateLocalHost"), 2);
  QCOMPARE(hook.manager.order.Count("SetHostMode(4)"), 1);
  QVERIFY(engine.clipManager().clipThread().isRunning());
  QVERIFY(engine.clipManager().thumThread().isRunning());
  // The managers have the host; one image generator was made.
  QCOMPARE(engine.taskManager()->localHost(), static_cast<corvel::ILocalHost*>(host));
  QCOMPARE(hook.manager.order.Count("CreateImageGenerator"), 1);
}

// The expected flags can be read from the rows: TIFF alone gives 2 and all three formats give 7,
// so DPX and EXR share 1 and 4. Without a file the result is 5, which means DPX and EXR on, TIFF
// off, and 12M off.
void FacadeThreadedTest::sequenceSupportFromTheSettings_data() {
  QTest::addColumn<QStringList>("keys");  // "group/key=value"
  QTest::addColumn<QString>("expected");
  QTest::newRow("no file") << QStringList() << "SetSequenceSupport(5,false)";
  QTest::newRow("all four true") << QStringList{"DPX/SupportSequence=true", "DPX/Use12MTcIn=true",
                                                "TIFF/SupportSequence=true", "EXR/SupportSequence=true"}
                                 << "SetSequenceSupport(7,true)";
  QTest::newRow("only TIFF true") << QStringList{"DPX/SupportSequence=false", "DPX/Use12MTcIn=false",
                                                 "TIFF/SupportSequence=true", "EXR/SupportSequence=false"}
                                  << "SetSequenceSupport(2,false)";
}

void FacadeThreadedTest::sequenceSupportFromTheSettings() {
  QFETCH(QStringList, keys);
  QFETCH(QString, expected);
  const QString file = home().documents() + "/Tavrin/Quillmar/Quillmar.ini";
  if (!keys.isEmpty()) {
    QVERIFY(QDir().mkpath(home().documents() + "/Tavrin/Quillmar"));
    QSettings ini(file, QSettings::IniFormat);
    // Splits at the first equals sign: "DPX/SupportSequence=true" becomes the key
    // "DPX/SupportSequence" with the value "true", and QSettings turns the part before the slash
    // into the ini group.
    for (const QString& key : keys) ini.setValue(key.section('=', 0, 0), key.section('=', 1));
    // Writes the values to disk now, so that the facade and the byte copy below both read the
    // finished file.
    ini.sync();
  }
  // Stays empty when there is no file.
  QByteArray before;
  if (QFile f(file); f.open(QIODevice::ReadOnly)) before = f.readAll();
  {
    // The inner block ends the facade before the file is compared, so a write during shutdown
    // would be noticed too.
    EntryHook hook;
    CEngine engine;
    const auto calls = hook.manager.order.Calls();
    QCOMPARE(hook.manager.order.Count("SetSequenceSupport("), 1);
    QVERIFY2(contains(calls, expected.toStdString()), expected.toUtf8());
  }
  // The file is read, never written.
  QCOMPARE(QFile::exists(file), !keys.isEmpty());
  // Without a file the open fails and this comparison is skipped; the check of existence above
  // covers that row.
  if (QFile f(file); f.open(QIODevice::ReadOnly)) QCOMPARE(f.readAll(), before);
}

void FacadeThreadedTest::shutdownOrder() {
  EntryHook hook;
  auto engine = std::make_unique<CEngine>();
  // Starts as true so that the test fails if the callback never runs.
  bool threadsRanAtHostDeletion = true;
  // The callback needs a plain pointer: unique_ptr::reset clears its own pointer before it
  // destroys the object, so going through engine would dereference null. The facade's clip manager
  // must still be alive when the host is deleted.
  CEngine* raw = engine.get();
  hook.manager.onDeleteHost = [&] {
    threadsRanAtHostDeletion =
        raw->clipManager().clipThread().isRunning() || raw->clipManager().thumThread().isRunning();
  };
  engine.reset();
  const auto calls = hook.manager.order.Calls();
  const auto generator = indexOf(calls, "DeleteImageGenerator");
  const auto host = indexOf(calls, "DeleteLocalHost");
  const auto finalize = indexOf(calls, "Finalize");
  // Together with the two comparisons below, this proves that all three calls were made: a missing
  // one would have index -1 and break the chain.
  QVERIFY(generator >= 0);
  QVERIFY(generator < host);
  QVERIFY(host < finalize);
  // Nothing may reach the engine after Finalize, so it has to be the last entry.
  QCOMPARE(finalize, static_cast<std::ptrdiff_t>(calls.size()) - 1);
  QVERIFY(!threadsRanAtHostDeletion);
}

void FacadeThreadedTest::twoEnginesShareTheHost_data() {
  QTest::addColumn<bool>("firstGoesFirst");
  QTest::newRow("first made, first gone") << true;
  QTest::newRow("last made, first gone") << false;
}

// Two facades in one process share the engine's one host: the first to go
// deletes only its own objects (its image generator among them) and leaves
// the host to the other, whose generator, threads and EDL calls still work;
// the last one deletes the host and finalizes (ASan sees any use after).
void FacadeThreadedTest::twoEnginesShareTheHost() {
  QFETCH(bool, firstGoesFirst);
  EntryHook hook;
  auto first = std::make_unique<CEngine>();
  auto second = std::make_unique<CEngine>();
  clipdata::EngineHost* host = hook.manager.host();
  QVERIFY(host != nullptr);
  QCOMPARE(first->localHost(), static_cast<corvel::ILocalHost*>(host));
  QCOMPARE(second->localHost(), static_cast<corvel::ILocalHost*>(host));
  // The host is shared but the image generators are not: each facade asks for its own.
  QCOMPARE(hook.manager.order.Count("CreateImageGenerator"), 2);
  // References, not moves, so the same steps below serve both rows and each facade stays in its
  // own unique_ptr.
  std::unique_ptr<CEngine>& gone = firstGoesFirst ? first : second;
  std::unique_ptr<CEngine>& kept = firstGoesFirst ? second : first;
  gone.reset();
  // Exactly one generator has gone, and neither the host nor the library has been shut down, since
  // the other facade still uses them.
  QCOMPARE(hook.manager.order.Count("DeleteImageGenerator"), 1);
  QCOMPARE(hook.manager.order.Count("DeleteLocalHost"), 0);
  QCOMPARE(hook.manager.order.Count("Finalize"), 0);
  QCOMPARE(hook.manager.host(), host);
  // The remaining facade still reaches the host and keeps its threads.
  QVERIFY(kept->clipManager().clipThread().isRunning());
  QVERIFY(kept->clipManager().thumThread().isRunning());
  host->exportResult = corvel::rc::OK;
  QCOMPARE(kept->exportEdl("/edl/Left", 2, {edlEvent(L"R1")}), corvel::rc::OK);
  QVERIFY(contains(hook.manager.order.Calls(), "ExportEDL(/edl/Left.edl,2)"));
  kept.reset();
  const auto calls = hook.manager.order.Calls();
  QCOMPARE(hook.manager.order.Count("DeleteImageGenerator"), 2);
  QCOMPARE(hook.manager.order.Count("DeleteLocalHost"), 1);
  QCOMPARE(hook.manager.order.Count("Finalize"), 1);
  // Leaves only the last two places for the host's deletion: with 20 calls the index must be 18 or
  // 19. As Finalize was called too, no other work can be trailing behind.
  QVERIFY(indexOf(calls, "DeleteLocalHost") > static_cast<std::ptrdiff_t>(calls.size()) - 3);
  QCOMPARE(hook.manager.host(), static_cast<clipdata::EngineHost*>(nullptr));
  // A facade made afterwards starts the engine again and owns it alone.
  {
    CEngine again;
    QVERIFY(again.localHost() != nullptr);
  }
  // The log runs on through the whole test, so the third facade's shutdown brings both counts from
  // 1 to 2.
  QCOMPARE(hook.manager.order.Count("DeleteLocalHost"), 2);
  QCOMPARE(hook.manager.order.Count("Finalize"), 2);
}

void FacadeThreadedTest::failingStart_data() {
  QTest::addColumn<bool>("initializeFails");
  QTest::addColumn<QString>("text");
  QTest::newRow("Initialize") << true << "corvel::Initialize error";
  QTest::newRow("CreateLocalHost") << false << "HostManager->CreateLocalHost error";
}

// Fails the start at one of its two steps and checks that the facade still constructs, refuses its
// features and shuts down without touching a host it never got.
void FacadeThreadedTest::failingStart() {
  QFETCH(bool, initializeFails);
  QFETCH(QString, text);
  EntryHook hook;
  if (initializeFails) {
    hook.initializeResult = corvel::rc::FAIL;
  } else {
    hook.manager.createHostResult = corvel::rc::OUT_OF_MEMORY;
  }
  // Made before the facade, because the message is written during the constructor.
  testsupport::LogCapture log(2);
  {
    CEngine engine;
    QVERIFY(engine.localHost() == nullptr);
    // The scripted failure is still in place, so a second attempt has to fail as well.
    QVERIFY(!engine.initPardeckSDK());
    // Runs without engine: every feature refuses.
    CClipListNotifier* list = nullptr;
    QVERIFY(!engine.loadFolder(home().path(), &list));
    QVERIFY(list == nullptr);
    // The null list is accepted here, because the missing engine is reported first.
    QCOMPARE(engine.importEdl(home().path() + "/a.edl", 0, nullptr), CEngine::kNoEngine);
    QCOMPARE(engine.exportEdl(home().path() + "/a", 0, {}), CEngine::kNoEngine);
    QVERIFY(!engine.load1DLut(home().path() + "/a.cube"));
    QVERIFY(engine.getCurrentDevice().isEmpty());
    QVERIFY(!engine.clipManager().clipThread().isRunning());
  }
  QVERIFY(log.Has("<CEngine::initPardeckSDK> " + text.toStdString()));
  const auto calls = hook.manager.order.Calls();
  QVERIFY(!contains(calls, "SetHostMode(4)"));
  QCOMPARE(hook.manager.order.Count("SetSequenceSupport("), 0);
  // No host was made in either row, so none may be deleted. Finalize is not expected either, even
  // in the row where Initialize itself succeeded.
  QVERIFY(!contains(calls, "DeleteLocalHost"));
  QVERIFY(!contains(calls, "Finalize"));
}

void FacadeThreadedTest::devices() {
  EntryHook hook;
  CEngine engine;
  clipdata::DeviceRaw& raw = hook.manager.host()->raw;
  // All bits set: the largest id, which would show any narrowing or sign trouble on the way
  // through the facade.
  const std::uint64_t automatic = ~std::uint64_t{0};
  // Names repeat on purpose: "Device A" belongs to 11, 12 and 14, "Device B" to 13 and 15.
  raw.devices = {{automatic, L"Auto(Experimental)"}, {11, L"Device A"}, {12, L"Device A"},
                 {13, L"Device B"},                    {14, L"Device A"}, {15, L"Device B"}};
  std::vector<QString> names{"left over"};
  engine.getDeviceList(names);
  // The old content is replaced, each name appears once in order of first appearance, and the
  // facade adds "Unused" at the end.
  QCOMPARE(names, (std::vector<QString>{"Auto(Experimental)", "Device A", "Device B", "Unused"}));
  QCOMPARE(raw.log.Count("GetDeviceList(0)"), 1);

  engine.setCurrentDevice("Device B");
  // A shared name selects its first id: 13, not 15.
  QCOMPARE(raw.current, std::uint64_t{13});
  QCOMPARE(engine.getCurrentDevice(), QString("Device B"));
  engine.setCurrentDevice("Unused");
  // "Unused" stands for id 0, which is not in the device list, so the facade must translate it in
  // both directions by itself.
  QCOMPARE(raw.current, std::uint64_t{0});
  QCOMPARE(engine.getCurrentDevice(), QString("Unused"));
  // Case matters; an unknown name selects nothing.
  raw.log.Clear();
  engine.setCurrentDevice("unused");
  engine.setCurrentDevice("Device C");
  QCOMPARE(raw.log.Count("SetDevice("), 0);
  QCOMPARE(raw.current, std::uint64_t{0});
  engine.setCurrentDevice("Auto(Experimental)");
  QCOMPARE(raw.current, automatic);
  QCOMPARE(engine.getCurrentDevice(), QString("Auto(Experimental)"));
}

void FacadeThreadedTest::devicesWithoutRawDevelopment() {
  EntryHook hook;
  CEngine engine;
  // Switched off after the start, so a pointer the facade had kept from then would still reach raw
  // and show in its log.
  hook.manager.host()->haveRaw = false;
  std::vector<QString> names{"kept"};
  engine.getDeviceList(names);
  // The list is left as it was, unlike in a successful query, which replaces the content.
  QCOMPARE(names, std::vector<QString>{"kept"});
  QVERIFY(engine.getCurrentDevice().isEmpty());
  engine.setCurrentDevice("Unused");
  engine.resetLutManager();
  QVERIFY(!engine.load1DLut(home().path() + "/a.cube"));
  QVERIFY(!engine.load3x3Matrix(home().path() + "/a.mtx"));
  int profile = -1;
  QVERIFY(!engine.load3DLut(home().path() + "/a.cube", "A", &profile));
  // The raw object still exists inside the host, it is only no longer handed out; its empty log
  // shows that none of the logged calls slipped through.
  QCOMPARE(hook.manager.host()->raw.log.Calls().size(), std::size_t{0});
}

void FacadeThreadedTest::edlExportPaths_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("sent");
  // The extension is recognised in any letter case and then kept as typed.
  QTest::newRow("upper case") << "/edl/Cut.EDL" << "/edl/Cut.EDL";
  QTest::newRow("mixed case") << "/edl/Cut.Edl" << "/edl/Cut.Edl";
  QTest::newRow("kept") << "/edl/Cut.edl" << "/edl/Cut.edl";
  QTest::newRow("none") << "/edl/Cut" << "/edl/Cut.edl";
  // A foreign extension is not replaced: ".edl" is put after it.
  QTest::newRow("other extension") << "/edl/Cut.txt" << "/edl/Cut.txt.edl";
  // ".EDL" in the middle does not count, as the path ends in ".bak".
  QTest::newRow("only the end counts") << "/edl/Cut.EDL.bak" << "/edl/Cut.EDL.bak.edl";
  QTest::newRow("bare dot name") << "/edl/.EDL" << "/edl/.EDL";
}

void FacadeThreadedTest::edlExportPaths() {
  QFETCH(QString, path);
  QFETCH(QString, sent);
  EntryHook hook;
  CEngine engine;
  // A failure code must come back unchanged. The host still records the events it was given, so
  // their number and order can be checked in the same run.
  hook.manager.host()->exportResult = corvel::rc::code(0x84000010);
  const QList<EDL_EVENT> events{edlEvent(L"R1"), edlEvent(L"R2")};
  QCOMPARE(engine.exportEdl(path, 3, events), corvel::rc::code(0x84000010));
  QVERIFY(contains(hook.manager.order.Calls(), "ExportEDL(" + sent.toStdString() + ",3)"));
  QCOMPARE(hook.manager.host()->exported.size(), std::size_t{2});
  QVERIFY(hook.manager.host()->exported[1].reel == L"R2");
}

void FacadeThreadedTest::edlImport() {
  EntryHook hook;
  CEngine engine;
  clipdata::EngineHost* host = hook.manager.host();
  host->importEvents = {edlEvent(L"R1"), edlEvent(L"R2"), edlEvent(L"R3")};
  // The list starts with one event to show that an import appends: 1 + 3 gives the 4 expected
  // below, with R0 still in front.
  QList<EDL_EVENT> list{edlEvent(L"R0")};
  QCOMPARE(engine.importEdl("/edl/a.edl", 2, &list), corvel::rc::OK);
  QCOMPARE(list.size(), 4);
  QVERIFY(list[0].reel == L"R0");
  QVERIFY(list[3].reel == L"R3");
  // The engine gets an empty vector.
  QVERIFY(contains(hook.manager.order.Calls(), "ImportEDL(/edl/a.edl,2,0)"));
  // A file that does not parse leaves the list untouched.
  host->importResult = corvel::rc::code(0x8400000e);
  QCOMPARE(engine.importEdl("/edl/b.edl", 2, &list), corvel::rc::code(0x8400000e));
  QCOMPARE(list.size(), 4);
  // 999 characters reach the engine; 1,000 are refused, not cut.
  const QString longest = "/" + QString(998, 'e');
  host->importResult = corvel::rc::OK;
  // A null list is allowed: the import runs and its events are dropped.
  QCOMPARE(engine.importEdl(longest, 2, nullptr), corvel::rc::OK);
  // Emptied so that the count of zero below proves that both refusals happen before the engine is
  // called.
  hook.manager.order.Clear();
  QVERIFY(corvel::Failed(engine.importEdl(longest + "e", 2, &list)));
  // The limit applies to the path as sent: 997 characters would fit, but the added extension takes
  // it over.
  QVERIFY(corvel::Failed(engine.exportEdl(QString(997, 'e'), 2, {})));  // 1,001 with ".edl"
  QCOMPARE(hook.manager.order.Calls().size(), std::size_t{0});
  QCOMPARE(list.size(), 4);
}

void FacadeThreadedTest::lutLoads() {
  EntryHook hook;
  CEngine engine;
  clipdata::DeviceRaw& raw = hook.manager.host()->raw;
  int profile = 0;
  QVERIFY(engine.load3DLut("/lut/a.cube", "Look A", &profile));
  // The 7 comes from the fake host, so the caller's pointer was filled by the engine's answer.
  QCOMPARE(profile, 7);
  QVERIFY(engine.load1DLut("/lut/b.cube"));
  QVERIFY(engine.load3x3Matrix("/lut/c.mtx"));
  engine.resetLutManager();
  // Compares the whole log, which fixes the order and the arguments and also rules out extra
  // calls.
  QCOMPARE(raw.log.Calls(), (std::vector<std::string>{"Load3DLut(/lut/a.cube,Look A)", "Load1DLut(/lut/b.cube)",
                                                       "Load3x3Matrix(/lut/c.mtx)", "ResetLut"}));
  raw.lutResult = corvel::rc::FAIL;
  QVERIFY(!engine.load1DLut("/lut/b.cube"));
  raw.lutResult = corvel::rc::ALREADY_DONE;  // only 0 is a success
  QVERIFY(!engine.load3x3Matrix("/lut/c.mtx"));
  raw.lutResult = corvel::rc::OK;
  raw.log.Clear();
  // The limit for the look's name is 99 characters: 100 are refused here, and the next line shows
  // that 99 pass.
  QVERIFY(!engine.load3DLut("/lut/a.cube", QString(100, 'n'), &profile));
  QVERIFY(engine.load3DLut("/lut/a.cube", QString(99, 'n'), &profile));
  // A slash and 999 letters make 1,000 characters, one too many, as with EDL paths.
  QVERIFY(!engine.load1DLut("/" + QString(999, 'l')));
  // Of the three loads since the log was cleared, only the one with the 99-character name got
  // through; the refused ones never reached the engine.
  QCOMPARE(raw.log.Calls().size(), std::size_t{1});
}
