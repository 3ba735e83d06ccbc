// The gamma editor's operations on the library and on groups: the menus of
// the tree and of the two group tables, new, library, duplicated, renamed
// and deleted gammas, Import and Save, the comparison of up to five gammas,
// and the groups (new, duplicate, delete, filling, reordering, export).
#include "BaseGammaData.h"
#include "CommonUi/ccustommessagebox.h"
#include "CommonUi/ccustomtitlewidget.h"
#include "CommonUi/mainparts.h"
#include "GammaData.h"
#include "GammaEditor.h"
#include "GammaPresets.h"
#include "GammaTree.h"
#include "GroupData.h"
#include "UiGamma.h"
#include "WexCurveEditor.h"
#include "WexGammaData.h"
#include "WexParameterEditor.h"
#include "GammaGroupExport.h"

#include <fendrel/RawDevelopment.h>

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QDebug>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QTableWidgetItem>
#include <QTreeWidgetItem>

#include <algorithm>

namespace {

// The text colour of a gamma item outside the comparison, and of the
// current item while it is compared.
const QColor kPlainText(220, 220, 220);

// The hook is a function-local static, so one hook serves all editors. It is returned by
// reference, which lets setFileDialogHook assign it in place and askFileName test and call it.
GammaEditor::FileDialogHook& fileDialogHook() {
  static GammaEditor::FileDialogHook hook;
  return hook;
}

// The cell's user data holds a plain QObject pointer that is not tracked. A missing cell, a cell
// without data or an object of another class gives null, but the cell must be gone before its
// group is destroyed; soltGroupDel empties the table first for that reason.
GroupData* groupOfCell(const QTableWidgetItem* cell) {
  return cell != nullptr ? qobject_cast<GroupData*>(cell->data(Qt::UserRole).value<QObject*>()) : nullptr;
}

// Same scheme for the cells of the group's places: an empty place's cells carry no pointer, so
// they come back as null.
BaseGammaData* gammaOfCell(const QTableWidgetItem* cell) {
  return cell != nullptr ? qobject_cast<BaseGammaData*>(cell->data(Qt::UserRole).value<QObject*>()) : nullptr;
}

// A cell the user may not edit.
QTableWidgetItem* fixedCell(const QString& text) {
  auto* cell = new QTableWidgetItem(text);
  cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
  return cell;
}

}  // namespace

// Applies to every editor at once. Setting a hook that tests false brings the Qt dialogs back in
// askFileName.
void GammaEditor::setFileDialogHook(FileDialogHook hook) { fileDialogHook() = std::move(hook); }

// Null while no group is current; soltCurrentGroupItemChanged sets and clears it.
GroupData* GammaEditor::currentGroup() const { return m_currentGroup.data(); }

// To be called once, after the widgets exist. These are plain connections, so a second call would
// run each slot twice per signal, and one click on Down would move an entry two places.
void GammaEditor::connectLibrarySlots() {
  connect(m_treeWidget, &QWidget::customContextMenuRequested, this, &GammaEditor::slotCustomTreeMenuRequested);
  // itemChanged also fires when code sets a colour or a check mark, so the functions here that
  // recolour items block the tree's signals first.
  connect(m_treeWidget, &QTreeWidget::itemChanged, this, &GammaEditor::slotItemChanged);
  connect(m_treeWidget, &GammaTree::sigItemRename, this, &GammaEditor::soltTreeItemRename);
  connect(m_tableWidgetGroup, &QWidget::customContextMenuRequested, this,
          &GammaEditor::slotCustomGroupMenuRequested);
  connect(m_tableWidgetGroup, &GammaGroupTable::sigDelPressed, this, &GammaEditor::soltGroupDel);
  connect(m_tableWidgetGroupItem, &QWidget::customContextMenuRequested, this,
          &GammaEditor::slotCustomGroupItemMenuRequested);
  connect(m_tableWidgetGroupItem, &GammaGroupItemTable::sigItemChange, this, &GammaEditor::soltGroupItemDataChanged);
  connect(m_tableWidgetGroupItem, &GammaGroupItemTable::sigDelPressed, this, &GammaEditor::soltGroupItemDel);
  connect(m_btnGroupExport, &QPushButton::clicked, this, &GammaEditor::slotBtnGroupExportClicked);
  connect(m_btnSaveGamma, &QPushButton::clicked, this, &GammaEditor::slotBtnSaveGammaClicked);
  connect(m_btnImportGamma, &QPushButton::clicked, this, &GammaEditor::slotBtnImportGammaClicked);
  connect(m_btnUp, &QPushButton::clicked, this, &GammaEditor::slotBtnGroupItemUp);
  connect(m_btnDown, &QPushButton::clicked, this, &GammaEditor::slotBtnGroupItemDown);
}

