/*
 * Sets up the gamma editor window and ties its library tree to the engine, the curve view and the
 * edit panels. The constructor builds the form, connects the signals and puts the controls in a
 * fixed first state. From then on a change of the current tree item drives most of the work: it
 * decides which gamma is edited, which panels show and which controls are enabled. Gammas and
 * groups are owned by vectors in the editor, while tree items and table cells hold bare pointers
 * to them, so an owner must outlive its row. Names are made unique against both the engine's LUT
 * list and the tree. Changed tables go to the engine first and are announced by signal afterwards.
 */
#include "GammaEditor.h"

#include "BaseGammaData.h"
#include "Engine/cengine.h"
#include "GammaData.h"
#include "GammaTree.h"
#include "GroupData.h"
#include "UiGamma.h"
#include "WexGammaData.h"
#include "CommonUi/customstyle.h"
#include "CommonUi/mainparts.h"
#include "quillmarsettings.h"
#include "UiZoomManager.h"
#include "WexCurveEditor.h"
#include "WexParameterEditor.h"
#include "CommonUi/valuecontrols.h"

#include <fendrel/Host.h>
#include <fendrel/RawDevelopment.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QSet>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableWidgetItem>

#include <algorithm>

namespace {

// Pen colours of the compare curves and text colours of the tree items in
// compare slots 0..4.
const QList<QColor> kCurveColors{QColor(0, 0, 160), QColor(0, 140, 0), QColor(140, 0, 140), QColor(0, 140, 140),
                                 QColor(140, 140, 0)};
// Both colour lists are indexed by compare slot, so entry 2 here and entry 2 above belong to the
// same curve. The text colours are brighter shades of the same hues.
const QList<QColor> kItemColors{QColor(10, 100, 250), QColor(0, 180, 0), QColor(200, 0, 200), QColor(0, 200, 200),
                                QColor(220, 220, 0)};
// Must match the length of the two colour lists, since a slot number is also the index of its
// colours.
constexpr int kCompareSlots = 5;
// The row of the Peak slider in the parametric form.
constexpr int kPeakRow = 7;

// One row of the constructor's slider table: the control with its limits, default value and step.
struct SliderSetup {
  SmallWidget* slider;
  double minimum, maximum, def, step;
};

}  // namespace

