// Clips dropped on the EDL table linked to events: by reel, through the
// reel-link dialog, by hand; with recording stand-ins for the clip check,
// the name match, the dialog and the clip browser.
#include "TableTests.h"

#include "GuiShots.h"
#include "GuiTest.h"

#include <QSignalSpy>
#include <QTemporaryDir>

using namespace edltable;

namespace {

// A Rig whose link hooks are answered from plain members: a test fills in the answers before the
// drop and reads the recorded calls after it. The hooks capture this, so a rig has to stay where
// it was built. The members here are set up after the Rig base, which is why spy can attach to its
// window.
struct LinkRig : Rig {
  LinkRig() {
    CEDLImport::LinkHooks hooks;
    hooks.checkClipForEvent = [this](CClipDataNotifier* clip, EDLTableItem* row, QList<errorInfoList>& errors,
                                     bool& raw, bool& helvo) {
      // One entry per check, as "file name>reel", so a test can tell which pairs were checked and
      // whether a check took place at all.
      checks.append(clip->fileName() + QLatin1Char('>') + row->reelText);
      if (refused.contains(clip->clipPath())) {
        errors.append({1, clip->clipPath(), QStringLiteral("refused")});
        return false;
      }
      // The flags are raised but not lowered here, so a value set by an earlier clip or by the
      // caller stays. The mixing tests depend on that.
      if (rawClips.contains(clip->clipPath())) raw = true;
      if (helvoClips.contains(clip->clipPath())) helvo = true;
      return true;
    };
    hooks.clipMatchesReel = [this](CClipDataNotifier* clip, const QString& name) {
      // With manual link any clip fits any row. Otherwise the file name must start with the
      // looked-up name in either case: A001C002_220101AB.MXF fits A001 but not B001.
      return window.manualLink() || clip->fileName().startsWith(name, Qt::CaseInsensitive);
    };
    hooks.reelLinkDialog = [this](QWidget* parent, const QList<ReelLinkGroup>& groups, QList<int>& choices) {
      dialogParent = parent;
      dialogGroups = groups;
      // The choices are filled in even when the dialog is set to be cancelled, so a test can show
      // that the window ignores them in that case.
      choices = dialogChoices;
      return dialogAccepts;
    };
    hooks.allClips = [this] {
      QList<CClipDataNotifier*> out;
      for (const auto& clip : browser) out.append(clip.get());
      return out;
    };
    hooks.clipsByPaths = [this](const QStringList& paths) {
      askedPaths = paths;
      QList<CClipDataNotifier*> out;
      for (const QString& path : paths) {
        CClipDataNotifier* found = nullptr;
        for (const auto& clip : browser) {
          if (clip->clipPath() == path) found = clip.get();
        }
        // One answer per path, in the order asked, with null for a path that no browser clip has.
        // The window therefore has to cope with null entries.
        out.append(found);
      }
      return out;
    };
    hooks.currentClip = [this] { return current; };
    hooks.clearCurrentClip = [this](int scope) { cleared.append(scope); };
    window.setLinkHooks(hooks);
  }

  // The returned pointer stays valid as more clips are added: the vector may move its unique_ptrs,
  // but the clips themselves stay in place. The rig keeps ownership.
  CClipDataNotifier* addClip(const QString& path) {
    browser.push_back(makeClip(path));
    return browser.back().get();
  }

  // The pairs asked of the manager by the last link.
  QList<int> indexes() const { return spy.isEmpty() ? QList<int>{-99} : spy.last().at(0).value<QList<int>>(); }
  QStringList paths() const { return spy.isEmpty() ? QStringList{"<none>"} : spy.last().at(1).toStringList(); }

  std::vector<std::unique_ptr<CClipDataNotifier>> browser;
  QStringList checks;
  QStringList refused;
  QStringList rawClips;
  QStringList helvoClips;
  QList<ReelLinkGroup> dialogGroups;
  QWidget* dialogParent = nullptr;
  // One number per group: an index into that group's entries, or -1 for no choice.
  QList<int> dialogChoices;
  bool dialogAccepts = true;
  QStringList askedPaths;
  CClipDataNotifier* current = nullptr;
  QList<int> cleared;
  QSignalSpy spy{&window, &CEDLImport::sigUpdatePlaylistItems};
};

EdlItemData reelEvent(const QString& reel) { return edlEvent(reel, "00:00:00:00", "00:00:01:00"); }

// Selects the cells one by one from column 1 on, adding to what is already selected, so two calls
// select two rows. Every one of these cells must have an item, as the pointer is used unchecked.
void selectRow(CEDLImport& window, int row) {
  for (int c = 1; c < CEDLImport::kColumnCount; ++c) window.table()->item(row, c)->setSelected(true);
}

}  // namespace