// Searches the direct children of the root by pointer. An empty comparison slot is passed in as
// null and gives null back, so callers can hand over slots unchecked.
QTreeWidgetItem* GammaEditor::itemOfGamma(const BaseGammaData* gamma) const {
  if (gamma == nullptr) return nullptr;
  for (int i = 0; i < m_rootItem->childCount(); ++i) {
    if (gammaDataOf(m_rootItem->child(i)) == gamma) return m_rootItem->child(i);
  }
  return nullptr;
}

// Returns an empty string when the user cancels, which both callers treat as "do nothing". With a
// hook installed no dialog opens and the hook's answer is taken as it is.
QString GammaEditor::askFileName(bool save, const QString& caption, const QString& folder, const QString& filter) {
  if (fileDialogHook()) return fileDialogHook()({save, caption, folder, filter});
  return save ? QFileDialog::getSaveFileName(this, caption, folder, filter)
              : QFileDialog::getOpenFileName(this, caption, folder, filter);
}

void GammaEditor::showLoadError() {
  CCustomMessageBox box(this);
  box.warning(tr("Error"), tr("Load error.Please make sure your selected file is valid."));
}

// ------------------------------------------------------------- the tree

void GammaEditor::slotCustomTreeMenuRequested(const QPoint& pos) {
  // The menu depends on what was hit: the root offers new gammas, a gamma item offers duplicate
  // and delete, and an empty area or another item shows nothing.
  QTreeWidgetItem* item = m_treeWidget->itemAt(pos);
  if (item == nullptr) return;
  QMenu menu(this);
  if (item == m_rootItem) {
    connect(menu.addAction(tr("New Gamma")), &QAction::triggered, this, [this] { newGamma(); });
    connect(menu.addAction(tr("New Gamma(Wex)")), &QAction::triggered, this, [this] { newWexGamma(); });
    QMenu* library = menu.addMenu(tr("Library"));
    const QStringList names = presetMenuNames();
    for (int k = 0; k < names.size(); ++k) {
      // k is captured by value and indexes the menu names and the internal names alike: entry 3
      // reads "ITU-R709(800) 3P" and creates "R709(800) 3P".
      connect(library->addAction(names.at(k)), &QAction::triggered, this, [this, k] { newLibraryGamma(k); });
    }
  } else if (gammaDataOf(item) != nullptr) {
    // Both act on the current item; a right click made the clicked one
    // current.
    connect(menu.addAction(tr("Duplicate Gamma")), &QAction::triggered, this,
            [this] { duplicateGamma(m_treeWidget->currentItem()); });
    connect(menu.addAction(tr("Delete Gamma")), &QAction::triggered, this,
            [this] { deleteGamma(m_treeWidget->currentItem()); });
  } else {
    return;
  }
  // exec returns after the menu has closed, so the stack-allocated menu outlives the action it
  // runs.
  menu.exec(QCursor::pos());
}

// Starts from plain parameters in DataMode 0 and sets no knots, whereas newPresetGamma fills knots
// together with DataMode 1.
void GammaEditor::newGamma() {
  auto gamma = std::make_shared<GammaData>(makeUniqueName(QStringLiteral("NewGamma")));
  CUserGamma::UserGammaData& params = gamma->params();
  params.DataMode = 0;
  params.gain = params.black = params.contrast = params.dark = params.shadow = params.gray = params.hilight = 0;
  params.highlightClip = true;
  params.peak = 1000;
  params.softclip = 0;
  params.blackClip = false;
  CUserGamma::UserGammaConf& conf = gamma->conf();
  conf.eotf = 1;
  conf.ootf = 1;
  conf.mode = 2;
  conf.drange26 = false;
  gamma->setShowNits(false);
  // Fed after the last setting and before the item is added and made current, so what reacts to
  // the new current item finds a curve that matches the parameters.
  gamma->feedUserGamma();
  QTreeWidgetItem* item = addGammaItem(m_rootItem, gamma);
  m_rootItem->setExpanded(true);
  m_treeWidget->setCurrentItem(item);
}

void GammaEditor::newWexGamma() {
  std::shared_ptr<WexGammaData> gamma = WexGammaData::newWexGamma(makeUniqueName(QStringLiteral("NewGammaWex")));
  QTreeWidgetItem* item = addWexItem(m_rootItem, gamma);
  m_rootItem->setExpanded(true);
  m_treeWidget->setCurrentItem(item);
}

