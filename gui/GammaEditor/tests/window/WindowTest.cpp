// The gamma editor window: the form's object names, texts, sizes and combo
// entries; the state right after construction; the Edit and Gamma Group
// views and the panels of each gamma kind; the enabling rules; the zoom
// box kept inside the curve view; the panel's visibility announcement.
#include "GammaEditor/GammaData.h"
#include "GammaEditor/GammaEditor.h"
#include "GammaEditor/GammaTree.h"
#include "GammaEditor/GroupData.h"
#include "GammaEditor/UiGamma.h"
#include "GammaEditor/UiZoomManager.h"
#include "GammaEditor/WexGammaData.h"
#include "GuiShots.h"
#include "GuiTest.h"
#include "CommonUi/valuecontrols.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Searches all descendants by object name and gives null when the name is missing or the widget
// has another class. Most tests use the result unchecked, so renaming a widget in the form crashes
// them instead of failing them.
template <typename T = QWidget>
T* part(const GammaEditor& editor, const char* name) {
  return editor.findChild<T*>(QString::fromLatin1(name));
}

// Also null for a named widget that is not a QPushButton, such as one of the check boxes.
QPushButton* button(const GammaEditor& editor, const char* name) { return part<QPushButton>(editor, name); }

// An editor with a classic gamma, a parametric Wex gamma and a Wex gamma
// made of points; items in that order.
struct Library {
  // The member initialiser runs before the constructor body, so the editor exists when the items
  // are added. The item pointers below belong to its tree and are valid as long as the editor
  // lives.
  std::unique_ptr<GammaEditor> editor = std::make_unique<GammaEditor>();
  QTreeWidgetItem* classic = nullptr;
  QTreeWidgetItem* wexParametric = nullptr;
  QTreeWidgetItem* wexPoints = nullptr;

  Library() {
    classic = editor->addGammaItem(editor->rootItem(), std::make_shared<GammaData>(QStringLiteral("Alpha")));
    wexParametric = editor->addWexItem(editor->rootItem(), WexGammaData::newWexGamma(QStringLiteral("Bravo")));
    // Built from points, this curve has no parametric form; the enabling test relies on it to find
    // both mode buttons disabled.
    wexPoints = editor->addWexItem(
        editor->rootItem(),
        WexGammaData::wexGammaFromPoints(QStringLiteral("Charlie"), {{0.0, 0.0}, {0.5, 0.6}, {1.0, 1.0}}));
  }
  // Goes through the tree's current item, as a click would. Qt signals a change only when the item
  // differs, so selecting the current item again triggers nothing.
  void select(QTreeWidgetItem* item) const { editor->treeWidget()->setCurrentItem(item); }
};

// Which of the edit panels the window shows.
QStringList shownPanels(const GammaEditor& editor) {
  // The result follows the order of the names in the loop, and the expected lists below must keep
  // that order because QCOMPARE compares them as sequences.
  QStringList shown;
  for (const char* name : {"m_widgetGroup", "m_widgetParamAndFreeEdit", "m_widgetGmEdit", "m_widgetParam",
                           "m_eotfGroup", "m_ootfGroup", "widget_dr", "m_widgetFreeEdit", "m_wexParam",
                           "m_wexEditor"}) {
    // isVisibleTo tells whether the panel would show if the editor were shown, so this works
    // without opening a window. A panel inside a hidden parent does not count.
    if (part(editor, name)->isVisibleTo(&editor)) shown << QString::fromLatin1(name);
  }
  return shown;
}

// widget_dr is part of this list although it is hidden right after construction: selecting a
// classic gamma, or leaving the group view for the root, brings it up.
const QStringList kClassicPanels{QStringLiteral("m_widgetParamAndFreeEdit"), QStringLiteral("m_widgetGmEdit"),
                                 QStringLiteral("m_widgetParam"),           QStringLiteral("m_eotfGroup"),
                                 QStringLiteral("m_ootfGroup"),             QStringLiteral("widget_dr")};
// The outer m_widgetParamAndFreeEdit is shared with the classic kind; the panels inside and beside
// it change.
const QStringList kWexPanels{QStringLiteral("m_widgetParamAndFreeEdit"), QStringLiteral("m_wexParam"),
                             QStringLiteral("m_wexEditor")};
const QStringList kGroupPanels{QStringLiteral("m_widgetGroup")};

}  // namespace

