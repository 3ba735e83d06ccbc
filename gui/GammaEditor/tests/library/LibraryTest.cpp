// The gamma tree's operations: its menu, new, library and duplicated
// gammas, renames and deletes with their engine registrations, Import of
// each file kind (the .cube thinning from the settings file, .ce2 files from
// the python struct script) and its one error message, Save read back by
// Import, and the five comparison slots.
#include "GammaEditor/GammaPresets.h"
#include "GuiShots.h"
#include "GuiTest.h"
#include "LibraryTests.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>

using librarytest::Library;
using librarytest::MenuRun;

namespace {

// An identity 3D LUT of n entries per axis in the .cube text form.
QByteArray identityCube(int n) {
  // The first column runs fastest, then the second, then the third. With n = 9, entry c = 10 gives
  // 10 % 9 = 1, 10 / 9 % 9 = 1 and 0, so the row reads 0.125 0.125 0. n must be at least 2, as the
  // step divides by n - 1.
  QByteArray text = "LUT_3D_SIZE " + QByteArray::number(n) + "\n";
  for (int c = 0; c < n * n * n; ++c) {
    const double d = n - 1.0;
    text += QByteArray::number((c % n) / d, 'g', 9) + ' ' + QByteArray::number(((c / n) % n) / d, 'g', 9) + ' ' +
            QByteArray::number(((c / n / n) % n) / d, 'g', 9) + '\n';
  }
  return text;
}

// True only if the file opened and took every byte. Truncate matters for the settings file, which
// is written twice under one name with texts of different length.
bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The text colour of an item that is in no comparison slot, and also of a compared item while it
// is the current one.
const QColor kPlain(220, 220, 220);
// Indexed by comparison slot, not by item: whichever gamma takes slot 1 is drawn in the second
// colour.
const QList<QColor> kSlotColours{QColor(10, 100, 250), QColor(0, 180, 0), QColor(200, 0, 200), QColor(0, 200, 200),
                                 QColor(220, 220, 0)};

QColor textColour(const QTreeWidgetItem* item) { return item->foreground(0).color(); }

}  // namespace