GammaEditor::GammaEditor(QWidget* parent) : CCustomWidget(parent, -1) {
  registerGammaModelTypes();
  // 1-2. The form; the Peak row leaves the form (the peak is edited in
  // m_spinPeak).
  setupUi();
  // takeRow hands over the two layout items but leaves their widgets alive as children of the
  // form. The items must be deleted here; the label and slider are only hidden, because the slider
  // table further down still sets the range of m_sliderPeak.
  const QFormLayout::TakeRowResult peakRow = formLayout->takeRow(kPeakRow);
  delete peakRow.labelItem;
  delete peakRow.fieldItem;
  m_labelPeak->hide();
  m_sliderPeak->hide();

  // 3. Style, dialog folders, icons.
  commonui::installCustomStyle(this);
  m_saveDir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  m_importDir = m_saveDir;
  m_rootIcon = QIcon(QStringLiteral(":/icons/K90_image/icon/Bin.png"));
  m_gammaIcon = QIcon(QStringLiteral(":/icons/K90_image/icon/Playlist.png"));

  // 4-5. The gamma tree.
  m_treeWidget->setHeaderHidden(true);
  m_treeWidget->setStyleSheet(QStringLiteral(" QTreeWidget:focus{outline:none;}"));
  m_treeWidget->setContextMenuPolicy(Qt::CustomContextMenu);
  m_treeWidget->setItemDelegate(new TreeItemDelegate(m_treeWidget));
  m_treeWidget->setSortingEnabled(true);
  m_treeWidget->setEditTriggers(QAbstractItemView::SelectedClicked);
  m_treeWidget->setDragEnabled(false);
  m_treeWidget->setDragDropMode(QAbstractItemView::NoDragDrop);
  // The names are fetched through a callback each time the tree asks, so LUTs registered after
  // construction are seen too.
  m_treeWidget->setLutNameSource([this] { return engineLutNames(); });
  m_rootItem = new QTreeWidgetItem(m_treeWidget);
  m_rootItem->setText(0, QStringLiteral("Gamma"));
  m_rootItem->setIcon(0, m_rootIcon);
  // The root carries 0 in this role and each gamma item 1. The root gets no kind value at all,
  // which reads back as 0, the value of ItemRoot.
  m_rootItem->setData(0, Qt::UserRole, 0);
  connect(m_treeWidget, &QTreeWidget::currentItemChanged, this, &GammaEditor::soltCurrentItemChanged);

  // 6. Free-edit table.
  m_tableWidgetFreeEdit->setColumnCount(2);
  m_tableWidgetFreeEdit->setHorizontalHeaderLabels({tr("In"), tr("Out")});
  m_tableWidgetFreeEdit->setColumnWidth(0, 80);
  m_tableWidgetFreeEdit->setColumnWidth(1, 80);
  commonui::installCustomStyle(m_tableWidgetFreeEdit);
  // The delegate gets a function instead of a pointer because the edited gamma changes with every
  // selection in the tree; a pointer taken here would stay null.
  m_freeEditDelegate = new FreeTableItemDelegate(m_tableWidgetFreeEdit, [this] { return m_curGammaData; });
  m_tableWidgetFreeEdit->setItemDelegate(m_freeEditDelegate);
  m_tableWidgetFreeEdit->verticalHeader()->hide();
  m_tableWidgetFreeEdit->setAlternatingRowColors(true);
  m_tableWidgetFreeEdit->setSelectionMode(QAbstractItemView::SingleSelection);
  m_tableWidgetFreeEdit->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_tableWidgetFreeEdit->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  m_tableWidgetFreeEdit->setRowCount(1);
  m_tableWidgetFreeEdit->setItem(0, 0, new QTableWidgetItem(QStringLiteral("20")));
  m_tableWidgetFreeEdit->setItem(0, 1, new QTableWidgetItem(QStringLiteral("40")));

  // 7. Group table.
  m_tableWidgetGroup->setColumnCount(2);
  m_tableWidgetGroup->setHorizontalHeaderLabels({tr("Group Name"), tr("Comment")});
  m_tableWidgetGroup->setColumnWidth(0, 150);
  m_tableWidgetGroup->setColumnWidth(1, 150);
  commonui::installCustomStyle(m_tableWidgetGroup);
  m_tableWidgetGroup->setItemDelegate(new TableItemDeleGate(m_tableWidgetGroup, 0));
  m_tableWidgetGroup->verticalHeader()->hide();
  m_tableWidgetGroup->setAlternatingRowColors(true);
  m_tableWidgetGroup->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_tableWidgetGroup->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_tableWidgetGroup->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  m_tableWidgetGroup->setContextMenuPolicy(Qt::CustomContextMenu);
  m_tableWidgetGroup->setSortingEnabled(true);
  m_tableWidgetGroup->sortByColumn(0, Qt::AscendingOrder);
  connect(m_tableWidgetGroup, &QTableWidget::currentItemChanged, this, &GammaEditor::soltCurrentGroupItemChanged);
  connect(m_tableWidgetGroup, &QTableWidget::itemSelectionChanged, this, &GammaEditor::soltGroupSelectionChanged);

  // 8. Group item table.
  m_tableWidgetGroupItem->setColumnCount(3);
  m_tableWidgetGroupItem->setHorizontalHeaderLabels({tr("No"), tr("Name"), tr("Comment")});
  m_tableWidgetGroupItem->setColumnWidth(0, 30);
  m_tableWidgetGroupItem->setColumnWidth(1, 150);
  m_tableWidgetGroupItem->setColumnWidth(2, 150);
  commonui::installCustomStyle(m_tableWidgetGroupItem);
  m_tableWidgetGroupItem->setItemDelegate(new TableItemDeleGate(m_tableWidgetGroupItem, 1));
  m_tableWidgetGroupItem->verticalHeader()->hide();
  m_tableWidgetGroupItem->setAlternatingRowColors(true);
  m_tableWidgetGroupItem->setSelectionMode(QAbstractItemView::SingleSelection);
  m_tableWidgetGroupItem->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_tableWidgetGroupItem->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  m_tableWidgetGroupItem->setContextMenuPolicy(Qt::CustomContextMenu);
  m_tableWidgetGroupItem->setAcceptDrops(true);
  m_tableWidgetGroupItem->setGammaTree(m_treeWidget);
  connect(m_tableWidgetGroupItem, &QTableWidget::currentItemChanged, this,
          &GammaEditor::slotGroupItemTableItemChanged);

  // 9. Buttons (the library, group and editing actions connect their own).
  connect(m_btnGammaGroup, &QPushButton::clicked, this, &GammaEditor::slotBtnGammaGroupClicked);
  connect(m_btnEdit, &QPushButton::clicked, this, &GammaEditor::slotBtnEditClicked);
  connect(m_btnLinear, &QPushButton::clicked, this, &GammaEditor::slotBtnLinearClicked);
  connect(m_btnLog, &QPushButton::clicked, this, &GammaEditor::slotBtnLogClicked);
  connect(m_btnLook, &QPushButton::clicked, this, &GammaEditor::slotBtnLookClicked);
  connect(m_btnIRE, &QPushButton::clicked, this, &GammaEditor::slotBtnIREClicked);
  connect(m_btnNits, &QPushButton::clicked, this, &GammaEditor::slotBtnNitsClicked);
  connectLibrarySlots();

  // 10. The zoom box over the curve view.
  m_zoomManager = new UiZoomManager(m_widgetGamma);
  m_zoomManager->setObjectName(QStringLiteral("m_zoomManager"));
  m_zoomManager->resize(200, 112);
  m_zoomManager->hide();  // shown while the curve view is zoomed in
  connect(m_zoomManager, &UiZoomManager::sigViewRect, this, &GammaEditor::slotViewRect);
  connect(m_widgetGamma, &UiGamma::sigDataViewChanged, this, &GammaEditor::slotDataViewChanged);
  connect(m_zoomManager, &UiZoomManager::sigPaint, m_widgetGamma, &UiGamma::slotDrawOverview);

  // 11. Sliders.
  const SliderSetup sliders[] = {
      {m_sliderGain, -24, 24, 0, 0.1},     {m_sliderBlack, -24, 24, 0, 0.1},  {m_sliderContrast, -10, 10, 0, 0.1},
      {m_sliderDark, -10, 10, 0, 0.1},     {m_sliderShadow, -10, 10, 0, 0.1}, {m_sliderGray, -10, 10, 0, 0.1},
      {m_sliderHighlight, -10, 10, 0, 0.1}, {m_sliderPeak, 100, 2000, 100, 1.0}, {m_sliderSoftClip, -10, 10, 0, 0.1},
  };
  for (const SliderSetup& s : sliders) {
    s.slider->setRange(s.minimum, s.maximum, s.def, s.step, false, false);
    // With tracking off, the inner slider reports its value when the handle is released, not at
    // each point of a drag.
    s.slider->slider()->setTracking(false);
    s.slider->setTickInterval(1);
  }

  // 12. Check boxes and combo boxes.
  connect(m_chkHighlightClip, &QCheckBox::stateChanged, this, &GammaEditor::slotChkHighlightClipStatChanged);
  connect(m_cmbEOTF, &QComboBox::currentIndexChanged, this, &GammaEditor::slotEOTFCurrentIndexChanged);
  commonui::installCustomStyle(m_cmbEOTF);
  commonui::installCustomStyle(m_cmbOOTF);
  connectEditSlots();

  // 13. No gamma; the overview's extent and the data range.
  m_curGammaData = nullptr;
  m_compareSlots = QList<GammaData*>(kCompareSlots, nullptr);
  // The overview reaches 0.1 beyond the data range on each side: it starts at -0.1 and is 1.2
  // wide, so it ends at 1.1, while the data range set next is 0 to 1.
  m_zoomManager->initView(m_overviewRect[0], m_overviewRect[1], m_overviewRect[2], m_overviewRect[3]);
  m_widgetGamma->slotSetDataRange(0, 0, 1, 1);
  m_zoomManager->navigator()->setDataRange(0, 0, 1, 1);
  m_curItem = nullptr;

  // 14. Initial view: Edit, Parametric, Look, IRE.
  m_widgetGroup->hide();
  m_widgetFreeEdit->hide();
  m_btnEdit->setChecked(true);
  m_btnGammaGroup->setChecked(false);
  m_btnParam->setChecked(true);
  m_btnFreeEdit->setChecked(false);
  m_btnLinear->setChecked(false);
  m_btnLog->setChecked(false);
  m_btnLook->setChecked(true);
  m_btnNits->setChecked(false);
  m_btnIRE->setChecked(true);
  // No tree item is current yet, so the two slots are called by hand with null to bring the
  // controls into their state for no gamma and no group.
  slotCurrentGammaDataChange(nullptr);
  soltCurrentGroupItemChanged(nullptr, nullptr);

  // 15. Colours and the view record.
  m_curveColors = kCurveColors;
  m_widgetGamma->setCompareColors(m_curveColors);
  m_itemColors = kItemColors;
  // Look (2), EOTF 1, OOTF 1 and D-range off. The first value has to agree with the Look button
  // checked above, as the buttons and this record are set separately.
  m_viewConf = {2, 1, 1, 0};
  mirrorViewConf();

  // 16. The .cube import's thinning flag.
  m_cubeThinning = QuillmarSettings::boolValue(QStringLiteral("/GammaEditor/CubeThinning"), false);

  // 17-18. History.
  m_recordHistory = true;
  m_btnUndo->setEnabled(false);
  m_btnRedo->setEnabled(false);
  m_btnUndo->setToolTip(tr("Undo change (CTRL + Z)"));
  m_btnRedo->setToolTip(tr("Redo change (CTRL + Y)"));

  // 19. Every edit panel starts hidden until an item is shown.
  for (QWidget* w : {m_widgetParam, m_ootfGroup, m_eotfGroup, m_widgetGmEdit, widget_dr}) w->hide();
  connect(m_wexEditor, &WexCurveEditor::curveViewModeChanged, m_wexParam, &WexParameterEditor::curveViewModeChanged);

  // The panels were hidden before the window was ever shown: drop the sizes
  // the layouts measured with every panel in, so the first show keeps the
  // form's size.
  for (QWidget* w : findChildren<QWidget*>()) w->updateGeometry();
}