// A drop can link nothing in two ways, and the tests keep them apart. One that reaches the
// matching ends in a sigUpdatePlaylistItems with empty lists; one turned away earlier, such as a
// refused manual link or a drop on an empty table, sends no signal.
class TableLinkTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void simpleLinkByReel() {
    LinkRig rig;
    rig.fill({reelEvent("B001"), reelEvent("A001")});
    CClipDataNotifier* clip = rig.addClip(QStringLiteral("/card/A001C002_220101AB.MXF"));
    rig.window.linkDroppedClips({clip});
    // Only the matching row is looked up. The clip's name starts with A001, so row 0 with B001 is
    // passed over and the lookup gives index 1. A single candidate needs no dialog.
    QCOMPARE(rig.lookups, QStringList({"A001"}));
    QCOMPARE(rig.indexes(), QList<int>({1}));
    QCOMPARE(rig.paths(), QStringList({"/card/A001C002_220101AB.MXF"}));
    QVERIFY(rig.dialogGroups.isEmpty());
    // With use clip name on the clip name is looked up.
    LinkRig named;
    named.window.setUseClipName(true);
    named.fill({reelEvent("A001")});
    CClipDataNotifier* same = named.addClip(QStringLiteral("/card/A001C001_220101AB.MXF"));
    named.window.linkDroppedClips({same});
    // The lookup now uses the clip's full file name, although the row's text is still the reel
    // A001.
    QCOMPARE(named.lookups, QStringList({"A001C001_220101AB.MXF"}));
    QCOMPARE(named.indexes(), QList<int>({0}));
  }

  void twoCandidatesGoThroughTheDialog() {
    LinkRig rig;
    rig.fill({reelEvent("A001"), reelEvent("A001"), reelEvent("C001")});
    CClipDataNotifier* first = rig.addClip(QStringLiteral("/card/A001C002.MXF"));
    CClipDataNotifier* second = rig.addClip(QStringLiteral("/card/A001C003.MXF"));
    // Both clips fit both A001 rows, so the rows share one group with two entries. Choice 1 is
    // A001C003.MXF, and it goes to indexes 0 and 1 alike; C001 has no candidate and stays out.
    rig.dialogChoices = {1};
    rig.window.linkDroppedClips({first, second});
    QCOMPARE(rig.dialogGroups.size(), 1);
    QCOMPARE(rig.dialogGroups[0].entries, QStringList({"/card/A001C002.MXF", "/card/A001C003.MXF"}));
    QCOMPARE(rig.dialogGroups[0].reelName, QStringLiteral("A001"));
    // No row of the group has a clip yet, so there is no existing link to offer as the default.
    QVERIFY(!rig.dialogGroups[0].preselectFirst);
    QCOMPARE(rig.dialogParent, &rig.window);
    QCOMPARE(rig.indexes(), QList<int>({0, 1}));
    QCOMPARE(rig.paths(), QStringList({"/card/A001C003.MXF", "/card/A001C003.MXF"}));
  }

  // Every row of a conflict group relinks its own item, not the first row
  // of the same clip name.
  void conflictGroupOfTwoLinkedRowsRelinksBoth() {
    LinkRig rig;
    rig.fill({reelEvent("B001"), reelEvent("B002"), reelEvent("A001"), reelEvent("A001")});
    CClipDataNotifier* x = rig.addClip(QStringLiteral("/card/A001C001.MXF"));
    CClipDataNotifier* y = rig.addClip(QStringLiteral("/card/A001C002.MXF"));
    rig.link(2, x);
    rig.link(3, x);
    // Rows 2 and 3 both hold the current clip, so relinking them has to clear it. The recorded
    // scopes {1, 1} show one call for each relinked row.
    rig.current = x;
    rig.dialogChoices = {2};  // entry 0 keeps the links; entry 2 is the second candidate
    rig.window.linkDroppedClips({x, y});
    QCOMPARE(rig.dialogGroups.size(), 1);
    // The entries begin with the present clip of each linked row, so x is listed twice, and then
    // come the dropped clips not yet listed. That puts y at index 2.
    QCOMPARE(rig.dialogGroups[0].entries,
             QStringList({"/card/A001C001.MXF", "/card/A001C001.MXF", "/card/A001C002.MXF"}));
    QVERIFY(rig.dialogGroups[0].preselectFirst);
    QCOMPARE(rig.indexes(), QList<int>({2, 3}));
    QCOMPARE(rig.paths(), QStringList({"/card/A001C002.MXF", "/card/A001C002.MXF"}));
    QCOMPARE(rig.cleared, QList<int>({1, 1}));
    // The indexes come from the rows themselves. A lookup by name could not tell the two A001 rows
    // apart.
    QVERIFY(rig.lookups.isEmpty());
  }

  void singleLinkedRowOffersItsClipFirst_data() {
    QTest::addColumn<int>("choice");
    QTest::addColumn<QStringList>("paths");
    QTest::newRow("keep") << 0 << QStringList();
    QTest::newRow("other") << 1 << QStringList({"/card/A001C002.MXF"});
    QTest::newRow("none") << -1 << QStringList();
  }
  void singleLinkedRowOffersItsClipFirst() {
    QFETCH(int, choice);
    QFETCH(QStringList, paths);
    LinkRig rig;
    rig.fill({reelEvent("A001")});
    CClipDataNotifier* x = rig.addClip(QStringLiteral("/card/A001C001.MXF"));
    CClipDataNotifier* y = rig.addClip(QStringLiteral("/card/A001C002.MXF"));
    rig.link(0, x);
    rig.dialogChoices = {choice};
    rig.window.linkDroppedClips({x, y});
    QCOMPARE(rig.dialogGroups.size(), 1);
    QCOMPARE(rig.dialogGroups[0].entries, QStringList({"/card/A001C001.MXF", "/card/A001C002.MXF"}));
    QVERIFY(rig.dialogGroups[0].preselectFirst);
    QCOMPARE(rig.paths(), paths);
  }

  void rowsLinkedToTheDroppedClipStay() {
    LinkRig rig;
    rig.fill({reelEvent("A001"), reelEvent("A001")});
    CClipDataNotifier* x = rig.addClip(QStringLiteral("/card/A001C001.MXF"));
    rig.link(0, x);
    rig.link(1, x);
    // The dropped clip is the one both rows already hold, so there is nothing to choose and
    // nothing to update: no dialog, and an empty list in the signal.
    rig.window.linkDroppedClips({x});
    QVERIFY(rig.dialogGroups.isEmpty());
    QCOMPARE(rig.indexes(), QList<int>());
  }

  void cancelledDialogKeepsTheSimpleLinks() {
    LinkRig rig;
    rig.fill({reelEvent("A001"), reelEvent("B001")});
    CClipDataNotifier* a = rig.addClip(QStringLiteral("/card/A001C001.MXF"));
    CClipDataNotifier* b1 = rig.addClip(QStringLiteral("/card/B001C001.MXF"));
    CClipDataNotifier* b2 = rig.addClip(QStringLiteral("/card/B001C002.MXF"));
    rig.dialogAccepts = false;
    // A choice is set although the dialog is cancelled. If it were used, B001C001.MXF would show
    // up in the result.
    rig.dialogChoices = {0};
    // Clip a is the only candidate for row 0 and is linked without the dialog; b1 and b2 compete
    // for row 1 and form the one group. Cancelling drops that group alone. The null at the end
    // must be skipped.
    rig.window.linkDroppedClips({a, b1, b2, nullptr});
    QCOMPARE(rig.dialogGroups.size(), 1);
    QCOMPARE(rig.indexes(), QList<int>({0}));
    QCOMPARE(rig.paths(), QStringList({"/card/A001C001.MXF"}));
  }

  // With Manual Link a linked row takes the clip in place: a lookup by name
  // finds only items without a clip.
  void linkedRowRelinkedByHand() {
    LinkRig rig;
    // Manual link makes every clip fit every row, so C010C001.MXF can go to the reels A001 and
    // B003; the selection decides which rows take it.
    rig.window.setManualLink(true);
    rig.fill({reelEvent("A001"), reelEvent("A001"), reelEvent("B003")});
    CClipDataNotifier* x = rig.addClip(QStringLiteral("/card/A001C001.MXF"));
    CClipDataNotifier* c = rig.addClip(QStringLiteral("/card/C010C001.MXF"));
    rig.link(1, x);
    rig.current = x;
    selectRow(rig.window, 1);
    selectRow(rig.window, 2);
    // The bar at the end must not produce a second, empty path, which would count as two clips and
    // be refused in manual link.
    rig.window.slotDropDown(QStringLiteral("/card/C010C001.MXF|"));
    QCOMPARE(rig.askedPaths, QStringList({"/card/C010C001.MXF"}));
    QVERIFY(rig.dialogGroups.isEmpty());
    // Row 1 already has a clip and is updated by its own index; row 2 has none and is looked up by
    // its reel. Both end up in the same signal, as indexes 1 and 2.
    QCOMPARE(rig.lookups, QStringList({"B003"}));
    QCOMPARE(rig.indexes(), QList<int>({1, 2}));
    QCOMPARE(rig.paths(), QStringList({"/card/C010C001.MXF", "/card/C010C001.MXF"}));
    // One call only: row 1 held the current clip, while row 2 had no clip to give up.
    QCOMPARE(rig.cleared, QList<int>({1}));
    // The clip itself dropped again on its row changes nothing.
    rig.link(2, c);
    selectRow(rig.window, 2);
    // Row 1 was selected for the first drop. Clearing the selection leaves row 2 alone, so the
    // empty result speaks for the row that already has this clip.
    rig.window.table()->clearSelection();
    selectRow(rig.window, 2);
    rig.window.slotDropDown(QStringLiteral("/card/C010C001.MXF"));
    QCOMPARE(rig.indexes(), QList<int>());
  }

  void manualLinkRefusals_data() {
    QTest::addColumn<QString>("drop");
    QTest::addColumn<bool>("select");
    QTest::addColumn<QString>("text");
    // Each case breaks one condition only: here a row is selected but two clips are dropped, and
    // in the next one clip is dropped with no row selected.
    QTest::newRow("two clips") << "/card/A.MXF|/card/B.MXF" << true
                               << "Manual link accepts one clip by a drag-and-drop.";
    QTest::newRow("no selection")
        << "/card/A.MXF" << false
        << "In case of manual link,at least one line in the EDL Import window should be highlighted in blue.";
  }
  void manualLinkRefusals() {
    QFETCH(QString, drop);
    QFETCH(bool, select);
    QFETCH(QString, text);
    LinkRig rig;
    rig.window.setManualLink(true);
    rig.addClip(QStringLiteral("/card/A.MXF"));
    rig.addClip(QStringLiteral("/card/B.MXF"));
    rig.fill({reelEvent("A")});
    if (select) selectRow(rig.window, 0);
    guitest::BoxHook boxes;
    // The answer has to be in place before the drop, since the message box runs inside the slot
    // call.
    boxes.push(guitest::BoxHook::Answer::Accept);
    rig.window.slotDropDown(drop);
    QCOMPARE(boxes.runs().size(), std::size_t(1));
    QCOMPARE(boxes.runs()[0].title, QStringLiteral("Error"));
    QCOMPARE(boxes.runs()[0].text, text);
    // The refusal comes before any matching, so there is no signal at all, not even an empty one.
    QCOMPARE(rig.spy.count(), 0);
  }

  void refusalsAndMixing() {
    LinkRig rig;
    rig.fill({reelEvent("A001"), reelEvent("B001"), reelEvent("C001")});
    CClipDataNotifier* a = rig.addClip(QStringLiteral("/card/A001C001.MXF"));
    CClipDataNotifier* b = rig.addClip(QStringLiteral("/card/B001C001.MXF"));
    CClipDataNotifier* c = rig.addClip(QStringLiteral("/card/C001C001.MXF"));
    // A refused clip loses only its own link: rows 0 and 2 are still linked, and the error is
    // shown in one box for the whole drop.
    rig.refused = {b->clipPath()};
    guitest::BoxHook boxes;
    boxes.push(guitest::BoxHook::Answer::Accept);
    rig.window.linkDroppedClips({a, b, c});
    QCOMPARE(rig.indexes(), QList<int>({0, 2}));
    QCOMPARE(boxes.runs().size(), std::size_t(1));
    QCOMPARE(boxes.runs()[0].title, QStringLiteral("Error"));
    QCOMPARE(boxes.runs()[0].text, QStringLiteral("Error occurred for the following clip(s)."));

    // A RAW-family clip and a Helvo clip in one drop: no link at all.
    LinkRig mixed;
    mixed.fill({reelEvent("A001"), reelEvent("B001")});
    CClipDataNotifier* r = mixed.addClip(QStringLiteral("/card/A001C001.MXF"));
    CClipDataNotifier* h = mixed.addClip(QStringLiteral("/card/B001C001.MXF"));
    // Each clip passes its own check; it is the two flags together that rule out the drop. Unlike
    // a refused clip, this cancels the good links too, and both lists in the signal are empty.
    mixed.rawClips = {r->clipPath()};
    mixed.helvoClips = {h->clipPath()};
    mixed.window.linkDroppedClips({r, h});
    QCOMPARE(mixed.indexes(), QList<int>());
    QCOMPARE(mixed.paths(), QStringList());
    // The flags are seeded from the items already in the playlist.
    LinkRig seeded;
    seeded.fill({reelEvent("A001"), reelEvent("B001")});
    // The raw item is in row 1, while the dropped clip fits row 0. A single Helvo clip is
    // therefore enough to be ruled out, because the playlist already counts as RAW.
    seeded.items[1]->isRaw = true;
    CClipDataNotifier* h2 = seeded.addClip(QStringLiteral("/card/A001C001.MXF"));
    seeded.helvoClips = {h2->clipPath()};
    seeded.window.linkDroppedClips({h2});
    QCOMPARE(seeded.indexes(), QList<int>());
  }

  void folderDropTakesEveryBrowserClip() {
    LinkRig rig;
    rig.fill({reelEvent("A001"), reelEvent("B001")});
    rig.addClip(QStringLiteral("/card/A001C001.MXF"));
    rig.addClip(QStringLiteral("/card/B001C001.MXF"));
    // The path must be a real directory to be taken as a folder. It is empty and the clips' paths
    // lie elsewhere, so the two paths asked for come from the browser's list and not from the
    // folder's contents.
    QTemporaryDir folder;
    rig.window.slotDropDown(folder.path());
    QCOMPARE(rig.askedPaths, QStringList({"/card/A001C001.MXF", "/card/B001C001.MXF"}));
    QCOMPARE(rig.indexes(), QList<int>({0, 1}));
  }

  void unansweredLookupLinksNothing() {
    // A bare window is used instead of a rig, so nothing here answers its lookup by name. Both
    // hooks agree to everything, which leaves the missing answer as the only reason for linking
    // nothing.
    CEDLImport window;
    CEDLImport::LinkHooks hooks;
    hooks.checkClipForEvent = [](CClipDataNotifier*, EDLTableItem*, QList<errorInfoList>&, bool&, bool&) { return true; };
    hooks.clipMatchesReel = [](CClipDataNotifier*, const QString&) { return true; };
    window.setLinkHooks(hooks);
    PlaylistItem item;
    // The row has to exist before its item can be filled in.
    window.slotUpdateEdlRowCount(0, 1);
    window.slotUpdateEdlItem(0, reelEvent("A001"), &item);
    auto clip = makeClip(QStringLiteral("/card/A001C001.MXF"));
    QSignalSpy spy(&window, &CEDLImport::sigUpdatePlaylistItems);
    window.linkDroppedClips({clip.get()});
    QCOMPARE(spy.count(), 1);
    // A lookup without an answer must not turn into a made-up index such as 0: the signal still
    // comes once, with an empty list.
    QCOMPARE(spy.at(0).at(0).value<QList<int>>(), QList<int>());
  }

  void unknownPathsLinkNothing() {
    LinkRig rig;
    rig.fill({reelEvent("A001")});
    // A drag from elsewhere whose text is no clip path, an address say.
    rig.window.slotDropDown(QStringLiteral("0x7f3a5c001230"));
    QCOMPARE(rig.askedPaths, QStringList({"0x7f3a5c001230"}));
    QCOMPARE(rig.indexes(), QList<int>());
    // The path gives a null clip, which has to be dropped before the clip check, since that check
    // reads the clip's file name.
    QVERIFY(rig.checks.isEmpty());
    // An empty table or no clips: nothing is asked.
    LinkRig empty;
    CClipDataNotifier* a = empty.addClip(QStringLiteral("/card/A001C001.MXF"));
    empty.window.linkDroppedClips({a});
    // With no rows the drop ends before any matching, so the signal is absent, whereas the unknown
    // path above sent one with an empty list.
    QCOMPARE(empty.spy.count(), 0);
  }
};

std::unique_ptr<QObject> makeTableLinkTest() { return std::make_unique<TableLinkTest>(); }

#include "TableLinkTest.moc"
