// The gamma tree and the group tables: rename rules (siblings, case, the
// engine's names, Escape, the own name), name validators, drag start,
// drops from outside, the knot spin boxes, the Wex item fill.
#include "GammaData.h"
#include "GammaTree.h"
#include "GroupData.h"
#include "GuiMedia.h"
#include "GuiShots.h"
#include "ViewTests.h"
#include "WexGammaData.h"

#include <fendrel/Host.h>
#include <fendrel/RawDevelopment.h>

#include <QSignalSpy>
#include <QDoubleSpinBox>
#include <QDrag>
#include <QLineEdit>
#include <QMimeData>
#include <QRandomGenerator>

#include <memory>

namespace {

// A shown tree: root "Gamma" with the classic gammas Alpha and Beta and the
// Wex gamma Wexa.
struct Tree {
  GammaTree tree;
  // The items keep only plain pointers to these three gammas, so the struct owns them for as long
  // as the tree is used.
  std::unique_ptr<GammaData> alpha = std::make_unique<GammaData>(QStringLiteral("Alpha"));
  std::unique_ptr<GammaData> beta = std::make_unique<GammaData>(QStringLiteral("Beta"));
  std::shared_ptr<WexGammaData> wex = WexGammaData::newWexGamma(QStringLiteral("Wexa"));
  QTreeWidgetItem* root = nullptr;
  QTreeWidgetItem* alphaItem = nullptr;
  QTreeWidgetItem* wexItem = nullptr;

  Tree() {
    // A view does not take ownership of its delegate, so the tree is made its parent.
    tree.setItemDelegate(new TreeItemDelegate(&tree));
    tree.resize(300, 300);
    root = new QTreeWidgetItem(&tree, {QStringLiteral("Gamma")});
    alphaItem = add(alpha.get(), 1);
    add(beta.get(), 1);
    wexItem = add(wex.get(), 2);
    tree.expandAll();
    tree.show();
    // Lets the show and the layout finish, since dragStart and wexItemShot take item rectangles
    // from the tree straight away.
    QCoreApplication::processEvents();
  }
  QTreeWidgetItem* add(BaseGammaData* gamma, int kind) {
    auto* item = new TreeWidgetItemC(root);
    item->setText(0, gamma->name());
    // Stored as QObject*, not BaseGammaData*: code that reads the role has to ask the variant for
    // that type and cast.
    item->setData(0, gammaeditor::kGammaRole, QVariant::fromValue<QObject*>(gamma));
    item->setData(0, gammaeditor::kKindRole, kind);
    // Tree widget items are not editable by default, and editItem would then open no editor in
    // rename.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    return item;
  }
  // Opens the name editor on the item, types the text, ends with the key.
  void rename(QTreeWidgetItem* item, const QString& text, Qt::Key key = Qt::Key_Return) {
    tree.setCurrentItem(item);
    tree.editItem(item, 0);
    auto* edit = tree.findChild<QLineEdit*>();
    // On failure this leaves only the helper, not the test that called it; the caller runs on to
    // its own checks.
    QVERIFY(edit != nullptr);
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, key);
    QCoreApplication::processEvents();
    // A closed editor is deleted later, and processEvents alone may leave it alive. Without this
    // flush the next findChild could return the old line edit instead of the new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
};

// The names of the running engine's RAW development object.
QStringList lutNames(corvel::IRawDevelopment* development) {
  std::vector<std::wstring> names;
  development->GetLutList(&names);
  QStringList out;
  for (const std::wstring& n : names) out.append(QString::fromStdWString(n));
  return out;
}

// The entry table with its drag handlers reachable: synthetic drag events
// sent through the application are not routed like a real drag.
struct DropTable : GammaGroupItemTable {
  using GammaGroupItemTable::dragEnterEvent;
  using GammaGroupItemTable::dropEvent;
};

}  // namespace