// An index outside the name list is ignored.
void GammaEditor::newLibraryGamma(int index) {
  const QStringList internal = presetInternalNames();
  if (index < 0 || index >= internal.size()) return;
  // The internal name serves twice: made unique it becomes the gamma's name, unchanged it selects
  // the curve. presetOutput looks at the beginning and at the "3P" ending, so passing it the
  // unique name could select another curve.
  const QString base = internal.at(index);
  // Named, "Comment", the preset's knots in the linear view, SDR, every
  // other parameter 0; its curve object is fed.
  std::shared_ptr<GammaData> gamma = newPresetGamma(makeUniqueName(base), base);
  QTreeWidgetItem* item = addGammaItem(m_rootItem, gamma);
  m_rootItem->setExpanded(true);
  m_treeWidget->setCurrentItem(item);
}

// Accepts direct children of the root only. The two kinds end differently: a classic copy becomes
// the current item and gets its undo state refreshed, while a Wex copy is added and the current
// item stays as it was.
void GammaEditor::duplicateGamma(QTreeWidgetItem* item) {
  if (item == nullptr || item->parent() != m_rootItem) return;
  if (WexGammaData* wex = wexDataOf(item)) {
    std::shared_ptr<WexGammaData> copy = wex->duplicate();
    // duplicate() may yield null; then nothing is added.
    if (copy == nullptr) return;
    copy->setName(makeUniqueName(copy->name()));
    addWexItem(m_rootItem, copy);
    return;
  }
  auto* classic = qobject_cast<GammaData*>(gammaDataOf(item));
  if (classic == nullptr) return;
  auto copy = std::make_shared<GammaData>(*classic);
  copy->setName(makeUniqueName(classic->name()));
  // The copy's own curve object is fed from the copied parameters before the tree shows it.
  copy->feedUserGamma();
  QTreeWidgetItem* added = addGammaItem(m_rootItem, copy);
  m_rootItem->setExpanded(true);
  m_treeWidget->setCurrentItem(added);
  refreshUndoRedo(copy.get());
}

// Takes a gamma out of everything that points at it before its tree item goes: comparison,
// ownership list, editors, current pointers, groups and engine. Most of these hold raw pointers,
// so a new holder of gamma pointers needs a step here too.
void GammaEditor::deleteGamma(QTreeWidgetItem* item) {
  BaseGammaData* gamma = gammaDataOf(item);
  if (item == nullptr || item->parent() != m_rootItem || gamma == nullptr) return;
  const QString name = gamma->name();
  const bool wex = isWexItem(item);

  // Unchecking takes it out of the comparison.
  if (!wex && item->checkState(0) != Qt::Unchecked) item->setCheckState(0, Qt::Unchecked);
  // Unchecking already ran slotItemChanged, which normally emptied the slot. This search catches a
  // gamma that is still held, so the curve widget is not left with a pointer to a deleted object.
  const auto slot = std::find(m_compareSlots.begin(), m_compareSlots.end(), gamma);
  if (slot != m_compareSlots.end()) {
    *slot = nullptr;
    m_widgetGamma->setCompareGammas(m_compareSlots);
  }

  // The library's hold on it ends here; the object lives until this
  // function has taken its item out of the tree (a classic gamma), or until
  // control is back in the event loop (a Wex gamma, whose editors may be
  // inside one of its own signals).
  std::shared_ptr<BaseGammaData> keep;
  // The list is searched by raw pointer because the tree item does not carry the shared one.
  const auto owner = std::find_if(m_gammas.begin(), m_gammas.end(),
                                  [gamma](const std::shared_ptr<BaseGammaData>& g) { return g.get() == gamma; });
  if (owner != m_gammas.end()) {
    // The shared pointer is copied before the erase; otherwise the erase could destroy the gamma
    // while the steps below still use it.
    keep = *owner;
    m_gammas.erase(owner);
  }
  // Both Wex editors let go first, then the gamma's signals to this editor are cut. The queued
  // lambda does nothing but hold a copy of keep, so the gamma outlives this call and is released
  // once the event loop has run and dropped the lambda.
  if (wex) {
    m_wexEditor->setGammaData(nullptr);
    m_wexParam->setGammaData(nullptr);
    disconnect(gamma, nullptr, this, nullptr);
    QMetaObject::invokeMethod(this, [held = keep] { (void)held; }, Qt::QueuedConnection);
  }
  // Cleared before the item is deleted, since deleting it can make another item current and start
  // the handlers for that.
  if (m_curGammaData == gamma) {
    m_curGammaData = nullptr;
    m_widgetGamma->setCurrentGamma(nullptr);
  }

  // Groups do not own gammas, so every place holding this one is emptied. The other places keep
  // their positions; a gap stays where the gamma was.
  for (const std::unique_ptr<GroupData>& group : m_groups) {
    for (int place = 0; place < GroupData::kPlaces; ++place) {
      if (group->gamma(place) == gamma) group->setGamma(place, nullptr);
    }
  }

  // The engine knows a gamma by its name. It may be absent, in which case only the editor's own
  // data and the listeners are updated.
  if (corvel::IRawDevelopment* raw = rawDevelopment()) raw->RemoveLut(name.toStdWString());
  emit sigGammaDel(name);
  if (m_curItem == item) m_curItem = nullptr;
  // Deleting the item also removes it from the tree. m_curItem was reset first because the
  // deletion can signal a new current item.
  delete item;
  // The table's cells may still carry the deleted gamma's pointer, so they are rebuilt from the
  // group, whose place is now empty. A classic gamma is still alive here through keep.
  if (m_currentGroup != nullptr) fillGroupItemTable();
}

