/*
 * Lets the user set up a PDF catalog and preview it on one clip. m_settings is the shared state:
 * the constructor loads the stored values into it, and setClip then fills the key table from the
 * clip's metadata names and ticks the stored keys, so it has to run before the user can pick any.
 * Ticks, the key buttons and the layout choice write to m_settings at once and refresh the
 * preview. Title, description and path stay in their fields until OK copies them over, saves the
 * settings and accepts the dialog.
 */
#include "Tools/gencatalogconfigdlg.h"

#include "CommonUi/ccustommessagebox.h"
#include "CommonUi/ccustomtitlewidget.h"
#include "CommonUi/customcontrols.h"
#include "CommonUi/customstyle.h"
#include "Engine/cclipdatanotifier.h"
#include "Tools/clipmetawidget.h"
#include "WindowPropertyConfig/windowconfig.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QStyleOption>
#include <QTableView>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include <string>
#include <utility>
#include <vector>

namespace {

// A function-local static, so one folder is shared by all dialogs until the program ends. The
// reference lets slotBtnPathClick assign to it directly.
QString& lastPdfFolderValue() {
  static QString folder;
  return folder;
}

// One hook for all dialogs. Until setExecHook fills it, the std::function is empty and tests
// false, which sends run() to exec().
GenCatalogConfigDlg::ExecHook& execHook() {
  static GenCatalogConfigDlg::ExecHook hook;
  return hook;
}

// The parent owns the button. NoFocus leaves the keyboard focus where it was, so a click does not
// take it from a text field.
CustomButton* makeButton(const QString& name, const QString& text, QWidget* parent, QSize size = QSize(75, 26)) {
  auto* button = new CustomButton(parent);
  button->setObjectName(name);
  button->setText(text);
  button->setFixedSize(size);
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

QLabel* makeLabel(const QString& text, int width, Qt::Alignment alignment, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFixedWidth(width);
  label->setAlignment(alignment);
  return label;
}

}  // namespace

GenCatalogConfigDlg::GenCatalogConfigDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("GenCatalogConfigDlg"));
  setWindowTitle(tr("Catalog PDF Configuration"));
  setFixedSize(1440, 640);
  // Replaces the default flags rather than adding to them, so the title bar gets only the hints
  // named here.
  setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
  commonui::installCustomStyle(this);

  auto* top = new QHBoxLayout(this);
  auto* left = new QVBoxLayout();
  auto* leftHolder = new QWidget(this);
  leftHolder->setFixedWidth(646);
  leftHolder->setLayout(left);
  left->setContentsMargins(0, 0, 0, 0);

  // Title and description.
  auto* textGroup = new QGroupBox(leftHolder);
  textGroup->setMaximumHeight(135);
  auto* textGrid = new QGridLayout(textGroup);
  m_edtTitle = new QLineEdit(textGroup);
  m_edtTitle->setObjectName(QStringLiteral("edtTitle"));
  m_edtTitle->setFixedHeight(24);
  m_edtTitle->setMaxLength(128);
  m_edtDescription = new QTextEdit(textGroup);
  m_edtDescription->setObjectName(QStringLiteral("edtDescription"));
  m_edtDescription->setMaximumHeight(80);
  m_edtDescription->setAcceptRichText(false);
  auto* btnClearTitle = makeButton(QStringLiteral("btnClearTitle"), tr("Clear"), textGroup);
  auto* btnClearDescr = makeButton(QStringLiteral("btnClearDescr"), tr("Clear"), textGroup);
  textGrid->addWidget(makeLabel(tr("Title:"), 72, Qt::AlignLeft | Qt::AlignVCenter, textGroup), 0, 0);
  textGrid->addWidget(m_edtTitle, 0, 1);
  textGrid->addWidget(btnClearTitle, 0, 2);
  textGrid->addWidget(makeLabel(tr("Description:"), 72, Qt::AlignLeft | Qt::AlignTop, textGroup), 1, 0,
                      Qt::AlignTop);
  textGrid->addWidget(m_edtDescription, 1, 1);
  textGrid->addWidget(btnClearDescr, 1, 2, Qt::AlignTop);
  left->addWidget(textGroup);

  // Preview.
  auto* previewGroup = new QGroupBox(leftHolder);
  previewGroup->setMinimumHeight(320);
  auto* previewLayout = new QVBoxLayout(previewGroup);
  m_wgtClipInfo = new ClipMetaWidget(previewGroup);
  m_wgtClipInfo->setObjectName(QStringLiteral("wgtClipInfo"));
  previewLayout->addWidget(m_wgtClipInfo);
  left->addWidget(previewGroup, 1);

  // Layout.
  auto* layoutGroup = new QGroupBox(leftHolder);
  auto* layoutRow = new QHBoxLayout(layoutGroup);
  m_rdoLayout1Thn = new QRadioButton(tr("Text + 1 Thumbnail"), layoutGroup);
  m_rdoLayout1Thn->setObjectName(QStringLiteral("rdoLayout1Thn"));
  m_rdoLayout3Thn = new QRadioButton(tr("Text + 3 Thumbnails"), layoutGroup);
  m_rdoLayout3Thn->setObjectName(QStringLiteral("rdoLayout3Thn"));
  layoutRow->addWidget(makeLabel(tr("Layout:"), 100, Qt::AlignLeft | Qt::AlignVCenter, layoutGroup));
  layoutRow->addWidget(m_rdoLayout1Thn);
  layoutRow->addWidget(m_rdoLayout3Thn);
  layoutRow->addStretch(1);
  left->addWidget(layoutGroup);

  // PDF path.
  auto* pathGroup = new QGroupBox(leftHolder);
  auto* pathRow = new QHBoxLayout(pathGroup);
  m_edtPath = new QLineEdit(pathGroup);
  m_edtPath->setObjectName(QStringLiteral("edtPath"));
  m_edtPath->setReadOnly(true);
  m_edtPath->setFixedHeight(24);
  auto* btnPath = makeButton(QStringLiteral("btnPath"), QStringLiteral("..."), pathGroup, QSize(24, 24));
  pathRow->addWidget(makeLabel(tr("PDF Path:"), 100, Qt::AlignLeft | Qt::AlignVCenter, pathGroup));
  pathRow->addWidget(m_edtPath);
  pathRow->addWidget(btnPath);
  left->addWidget(pathGroup);
  top->addWidget(leftHolder);

  // Keys.
  auto* right = new QVBoxLayout();
  auto* keyButtons = new QHBoxLayout();
  auto* btnDefault = makeButton(QStringLiteral("btnDefaultSelMeta"), tr("Default"), this);
  auto* btnClearSel = makeButton(QStringLiteral("btnClearSelMeta"), tr("Clear"), this);
  keyButtons->addStretch(1);
  keyButtons->addWidget(btnDefault);
  keyButtons->addWidget(btnClearSel);
  right->addLayout(keyButtons);
  m_tableKeys = new QTableView(this);
  m_tableKeys->setObjectName(QStringLiteral("tableKeys"));
  right->addWidget(m_tableKeys, 1);
  auto* okRow = new QHBoxLayout();
  m_btnOk = makeButton(QStringLiteral("m_btnOk"), tr("OK"), this);
  m_btnOk->setCheckable(false);
  okRow->addStretch(1);
  okRow->addWidget(m_btnOk);
  right->addLayout(okRow);
  top->addLayout(right, 1);

  // Checked before the connects below, so slotLayoutBtnToggled does not run yet; the layout value
  // is therefore set by hand.
  m_rdoLayout1Thn->setChecked(true);
  m_settings.layout = 0;

  connect(m_btnOk, &QPushButton::clicked, this, &GenCatalogConfigDlg::slotBtnOkClicked);
  // One button's signal is enough: the two share a parent and exclude each other, so a switch
  // either way toggles this one exactly once.
  connect(m_rdoLayout1Thn, &QRadioButton::toggled, this, &GenCatalogConfigDlg::slotLayoutBtnToggled);
  connect(btnPath, &QPushButton::clicked, this, &GenCatalogConfigDlg::slotBtnPathClick);
  connect(btnClearTitle, &QPushButton::clicked, this, &GenCatalogConfigDlg::slotBtnClearTitle);
  connect(btnClearDescr, &QPushButton::clicked, this, &GenCatalogConfigDlg::slotBtnClearDescr);
  connect(btnClearSel, &QPushButton::clicked, this, &GenCatalogConfigDlg::slotBtnClearSelMeta);
  connect(btnDefault, &QPushButton::clicked, this, &GenCatalogConfigDlg::slotBtnDefaultSelMeta);
  connect(m_edtDescription, &QTextEdit::textChanged, this, &GenCatalogConfigDlg::onDescTextChanged);

  // This turns off text editing only. The tick boxes still react to clicks, because the delegate
  // toggles checkable items without opening an editor.
  m_tableKeys->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_tableKeys->setSelectionMode(QAbstractItemView::SingleSelection);
  m_tableKeys->setSelectionBehavior(QAbstractItemView::SelectItems);
  m_tableKeys->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  m_tableKeys->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  m_tableKeys->setAlternatingRowColors(true);
  showCutCellTextAsToolTip(m_tableKeys);
  m_tableKeys->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft);
  m_tableKeys->horizontalHeader()->setStretchLastSection(true);
  m_tableKeys->horizontalHeader()->hide();
  m_tableKeys->verticalHeader()->hide();
  m_tableKeys->verticalHeader()->setDefaultSectionSize(20);
  commonui::installCustomStyle(m_tableKeys);
  m_metaModel = new QStandardItemModel(0, 3, this);
  m_metaModel->setHorizontalHeaderItem(0, new QStandardItem(tr("Metadata name")));
  m_tableKeys->setModel(m_metaModel);
  // Widths can be set only after setModel, since the view has no columns before it has a model.
  m_tableKeys->setColumnWidth(0, 276);
  m_tableKeys->setColumnWidth(1, 223);
  m_tableKeys->setColumnWidth(2, 278);
  connect(m_metaModel, &QStandardItemModel::itemChanged, this, &GenCatalogConfigDlg::slotItemChanged);

  WindowConfig::loadPdfConfigProperty(m_settings);
  // A stored description beyond the limits is cut once, here: the slot's
  // rules need the cursor behind the inserted text.
  m_settings.description = limitDescription(m_settings.description);
  m_edtTitle->setText(m_settings.title);
  // onDescTextChanged is already connected and runs here; it finds the text within both limits and
  // leaves it alone.
  m_edtDescription->setPlainText(m_settings.description);
  // Unchecks the other button, which runs slotLayoutBtnToggled and so passes the layout to the
  // preview. Layout 0 needs no step, as its button is already checked.
  if (m_settings.layout == 1) m_rdoLayout3Thn->setChecked(true);
}

