#include "GammaEditor.h"

#include "BaseGammaData.h"
#include "Engine/cengine.h"
#include "GammaData.h"
#include "GammaTree.h"
#include "GroupData.h"
#include "UiGamma.h"
#include "WexGammaData.h"
#include "cmainwindow.h"
#include "cmasterflow.h"

#include <fendrel/Host.h>
#include <fendrel/RawDevelopment.h>

#include <QHBoxLayout>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTableWidgetItem>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QToolButton* makeButton(QWidget* parent, const char* name, const QString& text, bool checkable) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setText(text);
  button->setCheckable(checkable);
  return button;
}

}  // namespace

GammaEditor::GammaEditor(QWidget* parent) : QWidget(parent) {
  registerGammaModelTypes();
  m_rootIcon = QIcon(QStringLiteral(":/icons/K90_image/icon/Bin.png"));
  m_gammaIcon = QIcon(QStringLiteral(":/icons/K90_image/icon/Playlist.png"));

  auto* layout = new QVBoxLayout(this);
  m_treeWidget = new GammaTree(this);
  m_treeWidget->setObjectName(QStringLiteral("m_treeWidget"));
  m_treeWidget->setHeaderHidden(true);
  m_treeWidget->setSortingEnabled(true);
  m_treeWidget->setLutNameSource([this] { return engineLutNames(); });
  layout->addWidget(m_treeWidget);

  auto* viewRow = new QHBoxLayout;
  m_btnLinear = makeButton(this, "m_btnLinear", tr("Linear"), true);
  m_btnLog = makeButton(this, "m_btnLog", tr("Log"), true);
  m_btnLook = makeButton(this, "m_btnLook", tr("Look"), true);
  m_btnIRE = makeButton(this, "m_btnIRE", tr("IRE"), true);
  m_btnNits = makeButton(this, "m_btnNits", tr("nits"), true);
  m_btnUndo = makeButton(this, "m_btnUndo", QString(), false);
  m_btnRedo = makeButton(this, "m_btnRedo", QString(), false);
  for (QToolButton* b : {m_btnLinear, m_btnLog, m_btnLook, m_btnIRE, m_btnNits, m_btnUndo, m_btnRedo}) {
    viewRow->addWidget(b);
  }
  layout->addLayout(viewRow);

  m_widgetGamma = new UiGamma(this);
  m_widgetGamma->setObjectName(QStringLiteral("m_widgetGamma"));
  layout->addWidget(m_widgetGamma);

  m_tableWidgetGroup = new GammaGroupTable(this);
  m_tableWidgetGroup->setObjectName(QStringLiteral("m_tableWidgetGroup"));
  m_tableWidgetGroup->setColumnCount(2);
  m_tableWidgetGroup->setHorizontalHeaderLabels({tr("Group Name"), tr("Comment")});
  m_tableWidgetGroup->setSortingEnabled(true);
  m_tableWidgetGroup->sortByColumn(0, Qt::AscendingOrder);
  layout->addWidget(m_tableWidgetGroup);
  m_tableWidgetGroupItem = new GammaGroupItemTable(this);
  m_tableWidgetGroupItem->setObjectName(QStringLiteral("m_tableWidgetGroupItem"));
  layout->addWidget(m_tableWidgetGroupItem);

  m_rootItem = new QTreeWidgetItem(m_treeWidget);
  m_rootItem->setText(0, QStringLiteral("Gamma"));
  m_rootItem->setIcon(0, m_rootIcon);
  m_rootItem->setData(0, Qt::UserRole, 0);

  m_btnLinear->setChecked(false);
  m_btnLog->setChecked(false);
  m_btnLook->setChecked(true);
  m_btnNits->setChecked(false);
  m_btnIRE->setChecked(true);
  setViewMode(2);

  m_recordHistory = true;
  m_btnUndo->setEnabled(false);
  m_btnRedo->setEnabled(false);
  m_btnUndo->setToolTip(tr("Undo change (CTRL + Z)"));
  m_btnRedo->setToolTip(tr("Redo change (CTRL + Y)"));
}

// The tree's items point at the gammas this editor holds: clear the tree
// first.
GammaEditor::~GammaEditor() {
  m_treeWidget->clear();
  m_tableWidgetGroup->setRowCount(0);
}

QString GammaEditor::gammaEditorDir() {
  return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
         QStringLiteral("/Tavrin/Quillmar/GammaEditor/");
}