// Arrives after the rename: the gamma already has its new name and strOld is the last trace of the
// old one, needed to drop the engine's entry. A classic gamma is added again under the new name
// before the signal goes out.
void GammaEditor::soltTreeItemRename(QString strOld, BaseGammaData* pGammaData) {
  if (pGammaData == nullptr) return;
  corvel::IRawDevelopment* raw = rawDevelopment();
  if (raw != nullptr) raw->RemoveLut(strOld.toStdWString());
  auto* classic = qobject_cast<GammaData*>(pGammaData);
  if (classic != nullptr && raw != nullptr) {
    raw->AddUserGamma(classic->name().toStdWString(), classic->conf(), classic->params());
  }
  emit sigGammaRename(strOld, pGammaData->name());
  // A Wex gamma is registered under its new name at once, after the grading
  // panel renamed its entry, so the panel never offers a name the engine
  // lacks.
  if (auto* wex = qobject_cast<WexGammaData*>(pGammaData)) registerWexLut(wex);

  if (m_currentGroup == nullptr) return;
  // Only the current group is on show. Other groups need no update, as fillGroupItemTable reads
  // the names afresh when one of them is chosen.
  for (int row = 0; row < m_tableWidgetGroupItem->rowCount(); ++row) {
    QTableWidgetItem* cell = m_tableWidgetGroupItem->item(row, 1);
    if (gammaOfCell(cell) == pGammaData) cell->setText(pGammaData->name());
  }
}

// Repaints the compared items for a new current item: it gets the plain colour and the other
// compared items get the colour of their slot.
void GammaEditor::libraryItemBecameCurrent(QTreeWidgetItem* current) {
  if (current == nullptr) return;
  {
    // setForeground emits itemChanged, which would run slotItemChanged once per recoloured item.
    const QSignalBlocker block(m_treeWidget);
    for (int i = 0; i < m_compareSlots.size() && i < m_itemColors.size(); ++i) {
      QTreeWidgetItem* item = itemOfGamma(m_compareSlots.at(i));
      if (item == nullptr) continue;
      item->setForeground(0, item == current ? kPlainText : m_itemColors.at(i));
    }
  }
  // A Wex gamma samples its curve again, which registers it with the
  // engine.
  if (WexGammaData* wex = wexDataOf(current)) wex->rebuildPoints();
}

// Keeps the comparison slots in step with the check marks. The index of a slot is also the index
// of its colour. With A in slot 0 and C in slot 2, checking D puts it in slot 1 with colour 1;
// unchecking A then frees slot 0 for the next one, and C and D keep their colours.
void GammaEditor::slotItemChanged(QTreeWidgetItem* item, int /*column*/) {
  // A Wex item or an item without a classic gamma gives null: the slots stay as they are and are
  // merely passed on to the curve widget below.
  GammaData* gamma = isWexItem(item) ? nullptr : qobject_cast<GammaData*>(gammaDataOf(item));
  if (gamma != nullptr && m_compareSlots.size() == m_itemColors.size()) {
    // The check mark and colours set below would otherwise emit itemChanged and enter this slot
    // again.
    const QSignalBlocker block(m_treeWidget);
    // Index of the gamma's slot, or -1 when it is not compared. An item that is checked and
    // already held needs nothing, so a text change does not give it a second slot.
    const qsizetype held = m_compareSlots.indexOf(gamma);
    if (item->checkState(0) == Qt::Checked) {
      if (held < 0) {
        const qsizetype free = m_compareSlots.indexOf(nullptr);
        if (free < 0) {
          // Five gammas are compared already.
          item->setCheckState(0, Qt::Unchecked);
        } else {
          m_compareSlots[free] = gamma;
          item->setForeground(0, item == m_curItem ? kPlainText : m_itemColors.at(free));
        }
      }
    } else if (held >= 0) {
      // The slot is set to null, not removed: removing it would shift the other gammas to other
      // colours and make the two list sizes differ, after which the test above would ignore every
      // check mark.
      m_compareSlots[held] = nullptr;
      item->setForeground(0, kPlainText);
    }
  }
  m_widgetGamma->setCompareGammas(m_compareSlots);
  m_widgetGamma->update();
}