// The model is a child of the dialog and still exists here. Its link to the dialog is cut before
// the rows go, so that no item change can reach slotItemChanged during the teardown.
GenCatalogConfigDlg::~GenCatalogConfigDlg() {
  disconnect(m_metaModel, nullptr, this, nullptr);
  m_metaModel->removeRows(0, m_metaModel->rowCount());
}

void GenCatalogConfigDlg::setExecHook(ExecHook hook) { execHook() = std::move(hook); }

// With a hook set, its return value stands in for the dialog code and no modal loop is started
// here.
int GenCatalogConfigDlg::run() { return execHook() ? execHook()(*this) : exec(); }

QString GenCatalogConfigDlg::lastPdfFolder() { return lastPdfFolderValue(); }

// Cuts the lines first and the characters second; shortening the text cannot add lines, so both
// limits hold at the end. Line breaks count as characters.
QString GenCatalogConfigDlg::limitDescription(const QString& text) {
  QString limited = text;
  const QStringList lines = limited.split(QLatin1Char('\n'));
  if (lines.size() > kMaxDescriptionLines) limited = lines.mid(0, kMaxDescriptionLines).join(QLatin1Char('\n'));
  if (limited.size() > kMaxDescriptionChars) limited.truncate(kMaxDescriptionChars);
  return limited;
}