corvel::IRawDevelopment* GammaEditor::rawDevelopment() const {
  if (m_rawDev != nullptr) return m_rawDev;
  CMasterFlow* flow = CMasterFlow::instance();
  CEngine* engine = flow != nullptr ? flow->engine() : nullptr;
  corvel::ILocalHost* host = engine != nullptr ? engine->localHost() : nullptr;
  if (host == nullptr) return nullptr;
  corvel::IRawDevelopment* raw = nullptr;
  if (corvel::Failed(host->GetRawDevelopment(&raw))) return nullptr;
  return raw;
}

QStringList GammaEditor::engineLutNames() const {
  QStringList names;
  corvel::IRawDevelopment* raw = rawDevelopment();
  if (raw == nullptr) return names;
  std::vector<std::wstring> list;
  raw->GetLutList(&list);
  for (const std::wstring& name : list) names << QString::fromStdWString(name);
  return names;
}

QString GammaEditor::makeUniqueName(const QString& text) const {
  static const QRegularExpression kOutside(QStringLiteral("[^A-Za-z0-9_\\-\\.\\(\\)]"));
  static const QRegularExpression kNumbered(QStringLiteral(".*(\\(\\d+\\))$"));
  constexpr qsizetype kMaxLength = 12;
  constexpr qsizetype kMaxStem = 8;

  QString candidate = text;
  candidate.replace(kOutside, QStringLiteral("_"));

  QSet<QString> taken;
  for (const QString& name : engineLutNames()) taken.insert(name);
  for (int i = 0; i < m_rootItem->childCount(); ++i) taken.insert(m_rootItem->child(i)->text(0));

  QString stem = text;
  const QRegularExpressionMatch match = kNumbered.match(text);
  if (match.hasMatch()) {
    stem = text.left(match.capturedStart(1));
    if (stem.size() > kMaxStem) return makeUniqueName(stem.left(kMaxStem));
  }

  int counter = 1;
  while (taken.contains(candidate)) {
    ++counter;
    const QString suffix = QStringLiteral("(%1)").arg(counter);
    if (stem.size() + suffix.size() > kMaxLength) stem = stem.left(std::min(kMaxLength - suffix.size(), kMaxStem));
    candidate = stem + suffix;
  }
  if (candidate.size() > kMaxLength) return makeUniqueName(stem.left(stem.size() - 1));
  return candidate;
}

BaseGammaData* GammaEditor::findGammaByName(const QString& name) const {
  for (int i = 0; i < m_rootItem->childCount(); ++i) {
    QTreeWidgetItem* item = m_rootItem->child(i);
    if (item->text(0) == name) return gammaDataOf(item);
  }
  return nullptr;
}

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
    item->setCheckState(0, Qt::Unchecked);
  } else {
    item->setFlags(flags);
  }
  return item;
}

QTreeWidgetItem* GammaEditor::addWexItem(QTreeWidgetItem* parent, const std::shared_ptr<WexGammaData>& gamma) {
  if (parent == nullptr || gamma == nullptr) return nullptr;
  m_gammas.push_back(gamma);
  QTreeWidgetItem* item = appendItem(parent, gamma.get(), ItemWex);
  WexGammaData* raw = gamma.get();
  connect(raw, &WexGammaData::pointsChanged, this, [this, raw] { registerWexLut(raw); });
  return item;
}

QTreeWidgetItem* GammaEditor::addGammaItem(QTreeWidgetItem* parent, const std::shared_ptr<GammaData>& gamma) {
  if (parent == nullptr || gamma == nullptr) return nullptr;
  m_gammas.push_back(gamma);
  QTreeWidgetItem* item = appendItem(parent, gamma.get(), ItemGamma);
  refreshUndoRedo(gamma.get());
  return item;
}

void GammaEditor::refreshUndoRedo(GammaData* gamma) {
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
  m_tableWidgetGroup->setSortingEnabled(false);
  const int row = m_tableWidgetGroup->rowCount();
  m_tableWidgetGroup->insertRow(row);
  auto* name = new QTableWidgetItem(group->name());
  name->setData(Qt::UserRole, QVariant::fromValue<QObject*>(group.get()));
  m_tableWidgetGroup->setItem(row, 0, name);
  m_tableWidgetGroup->setItem(row, 1, new QTableWidgetItem(group->comment()));
  m_groups.push_back(std::move(group));
  m_tableWidgetGroup->setSortingEnabled(sorting);
}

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
  CUserGamma::UserGammaConf conf;
  conf.mode = m_viewConf[0];
  conf.eotf = m_viewConf[1];
  conf.ootf = m_viewConf[2];
  conf.drange26 = m_viewConf[3] != 0;
  m_widgetGamma->setViewConf(conf);
}