// ------------------------------------------------------- import and save

void GammaEditor::slotBtnImportGammaClicked() {
  const QString path =
      askFileName(false, tr("Import gamma data"), m_importDir, QStringLiteral("*.curve *.cube *.ce2"));
  if (path.isEmpty()) return;
  importGammaFile(path);
}

void GammaEditor::importGammaFile(const QString& path) {
  if (path.isEmpty()) return;
  // A file read without a usable curve adds no gamma: the user is told as
  // for a file that cannot be read.
  const int gammasBefore = m_rootItem->childCount();
  if (path.endsWith(QLatin1String(".curve"))) {
    // Remembered before the read, so the next dialog opens in this folder even if the file turns
    // out to be unusable.
    m_importDir = QFileInfo(path).absolutePath();
    if (!loadCurveFile(path) || m_rootItem->childCount() == gammasBefore) showLoadError();
    return;
  }
  if (path.endsWith(QLatin1String(".cube"))) {
    // baseName stops at the first dot: "look.v2.cube" gives "look", which is then made unique.
    auto gamma = std::make_shared<GammaData>(makeUniqueName(QFileInfo(path).baseName()));
    CUserGamma::UserGammaConf& conf = gamma->conf();
    CUserGamma::UserGammaData& params = gamma->params();
    // The cube is read with the settings chosen in the combo boxes. Their row index is stored
    // directly as the value, so the order of the entries matters; for the range, row 0 means false
    // and any other row true.
    conf.eotf = m_cmbEOTF->currentIndex();
    conf.ootf = m_cmbOOTF->currentIndex();
    conf.drange26 = m_cmbDRange->currentIndex() != 0;
    conf.mode = 0;
    CUserGamma curve;
    // Anything but 0 is a failure. The gamma is still held by this function alone, so returning
    // discards it and leaves the library untouched.
    if (curve.load3DLUTasUserGamma(path.toStdWString(), &params, conf, m_cubeThinning) != 0) {
      showLoadError();
      return;
    }
    // The order matters: the loaded data go in under mode 0, then the curve is switched to mode 2
    // and its knots are read back further down. The gamma keeps mode 2, so the stored knots match
    // the mode it is used with.
    curve.setMode(conf);
    curve.setData(params);
    conf.mode = 2;
    curve.setMode(conf);
    params.DataMode = 1;
    params.highlightClip = false;
    params.blackClip = false;
    params.peak = 1000;
    // Replaces whatever knots the loader left in params by those of the curve in its final mode.
    params.knots = curve.getKnots();
    // Added as a library gamma, without a first snapshot.
    m_gammas.push_back(gamma);
    QTreeWidgetItem* item = appendItem(m_rootItem, gamma.get(), ItemGamma);
    m_rootItem->setExpanded(true);
    // Fed before the item becomes current, as in newGamma.
    gamma->feedUserGamma();
    m_treeWidget->setCurrentItem(item);
    return;
  }
  if (path.endsWith(QLatin1String(".ce2"), Qt::CaseInsensitive)) {
    // Judged like a .curve file: the loader has to succeed and at least one item has to be added.
    if (!importCe2(path) || m_rootItem->childCount() == gammasBefore) showLoadError();
    return;
  }
  showLoadError();
}

void GammaEditor::slotBtnSaveGammaClicked() {
  // The gamma is looked up before the dialog opens, so the one that was current at the click is
  // written. A cancelled dialog or a missing gamma writes nothing and leaves the remembered folder
  // alone.
  BaseGammaData* gamma = gammaDataOf(m_treeWidget->currentItem());
  const QString path = askFileName(true, tr("Save gamma data"), m_saveDir, QStringLiteral("*.curve"));
  if (path.isEmpty() || gamma == nullptr) return;
  m_saveDir = QFileInfo(path).absolutePath();
  bool written = false;
  // Each kind has its own writer. If neither applies, written stays false and the user gets the
  // same message as for a failed write.
  if (auto* wex = qobject_cast<WexGammaData*>(gamma)) {
    written = writeWexCurve(wex, path);
  } else if (auto* classic = qobject_cast<GammaData*>(gamma)) {
    written = writeGammaCurve(classic, path);
  }
  if (!written) {
    qWarning().noquote() << "GammaEditor: cannot write" << path;
    CCustomMessageBox box(this);
    box.warning(tr("Error"), tr("Save error.Please make sure the file %1 can be written.").arg(path));
  }
}