// The tree's items point at the gammas this editor holds: clear the tree
// first.
GammaEditor::~GammaEditor() {
  // m_gammas and m_groups are members and are destroyed before the base class deletes the child
  // widgets. Without this, the items and rows would for a while point at gammas and groups that
  // are already gone.
  m_treeWidget->clear();
  m_tableWidgetGroup->setRowCount(0);
}

// The path ends in a slash so that a file name can be appended directly. The folder is not created
// here.
QString GammaEditor::gammaEditorDir() {
  return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
         QStringLiteral("/Tavrin/Quillmar/GammaEditor/");
}

// The lookup goes from the engine to its local host to the RAW object and gives null as soon as
// one step fails, so callers must test the result. The engine's object is not stored, so an engine
// that starts later is found by the next call.
corvel::IRawDevelopment* GammaEditor::rawDevelopment() const {
  if (m_rawDev != nullptr) return m_rawDev;
  CEngine* engine = commonui::MainPart<CEngine>::get();
  corvel::ILocalHost* host = engine != nullptr ? engine->localHost() : nullptr;
  if (host == nullptr) return nullptr;
  corvel::IRawDevelopment* raw = nullptr;
  if (corvel::Failed(host->GetRawDevelopment(&raw))) return nullptr;
  return raw;
}