void GenCatalogConfigDlg::paintEvent(QPaintEvent*) {
  QStyleOption option;
  option.initFrom(this);
  QPainter painter(this);
  style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

// The order matters: the table must hold the new clip's names before keys can be ticked. The final
// collection rebuilds metaKeys from the ticked items, so stored keys that this clip lacks drop out
// of m_settings, and the preview gets only keys present in the table.
void GenCatalogConfigDlg::setClip(CClipDataNotifier* clip) {
  m_previewClip = clip;
  fillMetaTable();
  if (!m_settings.metaKeys.isEmpty()) checkMetaKeys(m_settings.metaKeys);
  collectCheckedKeys();
  m_wgtClipInfo->setClip(clip, m_settings.metaKeys, m_settings.layout);
}

void GenCatalogConfigDlg::fillMetaTable() {
  // The view must hear of the new rows: the model's signals stay on, and
  // the item changes of the fill are not ticks.
  m_filling = true;
  m_metaModel->removeRows(0, m_metaModel->rowCount());
  std::vector<std::wstring> names;
  if (m_previewClip != nullptr) m_previewClip->getMetadataItems(&names);
  const int n = static_cast<int>(names.size());
  // Always leaves room in three columns, since 3 * rows is greater than n. Seven names give 3
  // rows: names 0 to 2 fill column 0, 3 to 5 column 1, and 6 goes to column 2. No names give one
  // row without items.
  const int rows = n / 3 + 1;
  m_metaModel->setRowCount(rows);
  for (int i = 0; i < n; ++i) {
    auto* item = new QStandardItem(QString::fromStdWString(names[static_cast<std::size_t>(i)]));
    item->setCheckable(true);
    item->setCheckState(Qt::Unchecked);
    item->setEditable(false);
    m_metaModel->setItem(i % rows, i / rows, item);
  }
  m_filling = false;
  m_tableKeys->viewport()->update();
}

// Sets every box, so names not in keys lose their tick, and keys without an item have no effect.
void GenCatalogConfigDlg::checkMetaKeys(const QStringList& keys) {
  {
    // setClip passes m_settings.metaKeys itself as keys. Without the blocker, the first changed
    // box would run slotItemChanged, which clears and rebuilds that very list while the loop still
    // reads it. For the same reason keys must not be read after collectCheckedKeys below.
    const QSignalBlocker blocker(m_metaModel);
    for (int column = 0; column < m_metaModel->columnCount(); ++column) {
      for (int row = 0; row < m_metaModel->rowCount(); ++row) {
        QStandardItem* item = m_metaModel->item(row, column);
        // Cells behind the last name have no item.
        if (item == nullptr) continue;
        item->setCheckState(keys.contains(item->text()) ? Qt::Checked : Qt::Unchecked);
      }
    }
  }
  // The view got no change signals while the model was blocked, so it is repainted by hand.
  m_tableKeys->viewport()->update();
  collectCheckedKeys();
  m_wgtClipInfo->updateMeta(m_settings.metaKeys, m_settings.layout);
}

// Walks column by column, the order in which fillMetaTable placed the names, so the keys follow
// the clip's order and not the order of ticking.
void GenCatalogConfigDlg::collectCheckedKeys() {
  m_settings.metaKeys.clear();
  for (int column = 0; column < m_metaModel->columnCount(); ++column) {
    for (int row = 0; row < m_metaModel->rowCount(); ++row) {
      const QStandardItem* item = m_metaModel->item(row, column);
      if (item != nullptr && item->checkState() == Qt::Checked) m_settings.metaKeys.append(item->text());
    }
  }
}

void GenCatalogConfigDlg::slotItemChanged(QStandardItem*) {
  if (m_filling) return;
  collectCheckedKeys();
  m_wgtClipInfo->updateMeta(m_settings.metaKeys, m_settings.layout);
}

void GenCatalogConfigDlg::slotLayoutBtnToggled(bool) {
  // Layout 1 needs the second button checked and the first one not; any state in between counts as
  // 0.
  m_settings.layout = m_rdoLayout3Thn->isChecked() && !m_rdoLayout1Thn->isChecked() ? 1 : 0;
  m_wgtClipInfo->updateMeta(m_settings.metaKeys, m_settings.layout);
}

void GenCatalogConfigDlg::slotBtnPathClick() {
  QString folder = lastPdfFolderValue();
  if (folder.isEmpty()) folder = catalogDocumentsFolder();
  QString path = askCatalogSaveFile(this, tr("Save path"), folder, tr("PDF Document(*.pdf)"));
  // A cancelled dialog keeps the earlier path and the remembered folder.
  if (path.isEmpty()) return;
  // With forward slashes throughout, the search for the last "/" finds the folder: "C:\Docs\a.pdf"
  // gives "C:/Docs". The folder is remembered even if the dialog is cancelled later.
  path.replace(QLatin1Char('\\'), QLatin1Char('/'));
  m_edtPath->setText(path);
  lastPdfFolderValue() = path.left(path.lastIndexOf(QLatin1Char('/')));
}

void GenCatalogConfigDlg::slotBtnClearTitle() { m_edtTitle->clear(); }

void GenCatalogConfigDlg::slotBtnClearDescr() { m_edtDescription->clear(); }

void GenCatalogConfigDlg::slotBtnClearSelMeta() { checkMetaKeys({}); }

void GenCatalogConfigDlg::slotBtnDefaultSelMeta() { checkMetaKeys(defaultCatalogMetaKeys()); }

// Each setPlainText below raises textChanged again, so this slot runs nested on the shortened text
// before the outer call goes on. setPlainText also puts the cursor at 0, which is why it is set
// again afterwards.
void GenCatalogConfigDlg::onDescTextChanged() {
  const int lineCount = m_edtDescription->document()->blockCount();
  // Characters: the excess goes from just before the cursor.
  QString text = m_edtDescription->toPlainText();
  if (text.size() > kMaxDescriptionChars) {
    const int p = m_edtDescription->textCursor().position();
    const int excess = static_cast<int>(text.size()) - kMaxDescriptionChars;
    // After typing or pasting, the cursor stands behind the new text, so the new text is cut and
    // the old kept. With a limit of 10, 13 characters and the cursor at 8, the excess is 3 and cut
    // is 5: characters 5 to 7 go and the cursor returns to 5.
    int cut = p - excess;
    if (cut >= 0) {
      text.remove(cut, excess);
    } else {
      // Not enough text before the cursor (text set without typing): the
      // end goes instead.
      text.truncate(kMaxDescriptionChars);
      // The cursor keeps its place unless that lies beyond the shortened text.
      cut = qMin(p, kMaxDescriptionChars);
    }
    m_edtDescription->setPlainText(text);
    QTextCursor cursor = m_edtDescription->textCursor();
    cursor.setPosition(cut);
    m_edtDescription->setTextCursor(cursor);
  }
  // Lines: from the end of the line (count - 60) lines above the cursor's
  // line up to the cursor.
  if (lineCount > kMaxDescriptionLines) {
    QTextCursor cursor = m_edtDescription->textCursor();
    // Nothing stands before a cursor at 0, so the cut is taken from the end of the text instead.
    // Nested runs start this way.
    if (cursor.position() == 0) cursor.movePosition(QTextCursor::End);
    const int p = cursor.position();
    for (int i = 0; i < lineCount - kMaxDescriptionLines; ++i) {
      cursor.movePosition(QTextCursor::StartOfBlock);
      if (cursor.position() != 0) cursor.movePosition(QTextCursor::PreviousCharacter);
    }
    const int from = cursor.position();
    QString cutText = m_edtDescription->toPlainText();
    // Cursor positions serve as string indexes here because a line break counts as one character
    // in both.
    cutText.remove(from, p - from);
    m_edtDescription->setPlainText(cutText);
    QTextCursor at = m_edtDescription->textCursor();
    at.setPosition(from);
    m_edtDescription->setTextCursor(at);
  }
}

void GenCatalogConfigDlg::slotBtnOkClicked() {
  // The field is read-only and is not filled from the stored settings, so a path has to be chosen
  // in each new dialog. Without one the dialog stays open and nothing is saved.
  if (m_edtPath->text().isEmpty()) {
    CCustomMessageBox box(this, 0);
    box.warning(tr("Information"), tr("Please set the pdf path."));
    return;
  }
  // Layout and keys are already current in m_settings through their slots; only these three are
  // still to be copied before saving.
  m_settings.title = m_edtTitle->text();
  m_settings.description = m_edtDescription->toPlainText();
  m_settings.pdfPath = m_edtPath->text();
  WindowConfig::savePdfConfigProperty(m_settings);
  accept();
}