// ------------------------------------------------------------- groups

void GammaEditor::addGroupRow(GroupData* group) {
  // Sorting has to be off here. With it on, setting the name could move the row at once and the
  // comment would land in another group's row. Column 0 alone carries the group's pointer, so
  // lookups go through that column.
  const int row = m_tableWidgetGroup->rowCount();
  m_tableWidgetGroup->insertRow(row);
  auto* name = new QTableWidgetItem(group->name());
  name->setData(Qt::UserRole, QVariant::fromValue<QObject*>(group));
  m_tableWidgetGroup->setItem(row, 0, name);
  m_tableWidgetGroup->setItem(row, 1, new QTableWidgetItem(group->comment()));
}

void GammaEditor::slotCustomGroupMenuRequested(const QPoint& pos) {
  QTableWidgetItem* cell = m_tableWidgetGroup->itemAt(pos);
  // A click in any column leads to the group through column 0 of the same row; a click below the
  // rows leaves it null and offers "New Group" alone.
  GroupData* clicked = cell != nullptr ? groupOfCell(m_tableWidgetGroup->item(cell->row(), 0)) : nullptr;
  // The guarded pointer turns null if the group is destroyed while the menu is open, and the
  // duplicate action tests it.
  QPointer<GroupData> source = clicked;
  bool chosen = false;
  QMenu menu(this);
  connect(menu.addAction(tr("New Group")), &QAction::triggered, this, [this, &chosen] {
    chosen = true;
    newGroup();
  });
  if (clicked != nullptr) {
    connect(menu.addAction(tr("Duplicate Group")), &QAction::triggered, this, [this, &chosen, source] {
      chosen = true;
      if (source != nullptr) duplicateGroup(source.data());
    });
    // Deletes all selected groups, not just the clicked one, because soltGroupDel works from the
    // selection.
    connect(menu.addAction(tr("Delete Group")), &QAction::triggered, this, [this, &chosen] {
      chosen = true;
      soltGroupDel();
    });
  }
  menu.exec(QCursor::pos());
  // Dismissing the menu with nothing selected leaves no current group, so the lower table is
  // emptied and Export switched off.
  if (!chosen && m_tableWidgetGroup->selectedItems().isEmpty()) soltCurrentGroupItemChanged(nullptr, nullptr);
}

// Names are gathered from the table's cells, so a name counts as taken when the user can see it.
void GammaEditor::newGroup() {
  QSet<QString> names;
  for (int row = 0; row < m_tableWidgetGroup->rowCount(); ++row) {
    if (const QTableWidgetItem* cell = m_tableWidgetGroup->item(row, 0)) names.insert(cell->text());
  }
  const QString base = QStringLiteral("NewGroup");
  QString name = base;
  // With "NewGroup" and "NewGroup(2)" present, n = 2 gives "NewGroup(2)", which is taken, and n =
  // 3 gives "NewGroup(3)", which ends the loop.
  for (int n = 2; names.contains(name); ++n) name = QStringLiteral("%1(%2)").arg(base).arg(n);
  auto group = std::make_unique<GroupData>();
  group->setName(name);
  m_tableWidgetGroup->setSortingEnabled(false);
  appendGroup(std::move(group));
  // Switching sorting back on sorts the table at once, so the new row may not stay at the bottom.
  m_tableWidgetGroup->setSortingEnabled(true);
}

void GammaEditor::duplicateGroup(GroupData* source) {
  if (source == nullptr) return;
  QSet<QString> names;
  for (int row = 0; row < m_tableWidgetGroup->rowCount(); ++row) {
    if (const QTableWidgetItem* cell = m_tableWidgetGroup->item(row, 0)) names.insert(cell->text());
  }
  // The number goes behind the first eight characters, so numbers do not pile up: a copy of
  // "NewGroup(2)" becomes "NewGroup(3)", not "NewGroup(2)(2)". A longer name is cut: "Documentary"
  // gives "Document(2)".
  const QString stem = source->name().left(8);
  QString name = source->name();
  for (int n = 2; names.contains(name); ++n) name = QStringLiteral("%1(%2)").arg(stem).arg(n);
  auto group = std::make_unique<GroupData>();
  group->setName(name);
  group->setComment(source->comment());
  // Copies the pointers, not the gammas. Both groups show the same gamma objects, so a change to
  // one gamma is seen in both.
  for (int place = 0; place < GroupData::kPlaces; ++place) group->setGamma(place, source->gamma(place));
  m_tableWidgetGroup->setSortingEnabled(false);
  appendGroup(std::move(group));
  m_tableWidgetGroup->setSortingEnabled(true);
}