// Without an engine the list is empty, and makeUniqueName then compares with the tree alone.
QStringList GammaEditor::engineLutNames() const {
  QStringList names;
  corvel::IRawDevelopment* raw = rawDevelopment();
  if (raw == nullptr) return names;
  std::vector<std::wstring> list;
  raw->GetLutList(&list);
  for (const std::wstring& name : list) names << QString::fromStdWString(name);
  return names;
}

// Replaces characters outside letters, digits and _ - . ( ) by an underscore in the first
// candidate, then counts up from (2) while the name is taken. The limit is 12 characters. With
// "Gamma" taken the result is "Gamma(2)"; asking for "Gamma(2)" when that is taken too gives
// "Gamma(3)", since the old number is cut off before counting.
QString GammaEditor::makeUniqueName(const QString& text) const {
  static const QRegularExpression kOutside(QStringLiteral("[^A-Za-z0-9_\\-\\.\\(\\)]"));
  static const QRegularExpression kNumbered(QStringLiteral(".*(\\(\\d+\\))$"));
  constexpr qsizetype kMaxLength = 12;
  constexpr qsizetype kMaxStem = 8;

  QString candidate = text;
  candidate.replace(kOutside, QStringLiteral("_"));

  // A name can be in use by an engine LUT that has no tree item, or by a tree item the engine does
  // not know yet, so both sources count.
  QSet<QString> taken;
  for (const QString& name : engineLutNames()) taken.insert(name);
  for (int i = 0; i < m_rootItem->childCount(); ++i) taken.insert(m_rootItem->child(i)->text(0));

  QString stem = text;
  const QRegularExpressionMatch match = kNumbered.match(text);
  if (match.hasMatch()) {
    stem = text.left(match.capturedStart(1));
    // A numbered name with a stem over 8 characters starts again from the shortened stem, even if
    // it was free: "LongGamma(2)" has a stem of 9 and is retried as "LongGamm".
    if (stem.size() > kMaxStem) return makeUniqueName(stem.left(kMaxStem));
  }

  int counter = 1;
  while (taken.contains(candidate)) {
    ++counter;
    const QString suffix = QStringLiteral("(%1)").arg(counter);
    // Shortens the stem to make room for the suffix, to 8 characters at most. A taken 12-character
    // name becomes its first 8 plus "(2)", 11 in all; a suffix of five characters such as "(100)"
    // leaves room for 7. The stem stays short for the following rounds.
    if (stem.size() + suffix.size() > kMaxLength) stem = stem.left(std::min(kMaxLength - suffix.size(), kMaxStem));
    candidate = stem + suffix;
  }
  // A free name that is still too long loses one character of its stem and is checked again,
  // because the shorter name may be taken. A plain name of 14 characters passes through 13 to 12.
  if (candidate.size() > kMaxLength) return makeUniqueName(stem.left(stem.size() - 1));
  return candidate;
}