// The slots build their own editor, so none depends on what another left behind. The expectations
// of construction, enabling and view changes are split over several slots and have to be changed
// together.
class WindowTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  // Every named widget exists with its class, text and size.
  void formHasItsNamedWidgets() {
    GammaEditor editor;
    QCOMPARE(editor.windowTitle(), QStringLiteral("GammaEditor"));
    QCOMPARE(editor.minimumWidth(), 1150);
    QCOMPARE(editor.size(), QSize(1334, 926));
    struct Row {
      const char* name;
      const char* cls;
      const char* text;
      // A default QSize is (-1, -1) and so invalid; rows with {} skip the size check. Likewise a
      // null text skips the text check, while "" demands an empty text.
      QSize fixed;
    };
    const Row rows[] = {
        {"m_treeWidget", "GammaTree", nullptr, {}},
        {"m_btnImportGamma", "QPushButton", "Import", {75, 26}},
        {"m_btnSaveGamma", "QPushButton", "Save", {75, 26}},
        {"m_btnEdit", "QPushButton", "Edit", {75, 26}},
        {"m_btnGammaGroup", "QPushButton", "Gamma Group", {90, 26}},
        {"m_btnParam", "QPushButton", "Parametric", {}},
        {"m_btnFreeEdit", "QPushButton", "Free Edit", {}},
        {"m_btnUndo", "QPushButton", "Undo", {75, 26}},
        {"m_btnRedo", "QPushButton", "Redo", {75, 26}},
        {"m_btnLinear", "QPushButton", "Linear", {75, 26}},
        {"m_btnLog", "QPushButton", "Log", {75, 26}},
        {"m_btnLook", "QPushButton", "Look", {75, 26}},
        {"m_btnIRE", "QPushButton", "IRE", {75, 26}},
        {"m_btnNits", "QPushButton", "nits", {75, 26}},
        {"m_btnUp", "QPushButton", "", {36, 26}},
        {"m_btnDown", "QPushButton", "", {36, 26}},
        {"m_btnGroupExport", "QPushButton", "Export", {75, 26}},
        {"m_chkBlackClip", "QCheckBox", "Black Clip", {}},
        {"m_chkHighlightClip", "QCheckBox", "Highlight Clip", {}},
        {"m_chkBlackClipOff", "QCheckBox", "Black Clip Off", {}},
        {"m_chkGammaFix", "QCheckBox", "Gamma Fix", {}},
        {"m_chkKneeOff", "QCheckBox", "Knee Off", {}},
        {"m_chkCameraBlack0", "QCheckBox", "Camera Black 0", {}},
        {"m_widgetGamma", "UiGamma", nullptr, {}},
        {"m_wexEditor", "WexCurveEditor", nullptr, {}},
        {"m_wexParam", "WexParameterEditor", nullptr, {}},
        {"m_tableWidgetFreeEdit", "FreeEditTable", nullptr, {}},
        {"m_tableWidgetGroup", "GammaGroupTable", nullptr, {}},
        {"m_tableWidgetGroupItem", "GammaGroupItemTable", nullptr, {}},
        {"m_sliderGain", "SmallWidget", nullptr, {}},
        {"m_sliderSoftClip", "SmallWidget", nullptr, {}},
    };
    for (const Row& row : rows) {
      // Looked up as a plain QWidget first, so that a missing name and a wrong class fail at
      // different checks.
      QWidget* w = part(editor, row.name);
      QVERIFY2(w != nullptr, row.name);
      // Compares class names through the meta-object and accepts subclasses too.
      QVERIFY2(w->inherits(row.cls), row.name);
      if (row.text != nullptr) {
        // QAbstractButton covers push buttons and check boxes alike. A row with a text must name a
        // button, since the cast result is used unchecked.
        QCOMPARE(qobject_cast<QAbstractButton*>(w)->text(), QString::fromLatin1(row.text));
      }
      if (row.fixed.isValid()) {
        // Equal minimum and maximum are what makes a widget's size fixed.
        QCOMPARE(w->minimumSize(), row.fixed);
        QCOMPARE(w->maximumSize(), row.fixed);
      }
    }
    // Maximum and minimum of 300 together fix this column's width, so the rest of the window takes
    // up any resizing.
    QCOMPARE(part(editor, "m_widgetParamAndFreeEdit")->maximumWidth(), 300);
    QCOMPARE(part(editor, "m_widgetParamAndFreeEdit")->minimumWidth(), 300);
    QCOMPARE(part(editor, "m_widgetGmEdit")->minimumWidth(), 550);
    // The edit pane: at least 700 px, more where its rows need it (the
    // screen-fit test shows them whole in the editor's first size).
    QVERIFY(part(editor, "m_widgetEdit")->minimumSizeHint().width() >= 700);
    QCOMPARE(part(editor, "widget")->minimumWidth(), 200);
    QCOMPARE(part(editor, "m_tableWidgetFreeEdit")->minimumHeight(), 280);
    QCOMPARE(part(editor, "m_tableWidgetGroup")->minimumHeight(), 200);
    QVERIFY(!part<QSplitter>(editor, "splitter")->childrenCollapsible());

    // The order matters beyond the display: the enabling test selects SDR and RUri3 by their
    // indexes 0 and 2.
    const QStringList transfer{QStringLiteral("SDR"), QStringLiteral("HLG"), QStringLiteral("RUri3")};
    for (const char* name : {"m_cmbEOTF", "m_cmbOOTF"}) {
      auto* combo = part<QComboBox>(editor, name);
      QStringList entries;
      for (int i = 0; i < combo->count(); ++i) entries << combo->itemText(i);
      QCOMPARE(entries, transfer);
    }
    auto* drange = part<QComboBox>(editor, "m_cmbDRange");
    QCOMPARE(drange->count(), 1);
    QCOMPARE(drange->itemText(0), QStringLiteral("1310%"));
    auto* peak = part<QSpinBox>(editor, "m_spinPeak");
    QCOMPARE(peak->minimum(), 100);
    QCOMPARE(peak->maximum(), 2000);
    // The spin box starts at 1000, unlike the Peak slider, whose default is its minimum of 100.
    QCOMPARE(peak->value(), 1000);

    // The move buttons show their pictures, another one while disabled.
    for (const char* name : {"m_btnUp", "m_btnDown"}) {
      QPushButton* b = button(editor, name);
      QCOMPARE(b->iconSize(), QSize(22, 18));
      // Pixel (11, 9) is the centre of the 22 x 18 picture. An icon without a picture of its own
      // for the disabled state would get one derived by Qt from the normal one, so the exact grey
      // of 110 tells the two apart.
      const QImage normal = b->icon().pixmap(QSize(22, 18), QIcon::Normal).toImage();
      const QImage disabled = b->icon().pixmap(QSize(22, 18), QIcon::Disabled).toImage();
      QVERIFY2(!normal.isNull(), name);
      QCOMPARE(normal.pixelColor(11, 9), QColor(230, 230, 230));
      QCOMPARE(disabled.pixelColor(11, 9), QColor(110, 110, 110));
    }
  }

  // The sliders' ranges, defaults and steps; the Peak row leaves the form.
  void slidersAndPeakRow() {
    GammaEditor editor;
    struct Row {
      const char* name;
      double minimum, maximum, def;
    };
    // Peak is the one row whose range excludes zero; the others are symmetric around their default
    // of 0.
    const Row rows[] = {{"m_sliderGain", -24, 24, 0},     {"m_sliderBlack", -24, 24, 0},
                        {"m_sliderContrast", -10, 10, 0}, {"m_sliderDark", -10, 10, 0},
                        {"m_sliderShadow", -10, 10, 0},   {"m_sliderGray", -10, 10, 0},
                        {"m_sliderHighlight", -10, 10, 0}, {"m_sliderPeak", 100, 2000, 100},
                        {"m_sliderSoftClip", -10, 10, 0}};
    for (const Row& row : rows) {
      auto* s = part<SmallWidget>(editor, row.name);
      QVERIFY2(s != nullptr, row.name);
      QCOMPARE(s->minimum(), row.minimum);
      QCOMPARE(s->maximum(), row.maximum);
      QCOMPARE(s->defaultValue(), row.def);
      // Without tracking, a drag reports its value when the handle is released, not at every step
      // on the way.
      QVERIFY2(!s->slider()->hasTracking(), row.name);
    }
    // Searched from m_widgetParam, so that a layout of the same name elsewhere in the window is
    // not picked up.
    auto* form = part(editor, "m_widgetParam")->findChild<QFormLayout*>(QStringLiteral("formLayout"));
    QVERIFY(form != nullptr);
    // Nine sliders were checked above, but the form has eight rows: the Peak row is taken out, not
    // just hidden.
    QCOMPARE(form->rowCount(), 8);
    QStringList labels;
    for (int i = 0; i < form->rowCount(); ++i) {
      // Expects a QLabel in the label column of each row; a row without one would give a null item
      // here.
      labels << qobject_cast<QLabel*>(form->itemAt(i, QFormLayout::LabelRole)->widget())->text();
    }
    QCOMPARE(labels, (QStringList{"Gain", "Black", "Contrast", "Dark", "Shadow", "Gray", "Highlight", "Soft Clip"}));

    // Never shown, even with a gamma selected and the window on screen.
    Library lib;
    // The window is shown and a gamma selected so that nothing else could be the reason for the
    // slider being hidden.
    lib.editor->show();
    lib.select(lib.classic);
    QVERIFY(!part(*lib.editor, "m_widgetParam")->isHidden());
    // isHidden reports the slider's own state, isVisible the state on screen; both are checked
    // because a visible parent could otherwise bring it up.
    QVERIFY(part(*lib.editor, "m_sliderPeak")->isHidden());
    QVERIFY(!part(*lib.editor, "m_sliderPeak")->isVisible());
  }

  // The state right after construction.
  void constructionState() {
    GammaEditor editor;
    QVERIFY(!button(editor, "m_btnUndo")->isEnabled());
    QVERIFY(!button(editor, "m_btnRedo")->isEnabled());
    QCOMPARE(button(editor, "m_btnUndo")->toolTip(), QStringLiteral("Undo change (CTRL + Z)"));
    QCOMPARE(button(editor, "m_btnRedo")->toolTip(), QStringLiteral("Redo change (CTRL + Y)"));
    struct Check {
      const char* name;
      bool checked;
    };
    // The toggles form rows of alternatives: Edit or Gamma Group, Parametric or Free Edit, Linear,
    // Log or Look, and IRE or nits. One of each row is checked from the start.
    for (const Check& c : {Check{"m_btnEdit", true}, Check{"m_btnGammaGroup", false}, Check{"m_btnParam", true},
                           Check{"m_btnFreeEdit", false}, Check{"m_btnLinear", false}, Check{"m_btnLog", false},
                           Check{"m_btnLook", true}, Check{"m_btnIRE", true}, Check{"m_btnNits", false}}) {
      QVERIFY2(button(editor, c.name)->isCheckable(), c.name);
      QCOMPARE(button(editor, c.name)->isChecked(), c.checked);
    }
    // isHidden reflects explicit hiding and so works here, where the editor is not shown;
    // isVisible would be false for every widget.
    QVERIFY(part(editor, "widget_dr")->isHidden());
    QVERIFY(part(editor, "m_widgetGroup")->isHidden());
    QVERIFY(part(editor, "m_widgetFreeEdit")->isHidden());
    QVERIFY(editor.zoomManager()->isHidden());
    // The zoom box test calculates its corner positions from this size.
    QCOMPARE(editor.zoomManager()->size(), QSize(200, 112));
    // The first entry follows the Linear, Log, Look row: 2 is Look, matching the button checked
    // above; 1 is Log and 0 Linear.
    QCOMPARE(editor.viewConf(), (std::array<int, 4>{2, 1, 1, 0}));
    // No item is current yet, not even the root, which becomes current when the panel is shown.
    QCOMPARE(editor.currentGammaData(), nullptr);
    QCOMPARE(editor.currentItem(), nullptr);

    // Nothing to edit: the editing panels and Save are disabled.
    for (const char* name : {"m_widgetGmEdit", "m_widgetParam", "m_widgetFreeEdit", "m_widgetEditMode",
                             "m_btnSaveGamma", "m_btnGroupExport", "m_btnUp", "m_btnDown"}) {
      QVERIFY2(!part(editor, name)->isEnabled(), name);
    }

    // Tree and tables.
    QCOMPARE(editor.treeWidget()->topLevelItemCount(), 1);
    QCOMPARE(editor.rootItem()->text(0), QStringLiteral("Gamma"));
    QCOMPARE(editor.rootItem()->data(0, Qt::UserRole).toInt(), 0);
    QVERIFY(editor.treeWidget()->isHeaderHidden());
    QCOMPARE(editor.treeWidget()->contextMenuPolicy(), Qt::CustomContextMenu);
    auto* free = part<QTableWidget>(editor, "m_tableWidgetFreeEdit");
    QCOMPARE(free->columnCount(), 2);
    QCOMPARE(free->horizontalHeaderItem(0)->text(), QStringLiteral("In"));
    QCOMPARE(free->horizontalHeaderItem(1)->text(), QStringLiteral("Out"));
    // The knot table holds one starting row even though no gamma is selected.
    QCOMPARE(free->rowCount(), 1);
    QCOMPARE(free->item(0, 0)->text(), QStringLiteral("20"));
    QCOMPARE(free->item(0, 1)->text(), QStringLiteral("40"));
    QCOMPARE(free->selectionMode(), QAbstractItemView::SingleSelection);
    auto* groups = part<QTableWidget>(editor, "m_tableWidgetGroup");
    QCOMPARE(groups->columnCount(), 2);
    QCOMPARE(groups->selectionMode(), QAbstractItemView::ExtendedSelection);
    // With sorting on, Qt may move a row as soon as its sort cell is written, so a row number is
    // not a lasting handle to a group.
    QVERIFY(groups->isSortingEnabled());
    auto* entries = part<QTableWidget>(editor, "m_tableWidgetGroupItem");
    QCOMPARE(entries->columnCount(), 3);
    QCOMPARE(entries->horizontalHeaderItem(0)->text(), QStringLiteral("No"));
    QCOMPARE(entries->columnWidth(0), 30);
    QVERIFY(entries->acceptDrops());
    // The default when the settings do not contain the key; the next test covers the other case.
    QVERIFY(!editor.cubeThinning());
  }

  // "/GammaEditor/CubeThinning" of the settings file, read once.
  void cubeThinningFromSettings() {
    // The file has to be complete before the editor is constructed, because the value is not read
    // again later.
    const QString dir = home().documents() + QStringLiteral("/Tavrin/Quillmar");
    QVERIFY(QDir().mkpath(dir));
    QFile ini(dir + QStringLiteral("/Quillmar.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // In the INI format the section is the first part of the settings path and the key the rest,
    // so this gives GammaEditor/CubeThinning.
    ini.write("[GammaEditor]\nCubeThinning=true\n");
    // Closing flushes the buffered text to disk, where the editor's own read can find it.
    ini.close();
    GammaEditor editor;
    QVERIFY(editor.cubeThinning());
    // The file names no directories, so both fall back to the documents folder.
    QCOMPARE(editor.saveDir(), home().documents());
    QCOMPARE(editor.importDir(), home().documents());
  }

  // Showing the panel selects the root item and announces it; hiding too.
  void visibilityAnnouncedAndRootSelected() {
    Library lib;
    QSignalSpy spy(lib.editor.get(), &GammaEditor::sigVisiblityChanged);
    // Starts from another item, so that the root being current afterwards is the work of the slot
    // and not the initial state.
    lib.select(lib.classic);
    // The slot is called directly; no window needs to open for the announcement.
    lib.editor->slotVisibilityChanged(true);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), true);
    QCOMPARE(lib.editor->treeWidget()->currentItem(), lib.editor->rootItem());
    QVERIFY(lib.editor->isShown());
    lib.editor->slotVisibilityChanged(false);
    // Counted in total: the one from showing plus the one from hiding, so neither call announces
    // twice.
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).toBool(), false);
    QVERIFY(!lib.editor->isShown());
  }

  // The Edit and Gamma Group views and the panels of each kind.
  void viewsShowThePanelsOfTheCurrentKind() {
    Library lib;
    GammaEditor& editor = *lib.editor;
    lib.select(lib.classic);
    QCOMPARE(shownPanels(editor), kClassicPanels);
    // The editor hands out the very object stored with the item, not a copy, so edits reach the
    // gamma in the tree.
    QCOMPARE(editor.currentGammaData(), qobject_cast<GammaData*>(GammaEditor::gammaDataOf(lib.classic)));

    button(editor, "m_btnGammaGroup")->click();
    // The group view replaces the whole edit side, including the outer panel that holds the
    // sliders.
    QCOMPARE(shownPanels(editor), kGroupPanels);
    QVERIFY(button(editor, "m_btnGammaGroup")->isChecked());
    QVERIFY(!button(editor, "m_btnEdit")->isChecked());
    // In the group view a change of item changes no panel.
    lib.select(lib.wexParametric);
    // The selection still takes effect behind the group view: the next click on Edit shows the Wex
    // panels of this item.
    QCOMPARE(shownPanels(editor), kGroupPanels);
    // Back in Edit with a Wex gamma current: the Wex editors.
    button(editor, "m_btnEdit")->click();
    QCOMPARE(shownPanels(editor), kWexPanels);
    // This accessor serves classic gammas; with a Wex gamma current it gives null, so callers must
    // check it.
    QCOMPARE(editor.currentGammaData(), nullptr);
    lib.select(lib.classic);
    QCOMPARE(shownPanels(editor), kClassicPanels);

    // A classic gamma of free knots: the knot table instead of the sliders,
    // Parametric disabled.
    auto knots = std::make_shared<GammaData>(QStringLiteral("Echo"));
    // Mode 1 marks a gamma of free knots. It is set before the item is selected, since the
    // selection is what switches the panels.
    knots->params().DataMode = 1;
    lib.select(editor.addGammaItem(editor.rootItem(), knots));
    QVERIFY(button(editor, "m_btnFreeEdit")->isChecked());
    QVERIFY(!button(editor, "m_btnParam")->isChecked());
    // A gamma of free knots cannot go back to the sliders, so the button is disabled as well as
    // unchecked.
    QVERIFY(!button(editor, "m_btnParam")->isEnabled());
    QVERIFY(!part(editor, "m_spinPeak")->isEnabled());
    QVERIFY(part(editor, "m_widgetFreeEdit")->isVisibleTo(&editor));
    QVERIFY(!part(editor, "m_widgetParam")->isVisibleTo(&editor));
    lib.select(lib.classic);
    // The disabled state must not stick: the next parametric gamma gets the button back.
    QVERIFY(button(editor, "m_btnParam")->isEnabled());
    QVERIFY(!part(editor, "m_widgetFreeEdit")->isVisibleTo(&editor));

    // The root item in the group view: back to Edit, parametric.
    button(editor, "m_btnGammaGroup")->click();
    // The root is no gamma and has no place in the group view, so selecting it there switches the
    // view, unlike the selection of a Wex gamma above.
    lib.select(editor.rootItem());
    QVERIFY(button(editor, "m_btnEdit")->isChecked());
    QVERIFY(!button(editor, "m_btnGammaGroup")->isChecked());
    QVERIFY(button(editor, "m_btnParam")->isChecked());
    QCOMPARE(shownPanels(editor), kClassicPanels);
    // The root shows the classic panels but disabled, as there is no gamma behind them to edit.
    QVERIFY(!part(editor, "m_widgetGmEdit")->isEnabled());
  }

  // Which controls the current item enables.
  void enablingFollowsTheCurrentItem() {
    Library lib;
    GammaEditor& editor = *lib.editor;
    struct Row {
      const char* what;
      QTreeWidgetItem* item;
      // classicPanels stands for three panels that are enabled together. The freeEdit value of the
      // root row is not checked.
      bool classicPanels, editMode, save, param, freeEdit;
    };
    // The rows run on one editor in this order, so each also tests the change from the row before;
    // "classic again" has to follow the Wex gamma of points.
    const Row rows[] = {
        {"classic", lib.classic, true, true, true, true, true},
        {"wex parametric", lib.wexParametric, false, true, true, false, true},
        {"wex points", lib.wexPoints, false, true, true, false, false},
        // after a Wex gamma of points, a classic gamma enables Free Edit again
        {"classic again", lib.classic, true, true, true, true, true},
        {"root", editor.rootItem(), false, false, false, false, false},
    };
    for (const Row& row : rows) {
      lib.select(row.item);
      for (const char* name : {"m_widgetGmEdit", "m_widgetParam", "m_widgetFreeEdit"}) {
        // m_widgetFreeEdit is tested too although it is hidden for these gammas: being enabled is
        // independent of being shown.
        QVERIFY2(part(editor, name)->isEnabled() == row.classicPanels, row.what);
      }
      QVERIFY2(part(editor, "m_widgetEditMode")->isEnabled() == row.editMode, row.what);
      QVERIFY2(button(editor, "m_btnSaveGamma")->isEnabled() == row.save, row.what);
      QVERIFY2(button(editor, "m_btnParam")->isEnabled() == row.param, row.what);
      // Checked only where the edit mode row is enabled, which leaves out the root.
      if (row.editMode) QVERIFY2(button(editor, "m_btnFreeEdit")->isEnabled() == row.freeEdit, row.what);
    }
    // A Wex gamma's toggles show its curve's kind.
    lib.select(lib.wexPoints);
    // The toggles follow the curve even where both buttons are disabled, as with this item.
    QVERIFY(!button(editor, "m_btnParam")->isChecked());
    QVERIFY(button(editor, "m_btnFreeEdit")->isChecked());
    lib.select(lib.wexParametric);
    QVERIFY(button(editor, "m_btnParam")->isChecked());
    QVERIFY(!button(editor, "m_btnFreeEdit")->isChecked());

    // Highlight Clip gates the peak and the soft clip; SDR the highlight.
    lib.select(lib.classic);
    auto* clip = part<QCheckBox>(editor, "m_chkHighlightClip");
    // Both states are set in turn, so the result does not depend on the clip setting a new gamma
    // starts with.
    clip->setChecked(true);
    QVERIFY(part(editor, "m_spinPeak")->isEnabled());
    QVERIFY(part(editor, "m_sliderSoftClip")->isEnabled());
    clip->setChecked(false);
    QVERIFY(!part(editor, "m_spinPeak")->isEnabled());
    QVERIFY(!part(editor, "m_sliderSoftClip")->isEnabled());
    auto* eotf = part<QComboBox>(editor, "m_cmbEOTF");
    // Index 0 is SDR and 2 is RUri3 in the combo's order. Going there and back shows that the
    // highlight slider is released again.
    eotf->setCurrentIndex(0);
    QVERIFY(!part(editor, "m_sliderHighlight")->isEnabled());
    eotf->setCurrentIndex(2);
    QVERIFY(part(editor, "m_sliderHighlight")->isEnabled());
  }

  // Export follows the group table; Up and Down the entry table's row.
  void groupButtonsFollowTheTables() {
    GammaEditor editor;
    auto* groups = part<QTableWidget>(editor, "m_tableWidgetGroup");
    auto* entries = part<QTableWidget>(editor, "m_tableWidgetGroupItem");
    QPushButton* exportButton = button(editor, "m_btnGroupExport");
    for (const char* name : {"One", "Two"}) {
      auto group = std::make_unique<GroupData>();
      group->setName(QString::fromLatin1(name));
      // The editor takes ownership of the group; the local pointer is empty after the move.
      editor.appendGroup(std::move(group));
    }
    // setCurrentCell also selects the row, which is what enables Export.
    groups->setCurrentCell(1, 0);
    QVERIFY(exportButton->isEnabled());
    // This clears the selection but leaves the current cell, so the button has to follow the
    // selection and not the current row.
    groups->clearSelection();
    QVERIFY(!exportButton->isEnabled());

    // The cells below store a raw pointer to this gamma; the shared pointer keeps the object alive
    // while they are in use.
    auto gamma = std::make_shared<GammaData>(QStringLiteral("Delta"));
    editor.addGammaItem(editor.rootItem(), gamma);
    // The entry table is filled by hand, without a group behind it, to test the button rule by
    // itself.
    entries->setRowCount(5);
    for (int row = 0; row < 5; ++row) {
      entries->setItem(row, 0, new QTableWidgetItem(QString::number(row + 1)));
      // Row 2 is an empty slot: it has an item, but no text and no gamma in its user data.
      auto* name = new QTableWidgetItem(row == 2 ? QStringLiteral("") : QStringLiteral("Delta"));
      if (row != 2) name->setData(Qt::UserRole, QVariant::fromValue<QObject*>(gamma.get()));
      entries->setItem(row, 1, name);
    }
    struct Row {
      int row;
      bool up, down;
    };
    // The first row cannot go up and the last cannot go down. Row 1 may go down although the slot
    // below it is empty, while the empty slot itself cannot be moved either way.
    for (const Row& r : {Row{0, false, true}, Row{1, true, true}, Row{2, false, false}, Row{4, true, false}}) {
      entries->setCurrentCell(r.row, 1);
      QCOMPARE(button(editor, "m_btnUp")->isEnabled(), r.up);
      QCOMPARE(button(editor, "m_btnDown")->isEnabled(), r.down);
    }
  }

  // Re-clicking a checked toggle leaves it checked; the view toggles are
  // exclusive within their row.
  void checkedTogglesStayChecked() {
    Library lib;
    GammaEditor& editor = *lib.editor;
    lib.select(lib.classic);
    // All three are checked already after the selection. A lone checkable button would be switched
    // off by the click, leaving its row without a choice.
    for (const char* name : {"m_btnEdit", "m_btnLook", "m_btnIRE"}) {
      button(editor, name)->click();
      QVERIFY2(button(editor, name)->isChecked(), name);
    }
    button(editor, "m_btnLog")->click();
    QVERIFY(button(editor, "m_btnLog")->isChecked());
    QVERIFY(!button(editor, "m_btnLook")->isChecked());
    // The stored view setting changes with the button: Log is 1 and Linear, below, 0.
    QCOMPARE(editor.viewConf()[0], 1);
    button(editor, "m_btnLinear")->click();
    QCOMPARE(editor.viewConf()[0], 0);
    QVERIFY(!button(editor, "m_btnLog")->isChecked());
    button(editor, "m_btnNits")->click();
    // IRE and nits form a row of their own, so this click affects the two of them and not the
    // Linear choice above.
    QVERIFY(button(editor, "m_btnNits")->isChecked());
    QVERIFY(!button(editor, "m_btnIRE")->isChecked());
    button(editor, "m_btnGammaGroup")->click();
    // The second click hits a toggle already checked; it must not lead back to the Edit view.
    button(editor, "m_btnGammaGroup")->click();
    QVERIFY(button(editor, "m_btnGammaGroup")->isChecked());
    QCOMPARE(shownPanels(editor), kGroupPanels);
  }

  // Zooming in shows the zoom box inside the curve view; full width hides
  // it; a resize moves a box hanging over an edge back inside.
  void zoomBoxStaysInsideTheCurveView() {
    Library lib;
    GammaEditor& editor = *lib.editor;
    lib.select(lib.classic);
    editor.show();
    // The view's size is read next and is reliable only after the window has been laid out on
    // screen.
    QVERIFY(QTest::qWaitForWindowExposed(&editor, guitest::kWaitMs));
    auto* view = part<UiGamma>(editor, "m_widgetGamma");
    UiZoomManager* box = editor.zoomManager();
    const QSize area = view->size();
    // The box of 200 x 112 needs room to be moved about inside the view; with less, the positions
    // below would mean nothing.
    QVERIFY(area.width() > 250 && area.height() > 150);

    editor.slotViewRect(0.1, 0.1, 0.5, 0.5);
    QVERIFY(!box->isHidden());
    QCOMPARE(view->view().width(), 0.5);
    // The box now hangs over by 150 pixels on the right and 92 at the bottom. The next view change
    // is what pulls it back.
    box->move(area.width() - 50, area.height() - 20);
    editor.slotViewRect(0.1, 0.1, 0.4, 0.4);
    QCOMPARE(box->pos(), QPoint(area.width() - 200, area.height() - 112));
    box->move(10, 20);
    editor.slotViewRect(0.1, 0.1, 0.4, 0.4);
    // A box already inside stays where the user put it; it is not returned to a corner.
    QCOMPARE(box->pos(), QPoint(10, 20));

    // Hidden at full width; a hidden box is not moved by a resize.
    editor.slotViewRect(0, 0, 1.0, 1.0);
    QVERIFY(box->isHidden());
    // Deliberately 40 pixels outside, so that any correction of the hidden box would show up in
    // its position.
    box->move(area.width() + 40, 5);
    editor.resize(editor.width() + 10, editor.height());
    // Delivers pending layout events, so the resize has reached the view before the position is
    // compared.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(box->pos(), QPoint(area.width() + 40, 5));

    // Shown and hanging over after a shrink: moved back inside.
    editor.slotViewRect(0.1, 0.1, 0.4, 0.4);
    // area is still the size from the start, so this puts the box in the lower right corner of
    // that size.
    box->move(area.width() - 200, area.height() - 112);
    // From the first size this leaves 1334 + 10 - 150 = 1194 pixels, above the minimum width of
    // 1150 that would otherwise limit the shrink.
    editor.resize(editor.width() - 150, editor.height() - 120);
    // If the view had not become narrower, the box would fit without being moved and the checks
    // below would prove nothing.
    QVERIFY(view->width() < area.width());
    // QRect::right() is x + width - 1, so a box touching the edge still passes with the strict
    // comparison.
    QVERIFY(box->geometry().right() < view->width());
    QVERIFY(box->geometry().bottom() < view->height());
    // Moved no further than needed: the box ends flush with the view's right edge.
    QCOMPARE(box->x(), view->width() - 200);
  }

  // The zoom box's own buttons drive the curve view through the editor.
  void zoomButtonsReachTheCurveView() {
    Library lib;
    lib.select(lib.classic);
    lib.editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(lib.editor.get(), guitest::kWaitMs));
    auto* view = part<UiGamma>(*lib.editor, "m_widgetGamma");
    UiZoomManager* box = lib.editor->zoomManager();
    // The number of clicks is bounded, so a button without effect fails the next check instead of
    // looping forever.
    for (int i = 0; i < 3 && box->isHidden(); ++i) box->zoomInButton()->click();
    QVERIFY(!box->isHidden());
    QVERIFY(view->view().width() < 1.0);
    for (int i = 0; i < 20 && !box->isHidden(); ++i) box->zoomOutButton()->click();
    QVERIFY(box->isHidden());
    // Not compared for equality, because the full area may be wider than 1.0; the zoom tests, for
    // example, use 1.2.
    QVERIFY(view->view().width() >= 1.0);
  }

  // One picture of the Edit view with a classic gamma; the first show keeps
  // the form's size (the panels hidden before it do not count).
  void editViewScreenshot() {
    Library lib;
    // Selected before the window is first shown, so panels have already been switched when the
    // size is settled.
    lib.select(lib.classic);
    const QImage shot = guitest::grabShot(lib.editor.get());
    QCOMPARE(shot.size(), QSize(1334, 926));

    // isVisible needs the window really on screen, so these checks come after the grab. The
    // selected classic gamma leaves the Wex editor hidden.
    QVERIFY(part(*lib.editor, "m_widgetGamma")->isVisible());
    QVERIFY(!part(*lib.editor, "m_wexEditor")->isVisible());
  }
};

// Hands the runner a plain QObject, whose slots Qt Test finds through the meta-object from the moc
// include below.
std::unique_ptr<QObject> makeWindowTest() { return std::make_unique<WindowTest>(); }

#include "WindowTest.moc"