// Deletes each group that has a selected cell, then rebuilds the table from the groups that are
// left. With nothing selected it still clears the current group.
void GammaEditor::soltGroupDel() {
  // Emptying and refilling the table would otherwise report current-cell changes while groups are
  // being destroyed.
  const QSignalBlocker block(m_tableWidgetGroup);
  m_btnGroupExport->setEnabled(false);
  soltCurrentGroupItemChanged(nullptr, nullptr);
  const QList<QTableWidgetItem*> selected = m_tableWidgetGroup->selectedItems();
  if (selected.isEmpty()) return;

  m_tableWidgetGroupItem->setRowCount(0);
  // A set, because one selected row delivers a cell for each column and its group must be counted
  // once.
  QSet<GroupData*> doomed;
  for (const QTableWidgetItem* cell : selected) {
    if (GroupData* group = groupOfCell(m_tableWidgetGroup->item(cell->row(), 0))) doomed.insert(group);
  }
  QList<GroupData*> remaining;
  for (GroupData* group : groups()) {
    if (!doomed.contains(group)) remaining << group;
  }
  // The rows go before the groups, so no cell is left with a pointer to a destroyed group. This
  // also deletes the cells in selected, which must not be used from here on.
  m_tableWidgetGroup->setRowCount(0);
  std::erase_if(m_groups, [&doomed](const std::unique_ptr<GroupData>& g) { return doomed.contains(g.get()); });
  m_tableWidgetGroup->setSortingEnabled(false);
  for (GroupData* group : remaining) addGroupRow(group);
  m_tableWidgetGroup->setSortingEnabled(true);
}

// Also called directly with nulls to mean "no current group". Any cell of a row will do, since the
// group is read from column 0.
void GammaEditor::soltCurrentGroupItemChanged(QTableWidgetItem* current, QTableWidgetItem* /*previous*/) {
  {
    const QSignalBlocker block(m_tableWidgetGroupItem);
    m_tableWidgetGroupItem->setRowCount(0);
    m_btnGroupExport->setEnabled(false);
    m_currentGroup = current != nullptr ? groupOfCell(m_tableWidgetGroup->item(current->row(), 0)) : nullptr;
    if (m_currentGroup != nullptr) {
      m_btnGroupExport->setEnabled(true);
      fillGroupItemTable();
    }
  }
  // The table was just emptied and refilled, so no place is current and there is nothing to move
  // yet.
  m_btnUp->setEnabled(false);
  m_btnDown->setEnabled(false);
}

// The five rows of the current group: "No", the gamma's name (carrying the
// gamma) and its editable comment; an empty place shows two fixed empty
// cells.
void GammaEditor::fillGroupItemTable() {
  // Blockers nest: this one restores the state it found, so signals stay blocked when the caller
  // has blocked them already.
  const QSignalBlocker block(m_tableWidgetGroupItem);
  m_tableWidgetGroupItem->setRowCount(0);
  GroupData* group = m_currentGroup.data();
  if (group == nullptr) return;
  m_tableWidgetGroupItem->setRowCount(GroupData::kPlaces);
  for (int row = 0; row < GroupData::kPlaces; ++row) {
    m_tableWidgetGroupItem->setItem(row, 0, fixedCell(QString::number(row + 1)));
    BaseGammaData* gamma = group->gamma(row);
    if (gamma == nullptr) {
      m_tableWidgetGroupItem->setItem(row, 1, fixedCell(QString()));
      m_tableWidgetGroupItem->setItem(row, 2, fixedCell(QString()));
      continue;
    }
    // The name is fixed here, as renaming is done in the tree; the comment cell keeps the default
    // flags and can be edited.
    QTableWidgetItem* name = fixedCell(gamma->name());
    name->setData(Qt::UserRole, QVariant::fromValue<QObject*>(gamma));
    m_tableWidgetGroupItem->setItem(row, 1, name);
    m_tableWidgetGroupItem->setItem(row, 2, new QTableWidgetItem(gamma->comment()));
  }
}

void GammaEditor::slotCustomGroupItemMenuRequested(const QPoint& pos) {
  if (m_currentGroup == nullptr) return;
  const QTableWidgetItem* cell = m_tableWidgetGroupItem->itemAt(pos);
  // Row and place are the same number, so the row picks the gamma directly. An empty place has
  // nothing to delete and gets no menu.
  if (cell == nullptr || m_currentGroup->gamma(cell->row()) == nullptr) return;
  QMenu menu(this);
  connect(menu.addAction(tr("Delete Gamma")), &QAction::triggered, this, &GammaEditor::soltGroupItemDel);
  menu.exec(QCursor::pos());
}