// Compares the text of the item, not the name stored in the gamma, and returns the first match or
// null.
BaseGammaData* GammaEditor::findGammaByName(const QString& name) const {
  for (int i = 0; i < m_rootItem->childCount(); ++i) {
    QTreeWidgetItem* item = m_rootItem->child(i);
    if (item->text(0) == name) return gammaDataOf(item);
  }
  return nullptr;
}

// The item keeps a bare pointer, so both callers put the gamma into m_gammas before they come
// here. It is stored as QObject pointer, the type the readers of this role cast from.
QTreeWidgetItem* GammaEditor::appendItem(QTreeWidgetItem* parent, BaseGammaData* gamma, ItemKind kind) {
  auto* item = new TreeWidgetItemC(parent);
  item->setText(0, gamma->name());
  item->setIcon(0, m_gammaIcon);
  item->setData(0, Qt::UserRole, 1);
  item->setData(0, gammaeditor::kGammaRole, QVariant::fromValue<QObject*>(gamma));
  item->setData(0, gammaeditor::kKindRole, static_cast<int>(kind));
  Qt::ItemFlags flags = item->flags() | Qt::ItemIsEditable;
  if (kind == ItemGamma) {
    flags |= Qt::ItemIsUserCheckable;
    item->setFlags(flags);
    // Only classic gammas are given a check state, and with it a check box in the tree.
    item->setCheckState(0, Qt::Unchecked);
  } else {
    item->setFlags(flags);
  }
  return item;
}

QTreeWidgetItem* GammaEditor::addWexItem(QTreeWidgetItem* parent, const std::shared_ptr<WexGammaData>& gamma) {
  if (parent == nullptr || gamma == nullptr) return nullptr;
  // The editor takes its share of ownership before an item points at the gamma.
  m_gammas.push_back(gamma);
  QTreeWidgetItem* item = appendItem(parent, gamma.get(), ItemWex);
  WexGammaData* raw = gamma.get();
  // The lambda can keep the bare pointer because the connection ends together with the gamma that
  // sends the signal. Each change of the points rebuilds and registers the table again.
  connect(raw, &WexGammaData::pointsChanged, this, [this, raw] { registerWexLut(raw); });
  connect(raw, &WexGammaData::undoRedoStateChanged, this, &GammaEditor::slotWexUndoRedoStateChanged);
  return item;
}

QTreeWidgetItem* GammaEditor::addGammaItem(QTreeWidgetItem* parent, const std::shared_ptr<GammaData>& gamma) {
  if (parent == nullptr || gamma == nullptr) return nullptr;
  m_gammas.push_back(gamma);
  QTreeWidgetItem* item = appendItem(parent, gamma.get(), ItemGamma);
  // Gives the gamma its starting snapshot, the state that a later undo can return to. While
  // recording is off, nothing is stored.
  refreshUndoRedo(gamma.get());
  return item;
}