// The class has no fields: each case builds its own widgets and depends on no other case. Qt Test
// runs the private slots, and nameValidators once for every row of nameValidators_data.
class TreeTablesTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void itemOrderIsReversed() {
    QTreeWidget tree;
    auto* root = new QTreeWidgetItem(&tree, {QStringLiteral("Gamma")});
    for (const char* name : {"Bb", "Aa", "Cc"}) (new TreeWidgetItemC(root))->setText(0, QString::fromLatin1(name));
    // TreeWidgetItemC turns the comparison round, so an ascending sort of Bb, Aa, Cc ends as Cc,
    // Bb, Aa.
    tree.sortItems(0, Qt::AscendingOrder);
    QCOMPARE(root->child(0)->text(0), QStringLiteral("Cc"));
    QCOMPARE(root->child(2)->text(0), QStringLiteral("Aa"));
  }

  void renameRules() {
    guimedia::Engine engine;
    QVERIFY(engine.ok());
    corvel::IRawDevelopment* development = nullptr;
    QCOMPARE(engine.host()->GetRawDevelopment(&development), 0);
    CUserGamma::UserGammaConf conf;
    CUserGamma::UserGammaData data;
    data.DataMode = 1;
    data.knots = {{0, 0}, {1, 1}};
    // The name goes to the engine only and has no item in the tree, so a later clash with it can
    // come only through the LUT name source.
    development->AddUserGamma(L"Taken1", conf, data);
    QVERIFY(lutNames(development).contains(QStringLiteral("Taken1")));

    Tree t;
    // The source asks the engine when it is called and keeps a plain pointer to the development
    // object. The engine is declared before the tree and so outlives it.
    t.tree.setLutNameSource([development] { return lutNames(development); });
    guitest::BoxHook hook;
    // One answer for each of the two boxes expected below, the sibling clash and the engine clash.
    hook.push(guitest::BoxHook::Answer::Accept);
    hook.push(guitest::BoxHook::Answer::Accept);
    QSignalSpy renames(&t.tree, &GammaTree::sigItemRename);

    // A sibling has this name: the item text and the gamma's own name both have to stay as they
    // were.
    t.rename(t.alphaItem, QStringLiteral("Beta"));
    QCOMPARE(t.alphaItem->text(0), QStringLiteral("Alpha"));
    QCOMPARE(t.alpha->name(), QStringLiteral("Alpha"));
    QCOMPARE(hook.runs().size(), 1u);
    QCOMPARE(hook.runs()[0].title, QStringLiteral("Infomation"));
    QCOMPARE(hook.runs()[0].text, QStringLiteral("\"Beta\" already exists."));

    // No sibling is called this, so the refusal comes from the engine's list and has its own
    // message.
    t.rename(t.alphaItem, QStringLiteral("Taken1"));
    QCOMPARE(t.alphaItem->text(0), QStringLiteral("Alpha"));
    QCOMPARE(hook.runs().size(), 2u);
    QCOMPARE(hook.runs()[1].text, QStringLiteral("The name already exists.\nPlease specify another name."));
    QCOMPARE(renames.size(), 0);

    // The item's present name must not count as a clash with itself, and an unchanged name is not
    // reported as a rename.
    t.rename(t.alphaItem, QStringLiteral("Alpha"));  // its own name
    QCOMPARE(renames.size(), 0);

    t.rename(t.alphaItem, QStringLiteral("Other"), Qt::Key_Escape);
    QCOMPARE(t.alphaItem->text(0), QStringLiteral("Alpha"));
    QCOMPARE(renames.size(), 0);

    // The sibling check is case sensitive, so "beta" is accepted next to "Beta". This is the first
    // rename that goes through; the signal carries the old name "Alpha" and the gamma, which
    // already has the new one.
    t.rename(t.alphaItem, QStringLiteral("beta"));  // differs from Beta in case only
    QCOMPARE(t.alphaItem->text(0), QStringLiteral("beta"));
    QCOMPARE(t.alpha->name(), QStringLiteral("beta"));
    QCOMPARE(renames.size(), 1);
    QCOMPARE(renames[0][0].toString(), QStringLiteral("Alpha"));
    QCOMPARE(renames[0][1].value<BaseGammaData*>(), static_cast<BaseGammaData*>(t.alpha.get()));
    // Still the two boxes from the refusals: the own name, Escape and the change of case asked
    // nothing.
    QCOMPARE(hook.runs().size(), 2u);
    development->RemoveLut(L"Taken1");
  }

  void nameValidators_data() {
    // -1 selects the tree's delegate; 0 and 1 are handed to TableItemDeleGate as its kind, for the
    // group table and the entry table.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    const QString thirteen = QStringLiteral("ABCDEFGHIJKLM");
    QTest::newRow("tree name: 13 characters") << -1 << 0 << thirteen << thirteen.left(12);
    // Only the blank and the slash are dropped; the brackets are allowed and the typing goes on
    // after a refused key.
    QTest::newRow("tree name: blank and slash") << -1 << 0 << QStringLiteral("a b/c(1)") << QStringLiteral("abc(1)");
    QTest::newRow("group name") << 0 << 0 << thirteen << thirteen.left(12);
    // Comments have a longer limit than names: of 70 typed characters 64 stay.
    QTest::newRow("group comment") << 0 << 1 << QString(70, QLatin1Char('x')) << QString(64, QLatin1Char('x'));
    // Underscore, hyphen and dot pass here; of the nine typed characters only the blank is lost.
    QTest::newRow("entry name") << 1 << 1 << QStringLiteral("n_a-m.e x") << QStringLiteral("n_a-m.ex");
    QTest::newRow("entry comment") << 1 << 2 << QStringLiteral("c 1") << QStringLiteral("c1");
  }
  void nameValidators() {
    QFETCH(int, kind);
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    // The table only supplies a parent and an index for columns 0 to 2. The delegate is never
    // installed; its createEditor is called directly.
    QTableWidget table(1, 3);
    std::unique_ptr<QStyledItemDelegate> delegate;
    if (kind < 0) {
      delegate = std::make_unique<TreeItemDelegate>(nullptr);
    } else {
      delegate = std::make_unique<TableItemDeleGate>(nullptr, kind);
    }
    table.setItem(0, column, new QTableWidgetItem());
    QWidget* editor = delegate->createEditor(table.viewport(), QStyleOptionViewItem(), table.model()->index(0, column));
    auto* edit = qobject_cast<QLineEdit*>(editor);
    QVERIFY(edit != nullptr);
    // Typed key by key because setText would bypass the validator; each refused character drops
    // out alone.
    QTest::keyClicks(edit, typed);
    QCOMPARE(edit->text(), kept);
    // A line edit accepts input methods by default, so the delegate has to have switched them off.
    QVERIFY(!edit->testAttribute(Qt::WA_InputMethodEnabled));
    // No view manages this editor, so the test deletes it itself.
    delete editor;
  }

  // No drag from the root, none under the start distance; a drag of a
  // child carries its identity as "gamma/item".
  void dragStart() {
    Tree t;
    const QPoint rootAt = t.tree.visualItemRect(t.root).center();
    QTest::mousePress(t.tree.viewport(), Qt::LeftButton, {}, rootAt);
    // A move of 40 by 40 pixels is far beyond the usual start distance, so the missing drag is due
    // to the root and not to a short move.
    QTest::mouseMove(t.tree.viewport(), rootAt + QPoint(40, 40));
    QTest::mouseRelease(t.tree.viewport(), Qt::LeftButton, {}, rootAt + QPoint(40, 40));
    QCOMPARE(t.tree.findChildren<QDrag*>().size(), 0);
    const QPoint at = t.tree.visualItemRect(t.alphaItem).center();
    QTest::mousePress(t.tree.viewport(), Qt::LeftButton, {}, at);
    // The move has a length of 1 + 1 = 2, below the usual start distance of 10.
    QTest::mouseMove(t.tree.viewport(), at + QPoint(1, 1));
    QCOMPARE(t.tree.findChildren<QDrag*>().size(), 0);
    QTest::mouseRelease(t.tree.viewport(), Qt::LeftButton, {}, at + QPoint(1, 1));
    // a move beyond the start distance starts the drag (the test platform
    // ends it at once)
    t.tree.setCurrentItem(t.alphaItem);
    QTest::mousePress(t.tree.viewport(), Qt::LeftButton, {}, at);
    // Two pixels more than the configured distance, so the step is long enough whatever the
    // platform sets.
    QTest::mouseMove(t.tree.viewport(), at + QPoint(0, QApplication::startDragDistance() + 2));
    // The drag object is still a child of the tree here, so its data and pixmap can be read
    // although the drag itself is over.
    const QList<QDrag*> drags = t.tree.findChildren<QDrag*>();
    QCOMPARE(drags.size(), 1);
    QCOMPARE(drags[0]->mimeData()->data(QStringLiteral("gamma/item")), GammaTree::payloadFor(t.alphaItem));
    QVERIFY(!drags[0]->pixmap().isNull());
    QTest::mouseRelease(t.tree.viewport(), Qt::LeftButton, {}, at);
    // the payload names the item and resolves back to it, found among the
    // root's children
    const QByteArray payload = GammaTree::payloadFor(t.alphaItem);
    // Eight bytes are the size of one qint64 in a QDataStream, the form dropFromOutside uses for
    // its random values.
    QCOMPARE(payload.size(), 8);
    QCOMPARE(t.tree.rootChildForPayload(payload), t.alphaItem);
    QCOMPARE(t.tree.rootChildForPayload(GammaTree::payloadFor(t.root)), nullptr);
    // A payload of one byte is too short to hold an identity and must give null.
    QCOMPARE(t.tree.rootChildForPayload(QByteArray("\x01", 1)), nullptr);
  }

  // A "gamma/item" drop from outside the tree, whatever its value, gives a
  // null gamma (under ASan: nothing is read through it); other drops are
  // refused.
  void dropFromOutside() {
    Tree t;
    DropTable table;
    table.setColumnCount(3);
    table.setRowCount(5);
    table.setGammaTree(&t.tree);
    table.resize(300, 200);
    table.show();
    QSignalSpy changes(&table, &GammaGroupItemTable::sigItemChange);
    for (int i = 0; i < 20; ++i) {
      auto mime = std::make_unique<QMimeData>();
      QByteArray bytes;
      QDataStream out(&bytes, QIODevice::WriteOnly);
      // Random values in the correct format: they have the proper length, so they cannot be turned
      // away for their size alone.
      out << static_cast<qint64>(QRandomGenerator::global()->generate64());
      if (i == 0) bytes = GammaTree::payloadFor(t.alphaItem);  // a real identity, but not from the tree
      mime->setData(QStringLiteral("gamma/item"), bytes);
      // The event is built by hand with no drag running, so it has no source widget. That marks it
      // as coming from outside, even on the first pass with a real payload.
      QDropEvent drop(QPointF(20, 20), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
      // Starts from the refused state, so the acceptance checked below can only come from the
      // handler.
      drop.ignore();
      table.dropEvent(&drop);
      QVERIFY(drop.isAccepted());
    }
    QCOMPARE(changes.size(), 20);
    QCOMPARE(changes[0][0].value<QTableWidgetItem*>(), table.itemAt(QPoint(20, 20)));
    // The first call is included: a payload that would resolve in the tree still gives null when
    // the tree is not the source.
    for (const auto& call : changes) QCOMPARE(call[1].value<BaseGammaData*>(), nullptr);

    QMimeData text;
    text.setText(QStringLiteral("Alpha"));
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    table.dragEnterEvent(&enter);
    QVERIFY(!enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    table.dropEvent(&drop);
    QVERIFY(!drop.isAccepted());
    // Refusing the text drop must not emit a change either, so the count stays at the 20 from the
    // loop.
    QCOMPARE(changes.size(), 20);
  }

  void groupTables() {
    GammaGroupTable groups(nullptr);
    groups.setItemDelegate(new TableItemDeleGate(&groups, 0));
    groups.setColumnCount(2);
    groups.setRowCount(2);
    GroupData g1, g2;
    g1.setName(QStringLiteral("Night"));
    g2.setName(QStringLiteral("Day"));
    int row = 0;
    for (GroupData* g : {&g1, &g2}) {
      auto* cell = new QTableWidgetItem(g->name());
      // The pointer in column 0 ties a row to its group. rowOf searches for it because the row
      // numbers change with every sort.
      cell->setData(Qt::UserRole, QVariant::fromValue<QObject*>(g));
      groups.setItem(row, 0, cell);
      groups.setItem(row, 1, new QTableWidgetItem());
      ++row;
    }
    groups.resize(300, 200);
    groups.show();
    guitest::BoxHook hook;
    hook.push(guitest::BoxHook::Answer::Accept);
    // Takes the same steps as Tree::rename, including the flush that keeps findChild from
    // returning an old editor. Callers look the row up anew for each call.
    auto renameCell = [&](int r, int c, const QString& text, Qt::Key key = Qt::Key_Return) {
      groups.setCurrentCell(r, c);
      groups.editItem(groups.item(r, c));
      auto* edit = groups.findChild<QLineEdit*>();
      QVERIFY(edit != nullptr);
      edit->selectAll();
      QTest::keyClicks(edit, text);
      QTest::keyClick(edit, key);
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    auto rowOf = [&](const GroupData& g) {
      for (int r = 0; r < groups.rowCount(); ++r)
        if (groups.item(r, 0)->data(Qt::UserRole).value<QObject*>() == &g) return r;
      return -1;
    };
    // Only one answer is queued, so this clash is the only edit in the case that may open a box.
    renameCell(rowOf(g1), 0, QStringLiteral("Day"));
    QCOMPARE(g1.name(), QStringLiteral("Night"));
    QCOMPARE(groups.item(rowOf(g1), 0)->text(), QStringLiteral("Night"));
    QCOMPARE(hook.runs().size(), 1u);
    QCOMPARE(hook.runs()[0].text, QStringLiteral("\"Day\" already exists."));
    renameCell(rowOf(g1), 0, QStringLiteral("Other"), Qt::Key_Escape);
    QCOMPARE(groups.item(rowOf(g1), 0)->text(), QStringLiteral("Night"));
    QCOMPARE(g1.name(), QStringLiteral("Night"));
    // the end of an edit sorts the table: Day, Night
    QCOMPARE(rowOf(g1), 1);
    renameCell(rowOf(g1), 0, QStringLiteral("Alps"));
    QCOMPARE(g1.name(), QStringLiteral("Alps"));
    // "Alps" sorts before "Day", so the group moves from row 1 to row 0.
    QCOMPARE(rowOf(g1), 0);
    // Column 1 writes the comment instead of the name, and no box opens for it.
    renameCell(rowOf(g1), 1, QStringLiteral("late"));
    QCOMPARE(g1.comment(), QStringLiteral("late"));
    QCOMPARE(hook.runs().size(), 1u);
    QSignalSpy deletes(&groups, &GammaGroupTable::sigDelPressed);
    // The key goes to the table itself, with no editor open, and the table reports it by its
    // signal.
    QTest::keyClick(&groups, Qt::Key_Delete);
    QCOMPARE(deletes.size(), 1);

    // the entry table: a Comment edit reaches the row's gamma
    GammaGroupItemTable entries(nullptr);
    entries.setItemDelegate(new TableItemDeleGate(&entries, 1));
    entries.setColumnCount(3);
    entries.setRowCount(5);
    GammaData gamma(QStringLiteral("Alpha"));
    auto* name = new QTableWidgetItem(gamma.name());
    name->setData(Qt::UserRole, QVariant::fromValue<QObject*>(&gamma));
    // The gamma hangs on the Name cell in column 1, while the edits below are made in column 2;
    // the table has to find it across the row.
    entries.setItem(0, 1, name);
    entries.setItem(0, 2, new QTableWidgetItem());
    // Row 1 gets a Comment cell but no Name cell, so an edit there has no gamma to reach.
    entries.setItem(1, 2, new QTableWidgetItem());
    entries.show();
    for (int r : {0, 1}) {
      entries.setCurrentCell(r, 2);
      entries.editItem(entries.item(r, 2));
      auto* edit = entries.findChild<QLineEdit*>();
      QVERIFY(edit != nullptr);
      QTest::keyClicks(edit, QStringLiteral("note%1").arg(r));
      QTest::keyClick(edit, Qt::Key_Return);
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Row 1 was edited last with "note1"; that the comment is still "note0" shows its text went to
    // no other row's gamma.
    QCOMPARE(gamma.comment(), QStringLiteral("note0"));
    QSignalSpy entryDeletes(&entries, &GammaGroupItemTable::sigDelPressed);
    QTest::keyClick(&entries, Qt::Key_Delete);
    QCOMPARE(entryDeletes.size(), 1);
  }

  // The knot spin boxes: an inner knot's In box stops at its neighbours;
  // the Out box in nits and in percent; without a gamma.
  void knotSpinBoxes() {
    auto gamma = std::make_unique<GammaData>(QStringLiteral("Free1"));
    gamma->conf().mode = 2;
    gamma->params().DataMode = 1;
    gamma->params().knots = {{0, 0}, {0.25, 0.45}, {0.5, 0.7}, {0.75, 0.88}, {1, 1}};
    // Follows the settings of conf and params, and comes before userGamma() is used to convert
    // knots.
    gamma->feedUserGamma();
    GammaData* current = gamma.get();
    FreeEditTable table(nullptr);
    table.setColumnCount(2);
    table.setRowCount(5);
    // The delegate gets the gamma from this function, which reads the local variable. Clearing
    // current later is therefore enough to test the case without a gamma.
    FreeTableItemDelegate delegate(nullptr, [&current] { return current; });
    auto spinFor = [&](int row, int column) {
      // The caller owns the box. Its parent is the table's viewport, so it has to go before the
      // table, which the order of the locals ensures.
      return std::unique_ptr<QDoubleSpinBox>(qobject_cast<QDoubleSpinBox*>(
          delegate.createEditor(table.viewport(), QStyleOptionViewItem(), table.model()->index(row, column))));
    };
    auto shownInput = [&](int knot) {
      // Knots are stored from 0 to 1 but the boxes work in displayed values. The neighbours at
      // 0.25 and 0.75 are therefore converted before they are compared with the limits.
      CUserGamma::Knots one{gamma->params().knots[static_cast<std::size_t>(knot)]};
      return gamma->userGamma().knotsPosToDisp(one, false).at(0).first;
    };
    auto in = spinFor(2, 0);
    // Both limits lie strictly inside the neighbours, so knot 2 can never share an input value
    // with knot 1 or 3.
    QVERIFY(in->minimum() > shownInput(1));
    QVERIFY(in->maximum() < shownInput(3));
    in->setValue(1e6);
    QCOMPARE(in->value(), in->maximum());
    in->setValue(-1e6);
    QCOMPARE(in->value(), in->minimum());
    QCOMPARE(in->decimals(), 2);
    // Created after the two clamping checks, so their value changes are not counted. The box is
    // now at its minimum, and the next step is one real change.
    QSignalSpy live(&delegate, &FreeTableItemDelegate::sigEditFreeTable);
    in->setValue(in->minimum() + 0.05);
    QCOMPARE(live.size(), 1);

    gamma->setShowNits(true);
    // A new box is made after each change of unit or mode, because range and decimals are set when
    // the editor is created.
    auto out = spinFor(2, 1);
    QCOMPARE(out->minimum(), 0.0);
    QCOMPARE(out->maximum(), 6500.0);
    QCOMPARE(out->decimals(), 1);
    QCOMPARE(out->singleStep(), 0.1);
    gamma->setShowNits(false);
    QCOMPARE(spinFor(2, 1)->maximum(), 400.0);
    QCOMPARE(spinFor(2, 1)->decimals(), 2);
    // The mode changes the In box too: one decimal here, two with the mode used above.
    gamma->conf().mode = 0;
    QCOMPARE(spinFor(2, 0)->decimals(), 1);

    // Without a gamma the boxes still open, with fixed ranges: up to 100 for In and 400 for Out.
    current = nullptr;
    auto bare = spinFor(0, 0);
    QCOMPARE(bare->maximum(), 100.0);
    QCOMPARE(bare->decimals(), 2);
    QCOMPARE(bare->singleStep(), 0.01);
    auto bareOut = spinFor(0, 1);
    QCOMPARE(bareOut->maximum(), 400.0);
    QCOMPARE(bareOut->decimals(), 2);
  }

  // The end of a knot edit reports the spin box's value and the cell.
  void freeTableReportsEdit() {
    FreeEditTable table(nullptr);
    table.setColumnCount(2);
    table.setRowCount(2);
    // The delegate has no gamma here, so the Out box keeps its fallback range up to 400, as in
    // knotSpinBoxes, and 55.5 fits without clamping.
    table.setItemDelegate(new FreeTableItemDelegate(&table, [] { return nullptr; }));
    table.setItem(1, 1, new QTableWidgetItem(QStringLiteral("12")));
    table.show();
    QSignalSpy edits(&table, &FreeEditTable::sigEditFreeTable);
    table.setCurrentCell(1, 1);
    table.editItem(table.item(1, 1));
    auto* spin = table.findChild<QDoubleSpinBox*>();
    QVERIFY(spin != nullptr);
    spin->setValue(55.5);
    QTest::keyClick(spin, Qt::Key_Return);
    QCoreApplication::processEvents();
    // The delegate has a signal of the same name for live changes; this spy listens to the table,
    // which reports once, at the end of the edit.
    QCOMPARE(edits.size(), 1);
    // The number comes from the spin box, not from the cell's old text "12".
    QCOMPARE(edits[0][0].toDouble(), 55.5);
    QCOMPARE(edits[0][1].value<QModelIndex>().row(), 1);
  }

  // A selected Wex item is filled (0, 120, 216).
  void wexItemShot() {
    Tree t;
    t.tree.setCurrentItem(t.wexItem);
    t.wexItem->setSelected(true);
    // The picture covers the whole tree widget, while item rectangles are relative to the
    // viewport, so the probe point has to be mapped.
    const QImage shot = guitest::grabShot(&t.tree);
    const QRect r = t.tree.visualItemRect(t.wexItem);
    // the fill shows in the 19 pixels the standard painting leaves free
    const QPoint at = t.tree.viewport()->mapTo(&t.tree, QPoint(r.left() + 4, r.center().y()));
    QVERIFY2(guitest::pixelNear(shot, at, QColor(0, 120, 216)), qPrintable(guitest::describePixel(shot, at)));
  }
};

// The class is defined only in this source file, so others get the test through this function.
std::unique_ptr<QObject> makeTreeTablesTest() { return std::make_unique<TreeTablesTest>(); }

#include "TreeTablesTest.moc"