void GammaEditor::soltGroupItemDel() {
  GroupData* group = m_currentGroup.data();
  const QList<QTableWidgetItem*> selected = m_tableWidgetGroupItem->selectedItems();
  if (group == nullptr || selected.isEmpty()) return;
  // Several cells of one row clear the same place again, which changes nothing. The refill below
  // deletes these cells, so the list is finished with after this loop.
  for (const QTableWidgetItem* cell : selected) group->setGamma(cell->row(), nullptr);
  fillGroupItemTable();
  // The refill blocked the table's signals, so the slot for a new current cell is called by hand
  // with whatever is current now, possibly null.
  slotGroupItemTableItemChanged(m_tableWidgetGroupItem->currentItem(), nullptr);
}

// Puts a gamma into the current group. A given cell decides the place and its former gamma is
// replaced; without a cell the first empty place is taken, which is the second one when the group
// holds A, nothing, C.
void GammaEditor::soltGroupItemDataChanged(QTableWidgetItem* item, BaseGammaData* pGammaData) {
  GroupData* group = m_currentGroup.data();
  if (group == nullptr || pGammaData == nullptr) return;
  for (int place = 0; place < GroupData::kPlaces; ++place) {
    if (group->gamma(place) == pGammaData) return;  // in a group at most once
  }
  int row = item != nullptr ? item->row() : -1;
  if (row < 0) {
    for (int place = 0; place < GroupData::kPlaces && row < 0; ++place) {
      if (group->gamma(place) == nullptr) row = place;
    }
    if (row < 0) return;  // all five places are filled
  }
  // When the group refuses the gamma, the table is left as it was, so the two still agree.
  if (!group->setGamma(row, pGammaData)) return;
  const QSignalBlocker block(m_tableWidgetGroupItem);
  QTableWidgetItem* name = fixedCell(pGammaData->name());
  name->setData(Qt::UserRole, QVariant::fromValue<QObject*>(pGammaData));
  m_tableWidgetGroupItem->setItem(row, 1, name);
  m_tableWidgetGroupItem->setItem(row, 2, new QTableWidgetItem(pGammaData->comment()));
}

// Swaps the current entry with its neighbour. The neighbour may be empty, so A, B, nothing becomes
// A, nothing, B when B moves down. The first place cannot go up (target -1), nor the last one
// down.
void GammaEditor::moveGroupEntry(int step) {
  GroupData* group = m_currentGroup.data();
  const QTableWidgetItem* current = m_tableWidgetGroupItem->currentItem();
  if (group == nullptr || current == nullptr) return;
  const int row = current->row();
  const int target = row + step;
  if (group->gamma(row) == nullptr || target < 0 || target >= GroupData::kPlaces) return;
  // Saved first, since the next line overwrites this place. Between the two calls the neighbour's
  // gamma stands in both places.
  BaseGammaData* moving = group->gamma(row);
  group->setGamma(row, group->gamma(target));
  group->setGamma(target, moving);
  fillGroupItemTable();
  // The refill dropped the current cell. Selecting the new place lets repeated clicks carry the
  // same gamma further.
  m_tableWidgetGroupItem->setCurrentCell(target, 1);
}

void GammaEditor::slotBtnGroupItemUp() { moveGroupEntry(-1); }

void GammaEditor::slotBtnGroupItemDown() { moveGroupEntry(1); }

// Collects the selected groups that hold at least one gamma and hands them to the grading panel.
// Empty groups are left out silently unless no group remains, which brings up the message.
void GammaEditor::slotBtnGroupExportClicked() {
  const QList<QTableWidgetItem*> selected = m_tableWidgetGroup->selectedItems();
  if (selected.isEmpty()) return;
  QList<GroupData*> list;
  for (const QTableWidgetItem* cell : selected) {
    // Only column 0 carries the group, and the other cells of a selected row would just repeat it.
    if (cell->column() != 0) continue;
    GroupData* group = groupOfCell(cell);
    if (group == nullptr || list.contains(group)) continue;
    for (int place = 0; place < GroupData::kPlaces; ++place) {
      if (group->gamma(place) != nullptr) {
        list << group;
        break;
      }
    }
  }
  if (list.isEmpty()) {
    CCustomMessageBox box(this);
    box.warning(tr("Infomation"), tr("Please add user gamma to the group."));
    return;
  }
  // The start-up supplies the panel, so it can be absent; then the export ends with a log entry.
  // The pointers in the list remain owned by this editor.
  IGammaGroupExport* panel = commonui::MainPart<IGammaGroupExport>::get();
  if (panel == nullptr) {
    qWarning().noquote() << "GammaEditor: no grading panel to export the groups";
    return;
  }
  panel->exportGammaData2(list);
}