void GammaEditor::refreshUndoRedo(GammaData* gamma) {
  // A gamma that equals its current snapshot is skipped, so calling this again after an operation
  // that changed nothing adds no empty undo step.
  if (!m_recordHistory || gamma == nullptr || gamma->equalsCurrentSnapshot()) return;
  gamma->pushSnapshot();
  m_btnUndo->setEnabled(gamma->canUndo());
  m_btnRedo->setEnabled(gamma->canRedo());
}

BaseGammaData* GammaEditor::gammaDataOf(const QTreeWidgetItem* item) { return gammaeditor::gammaOfItem(item); }

bool GammaEditor::isWexItem(const QTreeWidgetItem* item) {
  return item != nullptr && item->data(0, gammaeditor::kKindRole).toInt() == ItemWex;
}

WexGammaData* GammaEditor::wexDataOf(const QTreeWidgetItem* item) {
  return isWexItem(item) ? qobject_cast<WexGammaData*>(gammaDataOf(item)) : nullptr;
}

// The table has to be built before it is read, and it is handed over only when it has exactly
// 65536 entries, the length told to the engine. The change is announced even without an engine, so
// the listeners still learn of it.
void GammaEditor::registerWexLut(WexGammaData* gamma) {
  gamma->buildTable();
  corvel::IRawDevelopment* raw = rawDevelopment();
  const std::vector<float>& table = gamma->table();
  if (raw != nullptr && table.size() == static_cast<std::size_t>(kWexTableLength)) {
    raw->Add1DLut(gamma->name().toStdWString(), 0, table.data(), kWexTableLength, WexGammaData::kTableInputMin,
                  WexGammaData::kTableInputMax);
  }
  emit sigGammaDataChanged(gamma->name());
}

void GammaEditor::announceUserGammas() {
  corvel::IRawDevelopment* raw = rawDevelopment();
  for (int i = 0; i < m_rootItem->childCount(); ++i) {
    QTreeWidgetItem* item = m_rootItem->child(i);
    BaseGammaData* gamma = gammaDataOf(item);
    if (gamma == nullptr) continue;
    // A Wex gamma is only announced in this loop; its table reaches the engine through
    // registerWexLut. A classic gamma is registered before its signal, so a listener that looks it
    // up by name finds it.
    if (!isWexItem(item)) {
      if (auto* classic = qobject_cast<GammaData*>(gamma); classic != nullptr && raw != nullptr) {
        raw->AddUserGamma(classic->name().toStdWString(), classic->conf(), classic->params());
      }
    }
    emit sigGammaAdd(gamma->name());
  }
}

void GammaEditor::appendGroup(std::unique_ptr<GroupData> group) {
  if (group == nullptr) return;
  const bool sorting = m_tableWidgetGroup->isSortingEnabled();
  // With sorting on, filling a cell of the sort column could move the new row at once, and the
  // remaining cells would land in another row. The earlier setting is restored at the end, which
  // also sorts the new row into place.
  m_tableWidgetGroup->setSortingEnabled(false);
  addGroupRow(group.get());
  m_groups.push_back(std::move(group));
  m_tableWidgetGroup->setSortingEnabled(sorting);
}

// Reads the table instead of m_groups, because m_groups keeps the order of insertion while the
// user sees the sorted rows. Rows that hold no group are left out.
QList<GroupData*> GammaEditor::groups() const {
  QList<GroupData*> list;
  for (int row = 0; row < m_tableWidgetGroup->rowCount(); ++row) {
    const QTableWidgetItem* cell = m_tableWidgetGroup->item(row, 0);
    if (cell == nullptr) continue;
    if (auto* group = qobject_cast<GroupData*>(cell->data(Qt::UserRole).value<QObject*>())) list << group;
  }
  return list;
}

void GammaEditor::setViewMode(int mode) {
  m_viewConf[0] = mode;
  mirrorViewConf();
}

// Every change of m_viewConf must be followed by this call, as the curve view works from its own
// configuration and not from the array. The D-range entry turns from a number into a flag on the
// way.
void GammaEditor::mirrorViewConf() {
  CUserGamma::UserGammaConf conf;
  conf.mode = m_viewConf[0];
  conf.eotf = m_viewConf[1];
  conf.ootf = m_viewConf[2];
  conf.drange26 = m_viewConf[3] != 0;
  m_widgetGamma->setViewConf(conf);
}