// Each test function builds its own Library and drives the editor through its menus, buttons and
// slots. Results are read from three places: the tree, the gamma objects behind the items, and
// lib.raw, which records what was registered with and removed from the engine.
class LibraryTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  // The menu of the root and of a gamma; none off the items.
  void treeMenusOfferTheirEntries() {
    Library lib;
    QTreeWidgetItem* alpha = lib.addClassic(QStringLiteral("Alpha"));
    QVERIFY(!lib.treeMenu(nullptr).shown);

    // The path ends at the submenu itself, so its entries are recorded but no preset is chosen;
    // the name check below confirms that opening it adds nothing.
    const MenuRun root = lib.treeMenu(lib.editor->rootItem(), {QStringLiteral("Library")});
    QVERIFY(root.shown);
    QCOMPARE(root.entries, (QStringList{"New Gamma", "New Gamma(Wex)", "Library"}));
    QCOMPARE(root.subEntries, presetMenuNames());
    QCOMPARE(lib.names(), QStringList{"Alpha"});  // closed without a choice

    const MenuRun gamma = lib.treeMenu(alpha);
    QCOMPARE(gamma.entries, (QStringList{"Duplicate Gamma", "Delete Gamma"}));
  }

  // "New Gamma" twice, "New Gamma(Wex)" and a library preset.
  void newGammasAndLibraryPresets() {
    Library lib;
    // Attached before anything is created, so the spy also holds the signals of the gammas made
    // ahead of the Wex one.
    QSignalSpy changed(lib.editor.get(), &GammaEditor::sigGammaDataChanged);
    // The second pass uses the same menu entry while "NewGamma" is taken, which is what brings up
    // the "(2)" suffix.
    for (const char* expected : {"NewGamma", "NewGamma(2)"}) {
      lib.treeMenu(lib.editor->rootItem(), {QStringLiteral("New Gamma")});
      QTreeWidgetItem* current = lib.editor->treeWidget()->currentItem();
      QCOMPARE(current->text(0), QString::fromLatin1(expected));
      auto* gamma = qobject_cast<GammaData*>(GammaEditor::gammaDataOf(current));
      QVERIFY(gamma != nullptr);
      QCOMPARE(gamma->name(), QString::fromLatin1(expected));
      const CUserGamma::UserGammaData& p = gamma->params();
      QCOMPARE(p.DataMode, 0);
      // QCOMPARE allows floats a relative error, but relative to zero that leaves no room: only an
      // exact zero passes.
      for (float v : {p.gain, p.black, p.contrast, p.dark, p.shadow, p.gray, p.hilight, p.softclip}) QCOMPARE(v, 0.0f);
      QVERIFY(p.highlightClip);
      QCOMPARE(p.peak, 1000);
      QVERIFY(!p.blackClip);
      QCOMPARE(gamma->conf().eotf, 1);
      QCOMPARE(gamma->conf().ootf, 1);
      QCOMPARE(gamma->conf().mode, 2);
      QVERIFY(!gamma->conf().drange26);
      QVERIFY(!gamma->showNits());
      // The history starts with one snapshot of the initial state. It is the base to return to and
      // not a step, so a size of 1 goes together with canUndo() being false.
      QCOMPARE(gamma->historySize(), 1);  // its first snapshot
      QVERIFY(!gamma->canUndo());
    }
    QVERIFY(lib.editor->rootItem()->isExpanded());

    lib.treeMenu(lib.editor->rootItem(), {QStringLiteral("New Gamma(Wex)")});
    QTreeWidgetItem* wexItem = lib.editor->treeWidget()->currentItem();
    QCOMPARE(wexItem->text(0), QStringLiteral("NewGammaWex"));
    QVERIFY(GammaEditor::isWexItem(wexItem));
    QVERIFY(GammaEditor::wexDataOf(wexItem)->isParametric());
    // Made current, it is sampled and registered at once.
    QVERIFY(librarytest::lutNames(lib.raw).contains(QStringLiteral("NewGammaWex")));
    // back() is the latest registration; the name check above has already shown that the list is
    // not empty.
    QCOMPARE(lib.raw.luts.back().count, std::int64_t{65536});
    QCOMPARE(lib.raw.luts.back().type, 0);
    // Each spy entry is the argument list of one emission. contains() asks for one with this name
    // and lets other emissions pass.
    QVERIFY(changed.contains(QVariantList{QStringLiteral("NewGammaWex")}));

    // Shown once current, a gamma takes the window's view mode: in the
    // Linear view the preset's knots stay as they are.
    lib.editor->slotBtnLinearClicked();
    // One index serves both preset lists: the menu name picks the entry to click, and the internal
    // name at the same position gives the gamma's base name and its knots.
    const int k = 2;
    const QString base = presetInternalNames().at(k);
    // Must be asked before the menu runs. Once the preset is in the library its name counts as
    // taken, and the same call would give the next free one.
    const QString expectedName = lib.editor->makeUniqueName(base);
    lib.treeMenu(lib.editor->rootItem(), {QStringLiteral("Library"), presetMenuNames().at(k)});
    auto* preset = qobject_cast<GammaData*>(GammaEditor::gammaDataOf(lib.editor->treeWidget()->currentItem()));
    QVERIFY(preset != nullptr);
    QCOMPARE(preset->name(), expectedName);
    QCOMPARE(preset->comment(), QStringLiteral("Comment"));
    QCOMPARE(preset->params().DataMode, 1);
    {
      // The knots come back from the curve object: equal up to rounding.
      const CUserGamma::Knots expected = presetKnots(base);
      const CUserGamma::Knots& got = preset->params().knots;
      // Compared first because a failed QCOMPARE leaves the function; the loop below indexes both
      // lists by the size of got.
      QCOMPARE(got.size(), expected.size());
      for (std::size_t i = 0; i < got.size(); ++i) {
        QVERIFY2(std::abs(got[i].first - expected[i].first) < 1e-9 && std::abs(got[i].second - expected[i].second) < 1e-9,
                 qPrintable(QStringLiteral("%1: %2 %3 / %4 %5").arg(i).arg(got[i].first).arg(got[i].second)
                                .arg(expected[i].first).arg(expected[i].second)));
      }
    }
    // A preset starts from other settings than "New Gamma", which gave 1, 1 and 2 for these three
    // fields.
    QCOMPARE(preset->conf().eotf, 0);
    QCOMPARE(preset->conf().ootf, 0);
    QCOMPARE(preset->conf().mode, 0);
    QVERIFY(!preset->params().blackClip);
    QCOMPARE(preset->historySize(), 1);
    // The check box is what puts a gamma into the comparison, so a new item must be checkable but
    // start outside it.
    QVERIFY(lib.item(expectedName)->flags() & Qt::ItemIsUserCheckable);
    QCOMPARE(lib.item(expectedName)->checkState(0), Qt::Unchecked);
  }

  // A classic copy becomes current with the source's values; a Wex copy
  // is added and the current item stays.
  void duplicatesKeepTheirSourcesValues() {
    Library lib;
    QTreeWidgetItem* alpha = lib.addClassic(QStringLiteral("Alpha"));
    GammaData* source = lib.classic(QStringLiteral("Alpha"));
    source->setComment(QStringLiteral("Dusk light"));
    // Values that differ from those of a new gamma (gain 0, peak 1000), so a copy that kept its
    // defaults would fail the checks below.
    source->params().gain = 3.5f;
    source->params().peak = 800;
    source->setKneeOff(true);
    lib.treeMenu(alpha, {QStringLiteral("Duplicate Gamma")});
    QTreeWidgetItem* copyItem = lib.editor->treeWidget()->currentItem();
    QCOMPARE(copyItem->text(0), QStringLiteral("Alpha(2)"));
    auto* copy = qobject_cast<GammaData*>(GammaEditor::gammaDataOf(copyItem));
    // The copy must be an object of its own; with a shared one, the value checks below would pass
    // trivially.
    QVERIFY(copy != nullptr && copy != source);
    QCOMPARE(copy->comment(), QStringLiteral("Dusk light"));
    QCOMPARE(copy->params().gain, 3.5f);
    QCOMPARE(copy->params().peak, 800);
    QVERIFY(copy->kneeOff());
    // The copy begins a history of its own with a single snapshot.
    QCOMPARE(copy->historySize(), 1);
    QCOMPARE(source->name(), QStringLiteral("Alpha"));

    QTreeWidgetItem* bravo = lib.addWex(QStringLiteral("Bravo"));
    lib.treeMenu(bravo, {QStringLiteral("Duplicate Gamma")});
    QCOMPARE(lib.editor->treeWidget()->currentItem(), bravo);
    // Looked up by name, since the copy of a Wex gamma does not become the current item.
    QTreeWidgetItem* wexCopy = lib.item(QStringLiteral("Bravo(2)"));
    QVERIFY(wexCopy != nullptr);
    QVERIFY(GammaEditor::isWexItem(wexCopy));
    QVERIFY(GammaEditor::wexDataOf(wexCopy) != GammaEditor::wexDataOf(bravo));
    QCOMPARE(GammaEditor::wexDataOf(wexCopy)->curveType(), GammaEditor::wexDataOf(bravo)->curveType());
  }

  // A rename through the tree's editor removes the old LUT and registers
  // the new name for both kinds; the grading panel hears the rename first.
  void renameRegistersTheNewName_data() {
    // The test below runs once per row, with a fresh Library each time. The column name must match
    // the one given to QFETCH.
    QTest::addColumn<bool>("wex");
    QTest::newRow("classic") << false;
    QTest::newRow("wex") << true;
  }
  void renameRegistersTheNewName() {
    QFETCH(bool, wex);
    Library lib;
    QTreeWidgetItem* item = wex ? lib.addWex(QStringLiteral("Old")) : lib.addClassic(QStringLiteral("Old"));
    BaseGammaData* gamma = GammaEditor::gammaDataOf(item);
    // The gamma sits in the second place of the shown group, so entry row 1 has to follow the
    // rename.
    GroupData* group = lib.addGroup(QStringLiteral("Scenes"), {nullptr, gamma});
    lib.showGroup(group);
    QCOMPARE(lib.entryNames().at(1), QStringLiteral("Old"));
    lib.select(item);
    // Drops the registrations made while adding and selecting, so that what is found later comes
    // from the rename. The removed list is not cleared: the check for exactly "Old" therefore also
    // shows that the set-up removed nothing.
    lib.raw.luts.clear();
    lib.raw.userGammas.clear();
    // Both signals write to one list, which keeps their order relative to each other; two separate
    // spies would only count them.
    QStringList order;
    connect(lib.editor.get(), &GammaEditor::sigGammaRename, this,
            [&order](const QString& from, const QString& to) { order << QStringLiteral("rename %1 %2").arg(from, to); });
    connect(lib.editor.get(), &GammaEditor::sigGammaDataChanged, this,
            [&order](const QString& name) { order << QStringLiteral("changed %1").arg(name); });

    GammaTree* tree = lib.editor->treeWidget();
    // Opens the tree's in-place editor, a line edit created as a child of the viewport, which is
    // where the next line finds it.
    tree->editItem(item, 0);
    auto* edit = tree->viewport()->findChild<QLineEdit*>();
    QVERIFY(edit != nullptr);
    edit->setText(QStringLiteral("Fresh"));
    QTest::keyClick(edit, Qt::Key_Return);
    // Delivers only queued calls, without running a whole event loop. Until then the item would
    // still carry the old text.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);  // the delegate commits queued

    QCOMPARE(item->text(0), QStringLiteral("Fresh"));
    QCOMPARE(gamma->name(), QStringLiteral("Fresh"));
    QCOMPARE(librarytest::names(lib.raw.removed), QStringList{"Old"});
    // The two kinds reach the engine by different routes: a Wex gamma is registered as a sampled
    // LUT and also reports a change, while a classic one is registered as a user gamma and only
    // reports the rename.
    if (wex) {
      QVERIFY(lib.raw.userGammas.empty());
      QCOMPARE(librarytest::lutNames(lib.raw), QStringList{"Fresh"});
      QCOMPARE(order, (QStringList{"rename Old Fresh", "changed Fresh"}));
    } else {
      QCOMPARE(librarytest::names(lib.raw.userGammas), QStringList{"Fresh"});
      QVERIFY(lib.raw.luts.empty());
      QCOMPARE(order, QStringList{"rename Old Fresh"});
    }
    QCOMPARE(lib.entryNames().at(1), QStringLiteral("Fresh"));
  }

  // Delete: out of the comparison, the groups, the engine and the tree; a
  // classic gamma goes at once, a Wex gamma once the event loop runs.
  void deleteRemovesTheGammaEverywhere_data() {
    QTest::addColumn<bool>("wex");
    QTest::newRow("classic") << false;
    QTest::newRow("wex") << true;
  }
  void deleteRemovesTheGammaEverywhere() {
    QFETCH(bool, wex);
    Library lib;
    QTreeWidgetItem* keep = lib.addClassic(QStringLiteral("Keep"));
    QTreeWidgetItem* item = wex ? lib.addWex(QStringLiteral("Gone")) : lib.addClassic(QStringLiteral("Gone"));
    // A QPointer becomes null when its object is destroyed, so the end of the gamma can be tested
    // without touching freed memory.
    QPointer<BaseGammaData> gamma = GammaEditor::gammaDataOf(item);
    BaseGammaData* kept = GammaEditor::gammaDataOf(keep);
    GroupData* first = lib.addGroup(QStringLiteral("First"), {gamma.data(), kept});
    // The doomed gamma has a different place in each group (0 and 3), with the kept one beside it,
    // to show that each group is searched and that no neighbour moves.
    GroupData* second = lib.addGroup(QStringLiteral("Second"), {nullptr, nullptr, kept, gamma.data()});
    // The comparison slots hold GammaData pointers, so only the classic row takes part in this
    // step.
    if (!wex) {
      item->setCheckState(0, Qt::Checked);
      QCOMPARE(lib.editor->compareSlots().at(0), qobject_cast<GammaData*>(gamma.data()));
    }
    lib.showGroup(second);
    QSignalSpy deleted(lib.editor.get(), &GammaEditor::sigGammaDel);

    lib.treeMenu(item, {QStringLiteral("Delete Gamma")});

    QCOMPARE(lib.names(), QStringList{"Keep"});
    QCOMPARE(librarytest::names(lib.raw.removed), QStringList{"Gone"});
    QCOMPARE(deleted.count(), 1);
    QCOMPARE(deleted.at(0).at(0).toString(), QStringLiteral("Gone"));
    for (GammaData* slot : lib.editor->compareSlots()) QCOMPARE(slot, nullptr);
    // A removed gamma leaves an empty place and the rest does not close up: the kept one stays at
    // place 1 in the first group and at place 2 in the second.
    QCOMPARE(first->gamma(0), nullptr);
    QCOMPARE(first->gamma(1), kept);
    QCOMPARE(second->gamma(3), nullptr);
    QCOMPARE(second->gamma(2), kept);
    QCOMPARE(lib.entryNames(), (QStringList{"", "", "Keep", "", ""}));
    // For the classic row the pointer is already null here, so this says that some gamma is
    // current. For the Wex row the object still exists, and this says that it is no longer the
    // current one.
    QCOMPARE(lib.editor->currentGammaData() == gamma.data(), false);
    if (wex) {
      QVERIFY(!gamma.isNull());
      // The Wex gamma is destroyed inside a queued call, and delivering those calls is enough to
      // end it. Code that runs between the menu and the event loop can still meet the object.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    }
    QVERIFY(gamma.isNull());
  }

  // Import of each kind through the dialog; one message for every failure.
  void importReadsEachKind() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess script;
    script.start(QStringLiteral("python3"), {QStringLiteral(QM_CE2_FIXTURES), dir.path()});
    // Fails if python3 cannot be started or does not finish within the default timeout. The exit
    // code is checked separately, with the script's error output as the message.
    QVERIFY(script.waitForFinished());
    QVERIFY2(script.exitCode() == 0, script.readAllStandardError().constData());
    // The upper-case ending shows that .ce2 files are recognised whatever the case of the
    // extension.
    QVERIFY(QFile::rename(dir.filePath(QStringLiteral("v25_kinds.ce2")), dir.filePath(QStringLiteral("x.CE2"))));

    GammaData sunset(QStringLiteral("Sunset"), QStringLiteral("warm"));
    sunset.params().gain = 2.0f;
    QVERIFY(GammaEditor::writeGammaCurve(&sunset, dir.filePath(QStringLiteral("one.curve"))));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("a.b.cube")), identityCube(9)));
    // Holds the same valid table as a.b.cube, so the error expected for it in the case list comes
    // from its name alone.
    QVERIFY(writeFile(dir.filePath(QStringLiteral("curve.CUBE")), identityCube(9)));
    // A size of 2 calls for 2 * 2 * 2 = 8 rows, and only one follows.
    QVERIFY(writeFile(dir.filePath(QStringLiteral("bad.cube")), "LUT_3D_SIZE 2\n0 0 0\n"));
    // Breaks off inside a tag, so the XML cannot be parsed.
    QVERIFY(writeFile(dir.filePath(QStringLiteral("bad.curve")), "<GammaData><Name"));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("notes.txt")), "text"));

    Library lib;
    librarytest::DialogScript dialogs;
    guitest::BoxHook boxes;
    struct Case {
      const char* file;  // null: the dialog is cancelled
      bool error;
      int added;
    };
    // The cases share one library and run in this order. The cancelled dialog must stay first,
    // because the folder check after the loop reads the first request and expects the Documents
    // folder, before one.curve has moved it.
    const Case cases[] = {
        {nullptr, false, 0},     {"one.curve", false, 1}, {"a.b.cube", false, 1},  {"x.CE2", false, 3},
        {"curve.CUBE", true, 0}, {"bad.cube", true, 0},   {"bad.curve", true, 0}, {"notes.txt", true, 0},
        {"missing.ce2", true, 0},
    };
    for (const Case& c : cases) {
      const QString what = QString::fromLatin1(c.file != nullptr ? c.file : "cancel");
      // Counts are taken before each case, since gammas and message boxes pile up over the loop
      // and only the difference belongs to the case.
      const int before = lib.editor->rootItem()->childCount();
      const std::size_t boxesBefore = boxes.runs().size();
      // The answer has to be in place before the click, because the dialog is opened and answered
      // while the click is being handled.
      dialogs.answers = {c.file != nullptr ? dir.filePath(QString::fromLatin1(c.file)) : QString()};
      lib.editor->findChild<QPushButton*>(QStringLiteral("m_btnImportGamma"))->click();
      QCOMPARE(dialogs.requests.back().caption, QStringLiteral("Import gamma data"));
      QCOMPARE(dialogs.requests.back().filter, QStringLiteral("*.curve *.cube *.ce2"));
      QVERIFY2(!dialogs.requests.back().save, qPrintable(what));
      // The file name goes along as the message; without it a failure in the loop would not tell
      // which case it was.
      QVERIFY2(lib.editor->rootItem()->childCount() - before == c.added, qPrintable(what));
      QVERIFY2((boxes.runs().size() > boxesBefore) == c.error, qPrintable(what));
      if (c.error) {
        QCOMPARE(boxes.runs().back().kind, QStringLiteral("warning"));
        QCOMPARE(boxes.runs().back().title, QStringLiteral("Error"));
        QCOMPARE(boxes.runs().back().text, QStringLiteral("Load error.Please make sure your selected file is valid."));
      }
    }
    // The first question opened the Documents folder; a .curve moved it.
    QCOMPARE(dialogs.requests.front().folder, home().documents());
    // Compared as QDir and not as text, so that a different spelling of the same folder does not
    // matter.
    QCOMPARE(QDir(lib.editor->importDir()), QDir(dir.path()));

    QVERIFY(lib.item(QStringLiteral("Sunset")) != nullptr);
    QCOMPARE(lib.classic(QStringLiteral("Sunset"))->params().gain, 2.0f);
    QCOMPARE(lib.classic(QStringLiteral("Sunset"))->comment(), QStringLiteral("warm"));
  }

  // A .cube gamma: named after the text before the first full stop, in free
  // knots; the settings file's thinning reaches the import.
  void cubeImportFollowsTheThinningSetting() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString cube = dir.filePath(QStringLiteral("a.b.cube"));
    QVERIFY(writeFile(cube, identityCube(17)));
    // Indexed by the setting: knots[0] is the count with thinning off, knots[1] with it on.
    std::size_t knots[2] = {0, 0};
    for (int thin = 0; thin < 2; ++thin) {
      const QString folder = home().documents() + QStringLiteral("/Tavrin/Quillmar");
      QVERIFY(QDir().mkpath(folder));
      // The file must be written before the Library below is built, since the editor is expected
      // to have the setting as soon as it exists.
      QVERIFY(writeFile(folder + QStringLiteral("/Quillmar.ini"),
                        thin != 0 ? "[GammaEditor]\nCubeThinning=true\n" : "[GammaEditor]\nCubeThinning=false\n"));
      Library lib;
      QCOMPARE(lib.editor->cubeThinning(), thin != 0);
      lib.addClassic(QStringLiteral("a"));  // the name is taken: made unique
      lib.editor->importGammaFile(cube);
      QTreeWidgetItem* current = lib.editor->treeWidget()->currentItem();
      QVERIFY(current != nullptr);
      QCOMPARE(current->text(0), QStringLiteral("a(2)"));
      auto* gamma = qobject_cast<GammaData*>(GammaEditor::gammaDataOf(current));
      QVERIFY(gamma != nullptr);
      QCOMPARE(gamma->params().DataMode, 1);
      QVERIFY(!gamma->params().highlightClip);
      QVERIFY(!gamma->params().blackClip);
      QCOMPARE(gamma->params().peak, 1000);
      QCOMPARE(gamma->conf().mode, 2);
      QCOMPARE(gamma->historySize(), 0);  // no snapshot on this path
      QVERIFY(gamma->params().knots.size() >= 5);
      // The knot positions must rise strictly; two knots at the same position would fail as well.
      for (std::size_t i = 1; i < gamma->params().knots.size(); ++i) {
        QVERIFY(gamma->params().knots[i].first > gamma->params().knots[i - 1].first);
      }
      knots[thin] = gamma->params().knots.size();
      QCOMPARE(lib.editor->importDir(), home().documents());  // unchanged by a .cube
    }
    // Both passes read the same 17 * 17 * 17 = 4913 rows, so a smaller count in the second one can
    // only come from the setting.
    QVERIFY2(knots[1] < knots[0], qPrintable(QStringLiteral("%1 %2").arg(knots[0]).arg(knots[1])));
  }

  // Save writes the current gamma of either kind; Import reads it back equal.
  void saveWritesACurveThatImportsEqual() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Library lib;
    librarytest::DialogScript dialogs;
    QTreeWidgetItem* alpha = lib.addClassic(QStringLiteral("Alpha"));
    GammaData* source = lib.classic(QStringLiteral("Alpha"));
    source->setComment(QStringLiteral("night"));
    // A reference into the gamma, so the lines below change the source itself. The fractions used
    // (2.5, -1.25, 0.5) are exact in binary.
    CUserGamma::UserGammaData& p = source->params();
    p.gain = 2.5f;
    p.black = -1.25f;
    p.gray = 0.5f;
    p.highlightClip = true;
    p.peak = 800;
    p.blackClip = true;
    source->conf().eotf = 2;
    source->setGammaFix(true);
    // Save takes its gamma from the current item, so the item is selected before the click.
    lib.select(alpha);
    QPushButton* save = lib.editor->findChild<QPushButton*>(QStringLiteral("m_btnSaveGamma"));
    const QString path = dir.filePath(QStringLiteral("alpha.curve"));
    dialogs.answers = {path};
    save->click();
    QCOMPARE(dialogs.requests.back().caption, QStringLiteral("Save gamma data"));
    QCOMPARE(dialogs.requests.back().filter, QStringLiteral("*.curve"));
    QCOMPARE(dialogs.requests.back().folder, home().documents());
    QVERIFY(dialogs.requests.back().save);
    QVERIFY(QFile::exists(path));
    QCOMPARE(QDir(lib.editor->saveDir()), QDir(dir.path()));

    lib.editor->importGammaFile(path);
    // The source is still in the library under its name, so the gamma read back is given the
    // suffix; both can then be compared side by side.
    GammaData* back = lib.classic(QStringLiteral("Alpha(2)"));
    QVERIFY(back != nullptr);
    QCOMPARE(back->comment(), QStringLiteral("night"));
    QCOMPARE(back->params().gain, 2.5f);
    QCOMPARE(back->params().black, -1.25f);
    QCOMPARE(back->params().gray, 0.5f);
    QVERIFY(back->params().highlightClip);
    QCOMPARE(back->params().peak, 800);
    QVERIFY(back->params().blackClip);
    QCOMPARE(back->conf().eotf, 2);
    QVERIFY(back->gammaFix());

    QTreeWidgetItem* bravo = lib.addWex(QStringLiteral("Bravo"));
    WexGammaData* wex = GammaEditor::wexDataOf(bravo);
    // Changes the curve first, so that the file has to carry an edited state and not just what a
    // new Wex gamma starts with.
    wex->grayChanged(45.0);
    lib.select(bravo);
    const QString wexPath = dir.filePath(QStringLiteral("bravo.curve"));
    dialogs.answers = {wexPath};
    save->click();
    // The second dialog opens in the folder of the first save, where the first had opened in
    // Documents.
    QCOMPARE(dialogs.requests.back().folder, QDir(dir.path()).path());
    lib.editor->importGammaFile(wexPath);
    WexGammaData* wexBack = GammaEditor::wexDataOf(lib.item(QStringLiteral("Bravo(2)")));
    QVERIFY(wexBack != nullptr);
    QCOMPARE(wexBack->curveType(), wex->curveType());
    QCOMPARE(wexBack->points().size(), wex->points().size());
    // A sample of the curve is enough: points 0, 7, 14 and so on, comparing the second value of
    // each pair within 1e-4. The size check above keeps the index valid for both lists.
    for (qsizetype i = 0; i < wex->points().size(); i += 7) {
      QVERIFY(std::abs(wexBack->points().at(i).second - wex->points().at(i).second) < 1e-4);
    }

    // The root holds no gamma: nothing is written.
    lib.select(lib.editor->rootItem());
    const QString none = dir.filePath(QStringLiteral("root.curve"));
    // An answer is supplied although no dialog is wanted: if one did open, the file would be
    // written and the last check would notice.
    dialogs.answers = {none};
    lib.editor->slotBtnSaveGammaClicked();
    QVERIFY(!QFile::exists(none));
  }

  // Five comparison slots: a sixth check is undone, an uncheck frees its
  // slot, colours follow the slot, the current item shows plain text, a
  // rename keeps the one slot.
  void comparisonHoldsFiveGammas() {
    Library lib;
    QList<QTreeWidgetItem*> items;
    for (int i = 1; i <= 6; ++i) items << lib.addClassic(QStringLiteral("Cmp%1").arg(i));
    // Moves the current item off the gammas. A compared item that is current shows plain text,
    // which would upset the colour check in the loop.
    lib.select(lib.editor->rootItem());
    auto gammaOf = [](QTreeWidgetItem* it) { return qobject_cast<GammaData*>(GammaEditor::gammaDataOf(it)); };
    for (int i = 0; i < 5; ++i) {
      items[i]->setCheckState(0, Qt::Checked);
      // Slots fill from the front, so the i-th gamma checked lands in slot i.
      QCOMPARE(lib.editor->compareSlots().at(i), gammaOf(items[i]));
      QCOMPARE(textColour(items[i]), kSlotColours.at(i));
    }
    // All five slots are taken, so the editor itself has to clear the check again and leave the
    // slots as they were.
    items[5]->setCheckState(0, Qt::Checked);
    QCOMPARE(items[5]->checkState(0), Qt::Unchecked);
    QVERIFY(!lib.editor->compareSlots().contains(gammaOf(items[5])));

    // Frees slot 1 without shifting the others; the next check then takes that gap, and with it
    // the second colour.
    items[1]->setCheckState(0, Qt::Unchecked);
    QCOMPARE(lib.editor->compareSlots().at(1), nullptr);
    QCOMPARE(textColour(items[1]), kPlain);
    items[5]->setCheckState(0, Qt::Checked);
    QCOMPARE(items[5]->checkState(0), Qt::Checked);
    QCOMPARE(lib.editor->compareSlots().at(1), gammaOf(items[5]));
    QCOMPARE(textColour(items[5]), kSlotColours.at(1));

    // Renamed while compared: still one slot.
    items[5]->setText(0, QStringLiteral("Cmp6b"));
    // Setting the text raises the tree's itemChanged signal just as a check does, while the box is
    // still checked. The gamma must not be entered a second time, although no free slot is left
    // here.
    QCOMPARE(lib.editor->compareSlots().count(gammaOf(items[5])), 1);

    // The current compared item shows plain text; the others their colour.
    lib.select(items[2]);
    // Only the text colour changes while the item is current. Its slot stays, which is why the
    // third colour returns once another item is selected.
    QCOMPARE(textColour(items[2]), kPlain);
    QCOMPARE(textColour(items[0]), kSlotColours.at(0));
    lib.select(items[0]);
    QCOMPARE(textColour(items[2]), kSlotColours.at(2));
    QCOMPARE(textColour(items[0]), kPlain);
  }
};

// The class is defined in this source file alone, so the factory hands it out as a plain QObject
// and users need no more than this declaration.
std::unique_ptr<QObject> makeLibraryTest() { return std::make_unique<LibraryTest>(); }

#include "LibraryTest.moc"