// ---------------------------------------------------------------- panels

void GammaEditor::setGroupMode(bool edit, bool wex) {
  // The buttons are set before the panels because showEditPanels does nothing unless m_btnEdit is
  // checked.
  m_btnGammaGroup->setChecked(!edit);
  m_btnEdit->setChecked(edit);
  m_widgetGroup->setVisible(!edit);
  m_widgetParamAndFreeEdit->setVisible(edit);
  if (edit) {
    showEditPanels(wex);
    return;
  }
  for (QWidget* w : {m_widgetGmEdit, m_widgetParamAndFreeEdit, static_cast<QWidget*>(m_wexParam),
                     static_cast<QWidget*>(m_wexEditor)}) {
    w->hide();
  }
}

// Hides both sets of panels before showing one, so that a change between a classic and a Wex gamma
// leaves nothing of the other kind behind. The knot table stays hidden here;
// soltCurrentItemChanged brings it in for a gamma in free edit.
void GammaEditor::showEditPanels(bool wex) {
  if (!m_btnEdit->isChecked()) return;
  const QList<QWidget*> classic{m_widgetGmEdit, m_widgetParam, m_ootfGroup, m_eotfGroup, widget_dr};
  const QList<QWidget*> wexPanels{m_wexParam, m_wexEditor};
  for (QWidget* w : classic) w->hide();
  for (QWidget* w : wexPanels) w->hide();
  m_widgetFreeEdit->hide();
  for (QWidget* w : wex ? wexPanels : classic) w->show();
}

void GammaEditor::slotBtnEditClicked() { setGroupMode(true, isWexItem(m_curItem)); }

void GammaEditor::slotBtnGammaGroupClicked() { setGroupMode(false, isWexItem(m_curItem)); }

void GammaEditor::soltCurrentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* /*previous*/) {
  m_curItem = current;
  BaseGammaData* gamma = gammaDataOf(current);
  WexGammaData* wex = wexDataOf(current);
  // At most one of the two pointers is set. The views below receive both, null included, so the
  // editor of the other kind lets go of its former gamma.
  m_curGammaData = wex == nullptr ? qobject_cast<GammaData*>(gamma) : nullptr;
  m_widgetGamma->setCurrentGamma(m_curGammaData);
  m_wexEditor->setGammaData(wex);
  m_wexParam->setGammaData(wex);
  // The edit-mode toggles show the kind of the current curve: a Wex
  // curve's, a classic gamma's data mode, parametric without a gamma.
  bool parametric = true;
  if (wex != nullptr) parametric = wex->isParametric();
  if (m_curGammaData != nullptr) parametric = m_curGammaData->params().DataMode == 0;
  m_btnParam->setChecked(parametric);
  m_btnFreeEdit->setChecked(!parametric);
  if (gamma == nullptr) {
    // Without a gamma the editor goes back to the Edit view.
    setGroupMode(true, false);
  } else if (m_btnEdit->isChecked()) {
    showEditPanels(wex != nullptr);
    // showEditPanels has just shown the parametric form; a gamma made of knots swaps it for the
    // knot table.
    if (m_curGammaData != nullptr && !parametric) {
      m_widgetParam->hide();
      m_widgetFreeEdit->show();
    }
  }
  if (wex == nullptr) {
    // Parametric enables the peak and Highlight Clip, Free Edit disables them.
    m_spinPeak->setEnabled(parametric);
    m_chkHighlightClip->setEnabled(parametric);
  }
  // Must come after the mode buttons are set, because it reads m_btnFreeEdit and m_curGammaData to
  // decide what is enabled.
  updateItemEnabling();
  libraryItemBecameCurrent(current);
  // Editing: a classic gamma (none for the root) is shown and registered; a
  // Wex gamma's own history drives Undo and Redo.
  if (current != nullptr) {
    // The root also takes the second branch, with a null gamma, which clears the controls. A null
    // item does neither.
    if (wex != nullptr) {
      slotWexUndoRedoStateChanged();
    } else {
      slotCurrentGammaDataChange(m_curGammaData);
    }
  }
}

void GammaEditor::updateItemEnabling() {
  const bool classic = m_curGammaData != nullptr;
  const WexGammaData* wex = wexDataOf(m_curItem);
  const BaseGammaData* gamma = gammaDataOf(m_curItem);
  for (QWidget* w : {m_widgetGmEdit, m_widgetParam, m_widgetFreeEdit}) w->setEnabled(classic);
  m_widgetEditMode->setEnabled(classic || wex != nullptr);
  m_btnSaveGamma->setEnabled(gamma != nullptr);
  // Free Edit is a one-way step: once it is checked, Parametric is disabled. For a Wex gamma, Free
  // Edit is offered only while its curve is still parametric.
  m_btnParam->setEnabled(classic && !m_btnFreeEdit->isChecked());
  m_btnFreeEdit->setEnabled(classic || (wex != nullptr && wex->isParametric()));
  // Index 0 is the SDR output curve; the Highlight slider is available for the other output curves
  // only.
  m_sliderHighlight->setEnabled(m_cmbEOTF->currentIndex() != 0);
  m_btnUndo->setEnabled(gamma != nullptr && gamma->canUndo());
  m_btnRedo->setEnabled(gamma != nullptr && gamma->canRedo());
}

// The group table's export button follows its current row and selection.
void GammaEditor::soltGroupSelectionChanged() {
  m_btnGroupExport->setEnabled(!m_tableWidgetGroup->selectedItems().isEmpty());
}

// Up and Down move the gamma of the group entry table's current row: Up
// not on the first row, Down not on the fifth.
void GammaEditor::slotGroupItemTableItemChanged(QTableWidgetItem* current, QTableWidgetItem* /*previous*/) {
  const int row = current != nullptr ? current->row() : -1;
  // Column 1 carries the gamma pointer. A row without one, or no current row (-1), disables both
  // buttons.
  const QTableWidgetItem* nameCell = row >= 0 ? m_tableWidgetGroupItem->item(row, 1) : nullptr;
  const bool holdsGamma =
      nameCell != nullptr && qobject_cast<BaseGammaData*>(nameCell->data(Qt::UserRole).value<QObject*>()) != nullptr;
  m_btnUp->setEnabled(holdsGamma && row > 0);
  m_btnDown->setEnabled(holdsGamma && row < 4);
}

// ------------------------------------------------------ zoom box, visibility

void GammaEditor::keepOverlayInside() {
  // Only an overhang at the right or bottom is corrected. In a view 500 wide, a box 200 wide at x
  // 350 ends at 550 and moves left by 50 to 300.
  const QRect box = m_zoomManager->geometry();
  const int left = box.x();
  const int top = box.y();
  const int right = left + box.width();
  const int bottom = top + box.height();
  const QSize view = m_widgetGamma->size();
  const int x = right > view.width() ? left + (view.width() - right) : left;
  const int y = bottom > view.height() ? top + (view.height() - bottom) : top;
  m_zoomManager->move(x, y);
}

void GammaEditor::slotViewRect(double x, double y, double width, double height) {
  m_widgetGamma->slotViewRect(x, y, width, height);
  // A width of 1.0 covers the whole data range, so a view of 0.5 shows the box and one of 1.2
  // hides it. The position is corrected after showing because resizeEvent skips a hidden box, and
  // the view may have shrunk in the meantime.
  if (width < m_overlayLimit) {
    m_zoomManager->show();
    keepOverlayInside();
  } else {
    m_zoomManager->hide();
  }
}

// The opposite direction of slotViewRect: a zoom or move made in the curve view is passed on to
// the zoom box.
void GammaEditor::slotDataViewChanged(double x, double y, double width, double height) {
  m_zoomManager->slotDataViewChanged(x, y, width, height);
}

void GammaEditor::resizeEvent(QResizeEvent* /*event*/) {
  // A hidden box needs no correction here, as slotViewRect places it when it is shown again. The
  // null test covers a resize that comes before the box exists.
  if (m_zoomManager != nullptr && !m_zoomManager->isHidden()) keepOverlayInside();
}

void GammaEditor::onVisibilityChanged(bool visible) {
  emit sigVisiblityChanged(visible);
  // Going to the root runs soltCurrentItemChanged when another item was current, so the window
  // drops the edited gamma and returns to the Edit view, both when it is shown and when it is
  // hidden.
  m_treeWidget->setCurrentItem(m_rootItem);
}
