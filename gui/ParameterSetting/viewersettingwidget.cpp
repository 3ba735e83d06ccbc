/*
 * Builds the viewer settings panel and translates between its combo boxes and a ViewerParam.
 * setLutLists() stores the LUT names, and the workspace code then decides which of them the Post
 * LUT box offers and which boxes are enabled. User choices reach the combo slots, which remember
 * the selection and emit sigNotifyDataChange(); a listener can then collect the values with
 * getParam(). setParam() and slotResetUI() write in the other direction through showStrings(). The
 * remembered indices and the two rebuilding flags keep refills and resets from being announced as
 * user changes.
 */
#include "ParameterSetting/viewersettingwidget.h"

#include "CommonUi/customcontrols.h"
#include "CommonUi/valuecontrols.h"
#include "quillmarsettings.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Returns -1 when the text is absent; callers showing a selection then fall back to entry 0.
int viewerFind(const QComboBox* combo, const QString& text) {
  return combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
}

CustomComboBox* makeCombo(QWidget* parent, const char* name) {
  auto* combo = new CustomComboBox(parent);
  combo->setObjectName(QString::fromLatin1(name));
  combo->setMinimumSize(60, 20);
  combo->setFixedHeight(20);
  return combo;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, int width) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setFixedWidth(width);
  return label;
}

// A 25-high row: a label and, when given, a combo box.
void addRow(QVBoxLayout* column, QWidget* parent, QLabel* label, QComboBox* combo, int indent) {
  auto* row = new QWidget(parent);
  row->setFixedHeight(25);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(indent, 2, 4, 3);
  layout->setSpacing(0);
  // The label, and below it the combo, were created as children of the panel and move into the row
  // here.
  label->setParent(row);
  layout->addWidget(label);
  if (combo != nullptr) {
    combo->setParent(row);
    layout->addWidget(combo, 1);
  } else {
    layout->addStretch(1);
  }
  column->addWidget(row);
}

}  // namespace

ViewerSettingWidget::ViewerSettingWidget(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ViewerSettingWidget"));
  setWindowTitle(tr("ViewerSettingWidget"));
  resize(416, 225);
  // The title and the eight rows added below are 25 high each: 9 * 25 = 225. Another row needs a
  // larger height here.
  setFixedHeight(225);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  m_wiViewerTitle = new CListTitle(this);
  m_wiViewerTitle->setObjectName(QStringLiteral("m_wiViewerTitle"));
  m_wiViewerTitle->setFixedHeight(25);
  auto* title = new QHBoxLayout(m_wiViewerTitle);
  title->setContentsMargins(4, 0, 4, 0);
  title->setSpacing(4);
  m_btnViewerList = new CListButton(m_wiViewerTitle);
  m_btnViewerList->setObjectName(QStringLiteral("m_btnViewerList"));
  m_btnViewerList->setFixedSize(10, 22);
  m_checkViewer = new QCheckBox(m_wiViewerTitle);
  m_checkViewer->setObjectName(QStringLiteral("m_checkViewer"));
  m_checkViewer->setFixedSize(18, 18);
  m_labTitleName = makeLabel(m_wiViewerTitle, "m_labTitleName", QString(), 100);
  title->addWidget(m_btnViewerList);
  title->addWidget(m_checkViewer);
  title->addWidget(m_labTitleName);
  title->addStretch(1);
  column->addWidget(m_wiViewerTitle);

  m_labColorSpace = makeLabel(this, "m_labColorSpace", tr("Post LUT"), 133);
  m_comboColorSpace = makeCombo(this, "m_comboColorSpace");
  m_labColorSpace_HDR_title = makeLabel(this, "m_labColorSpace_HDR_title", tr("HDR Settings"), 133);
  m_labHDR1 = makeLabel(this, "m_labHDR1", tr("EOTF"), 125);
  m_comboHdrEotf = makeCombo(this, "m_comboHdrEotf");
  m_labHDR2 = makeLabel(this, "m_labHDR2", tr("OOTF"), 125);
  m_comboHdrOotf = makeCombo(this, "m_comboHdrOotf");
  m_labColorSpace_aces_title = makeLabel(this, "m_labColorSpace_aces_title", tr("ACES Settings"), 133);
  m_labACES0 = makeLabel(this, "m_labACES0", tr("Version"), 125);
  m_comboAcesVer = makeCombo(this, "m_comboAcesVer");
  m_labACES1 = makeLabel(this, "m_labACES1", tr("Look Transform"), 125);
  m_comboAcesLmt = makeCombo(this, "m_comboAcesLmt");
  m_lab_odt = makeLabel(this, "m_lab_odt", tr("Output Transform"), 125);
  m_comboAcesOut = makeCombo(this, "m_comboAcesOut");
  addRow(column, this, m_labColorSpace, m_comboColorSpace, 8);
  addRow(column, this, m_labColorSpace_HDR_title, nullptr, 8);
  addRow(column, this, m_labHDR1, m_comboHdrEotf, 16);
  addRow(column, this, m_labHDR2, m_comboHdrOotf, 16);
  addRow(column, this, m_labColorSpace_aces_title, nullptr, 8);
  addRow(column, this, m_labACES0, m_comboAcesVer, 16);
  addRow(column, this, m_labACES1, m_comboAcesLmt, 16);
  addRow(column, this, m_lab_odt, m_comboAcesOut, 16);

  // The boxes are filled before the connections are made, so the jump of the current index from -1
  // to 0 reaches no slot.
  for (const char* eotf : {"Q-Log3", "PQ", "HLG Variable", "HLG SG12", "Q-Log3(Live)"})
    m_comboHdrEotf->addItem(QString::fromLatin1(eotf));
  for (const char* ootf : {"Bypass", "Q-Log3(Live)", "PQ"}) m_comboHdrOotf->addItem(QString::fromLatin1(ootf));
  m_comboAcesVer->addItem(QStringLiteral("1.3"));

  // A. construction
  m_labTitleName->setText(QStringLiteral("Viewer Settings"));
  m_checkViewer->setChecked(true);
  m_isAces = false;
  m_comboColorSpace->setEnabled(true);
  // A starting state only: setLutLists() selects workspace 0, and updateEnables() then turns both
  // HDR boxes off.
  m_comboHdrEotf->setEnabled(true);
  m_comboHdrOotf->setEnabled(true);
  m_comboAcesVer->setEnabled(false);
  m_comboAcesLmt->setEnabled(false);
  m_comboAcesOut->setEnabled(false);
  // Removing the entry shifts Q-Log3(Live) from index 4 to 3, so code that handles this box has to
  // search by text and not rely on fixed positions.
  if (!QuillmarSettings::boolValue(QStringLiteral("/Debug/HLG-SG12"), false)) {
    if (const int i = viewerFind(m_comboHdrEotf, QStringLiteral("HLG SG12")); i >= 0) m_comboHdrEotf->removeItem(i);
  }
  // clicked() is emitted for user clicks but not for setChecked(), so setParam() and slotResetUI()
  // can set the box without entering the slot and emit the change themselves.
  connect(m_checkViewer, SIGNAL(clicked(bool)), this, SLOT(slotViewerCheckBoxClicked(bool)));
  connect(m_comboColorSpace, SIGNAL(currentIndexChanged(int)), this, SLOT(slotComboChanged(int)));
  connect(m_comboAcesLmt, SIGNAL(currentIndexChanged(int)), this, SLOT(slotComboAcesLmtChanged(int)));
  connect(m_comboAcesOut, SIGNAL(currentIndexChanged(int)), this, SLOT(slotComboAcesOutChanged(int)));
  connect(m_comboHdrEotf, SIGNAL(currentIndexChanged(int)), this, SLOT(slotComboHdrEotfChanged(int)));
  connect(m_comboHdrOotf, SIGNAL(currentIndexChanged(int)), this, SLOT(slotComboHdrOotfChanged(int)));
  for (QComboBox* combo :
       {m_comboColorSpace, m_comboHdrEotf, m_comboHdrOotf, m_comboAcesVer, m_comboAcesLmt, m_comboAcesOut})
    adjustComboPopupHeight(combo);
}

ViewerSettingWidget::~ViewerSettingWidget() = default;

// Besides enabling the full set of values in getParam(), switching this on changes the default
// that slotResetUI() restores. Passing false only stores the flag and adjusts the popup.
void ViewerSettingWidget::setCinemaMode(bool on) {
  m_cinemaMode = on;
  if (on) {
    m_default.monitorLut = QStringLiteral("NoLUT");
    m_labColorSpace->setText(tr("Post LUT"));
    m_comboColorSpace->addItem(QStringLiteral("NoLUT"));
    m_comboColorSpace->addItem(QStringLiteral("Embedded3DLUT"));
  }
  adjustComboPopupHeight(m_comboColorSpace);
}

void ViewerSettingWidget::setLutLists(const lutListRecord& lists) {
  // Must come before slotWorkspaceChaned(), which builds the Post LUT list from this stored copy.
  m_lists = lists;
  m_comboAcesLmt->addItem(QStringLiteral("None"));
  for (const QString& name : m_lists.lists[lutListRecord::AcesLmt])
    m_comboAcesLmt->addItem(name.size() <= 3 ? name + QStringLiteral(" emulation") : name);
  m_comboAcesOut->addItems(m_lists.lists[lutListRecord::AcesOdt]);
  slotWorkspaceChaned(0);
  adjustComboPopupHeight(m_comboAcesLmt);
  adjustComboPopupHeight(m_comboAcesOut);
}

// Rebuilds the Post LUT list for a workspace code. Codes 1 and 2 select the ACES boxes, 6 adds the
// HDR boxes, and 3 to 5 bring their own look lists; other codes get the shared lists only.
void ViewerSettingWidget::slotWorkspaceChaned(int code) {
  m_workspace = code;
  // clear() and the first addItem() both change the current index. Without the flag
  // slotComboChanged() would overwrite m_postLutText with a passing entry, and the lookup below
  // would lose the user's choice.
  m_rebuildingPostLut = true;
  m_comboColorSpace->clear();
  m_comboColorSpace->addItem(QStringLiteral("NoLUT"));
  const auto list = [this](int i) -> const QStringList& { return m_lists.lists[static_cast<std::size_t>(i)]; };
  if (code == 3) {
    m_comboColorSpace->addItems(list(lutListRecord::LookQGamut));
  } else if (code == 4 || code == 5) {
    m_comboColorSpace->addItem(QStringLiteral("Embedded3DLUT"));
    m_comboColorSpace->addItems(list(code == 4 ? lutListRecord::LookQGamut3 : lutListRecord::LookQGamut3Cine));
  }
  m_comboColorSpace->addItems(list(lutListRecord::LookCommon));
  m_comboColorSpace->addItems(list(lutListRecord::OutputViewing));
  // The separator goes after the first two entries, which for codes 4 and 5 are NoLUT and
  // Embedded3DLUT. It counts as an item itself, so firstGroup has to be read after this line.
  if (m_comboColorSpace->count() > 1) m_comboColorSpace->insertSeparator(2);
  const int firstGroup = m_comboColorSpace->count();
  // Codes 3, 4 and 5 read lists 8, 9 and 10 by number, so this line depends on the order of the
  // lists in lutListRecord.
  if (code >= 3 && code <= 5) m_comboColorSpace->addItems(list(8 + code - 3));
  m_comboColorSpace->addItems(list(lutListRecord::User3D));
  // Without entries in the last group no separator is added, so the list does not end in a stray
  // line.
  if (m_comboColorSpace->count() > firstGroup) m_comboColorSpace->insertSeparator(firstGroup);

  const int found = viewerFind(m_comboColorSpace, m_postLutText);
  m_rebuildingPostLut = false;
  m_isAces = code == 1 || code == 2;
  m_isHdr = code == 6;
  updateEnables(m_isAces, m_isHdr);
  // The flag is already off, so a restored choice is announced. If the remembered name is absent,
  // index 0 is already current and no slot runs: m_postLutText keeps the name, and a later
  // workspace that lists it selects it again.
  m_comboColorSpace->setCurrentIndex(found >= 0 ? found : 0);
  adjustComboPopupHeight(m_comboColorSpace);
}

// Unchecked, everything is disabled. Checked, ACES mode leaves only its look and output boxes
// active, while otherwise Post LUT is active and HDR adds EOTF and OOTF. The version box stays off
// and holds a single entry.
void ViewerSettingWidget::updateEnables(bool aces, bool hdr) {
  const bool checked = m_checkViewer->isChecked();
  m_comboColorSpace->setEnabled(checked && !aces);
  m_comboHdrEotf->setEnabled(checked && hdr && !aces);
  m_comboHdrOotf->setEnabled(checked && hdr && !aces);
  m_comboAcesVer->setEnabled(false);
  m_comboAcesLmt->setEnabled(checked && aces);
  m_comboAcesOut->setEnabled(checked && aces);
}

// The OOTF choices depend on the EOTF, so they are rebuilt here and the previous choice is kept by
// its text. Going from PQ to HLG Variable with OOTF "PQ" finds no such entry in Bypass,
// Q-Log3(Live), HLG and falls back to Bypass.
void ViewerSettingWidget::slotComboHdrEotfChanged(int index) {
  m_rebuildingOotf = true;
  const QString shown = m_comboHdrOotf->currentText();
  const QString eotf = m_comboHdrEotf->itemText(index);
  m_comboHdrOotf->clear();
  if (eotf == QStringLiteral("Q-Log3(Live)")) {
    m_comboHdrOotf->addItem(QStringLiteral("Q-Log3(Live)"));
  } else {
    m_comboHdrOotf->addItem(QStringLiteral("Bypass"));
    m_comboHdrOotf->addItem(QStringLiteral("Q-Log3(Live)"));
    m_comboHdrOotf->addItem(eotf.startsWith(QStringLiteral("HLG")) ? QStringLiteral("HLG") : QStringLiteral("PQ"));
  }
  const int found = viewerFind(m_comboHdrOotf, shown);
  m_comboHdrOotf->setCurrentIndex(found >= 0 ? found : 0);
  m_rebuildingOotf = false;
  // The comparison comes after the rebuild, so a caller that stored the index beforehand gets the
  // new OOTF list without a signal.
  if (index != m_eotfIndex) {
    m_eotfIndex = index;
    emit sigNotifyDataChange();
  }
  adjustComboPopupHeight(m_comboHdrOotf);
}

void ViewerSettingWidget::slotComboHdrOotfChanged(int index) {
  if (index == m_ootfIndex) return;
  // The index is stored even during a rebuild, so it matches the box afterwards; only the signal
  // is held back, and the EOTF slot sends one for both changes.
  m_ootfIndex = index;
  if (!m_rebuildingOotf) emit sigNotifyDataChange();
}

void ViewerSettingWidget::slotComboAcesLmtChanged(int index) {
  if (index == m_lmtIndex) return;
  m_lmtIndex = index;
  emit sigNotifyDataChange();
}

void ViewerSettingWidget::slotComboAcesOutChanged(int index) {
  if (index == m_odtIndex) return;
  m_odtIndex = index;
  emit sigNotifyDataChange();
}

void ViewerSettingWidget::slotComboChanged(int) {
  if (m_rebuildingPostLut) return;
  // The text is remembered instead of the index because positions change with every rebuild of the
  // list.
  m_postLutText = m_comboColorSpace->currentText();
  emit sigNotifyDataChange();
}

void ViewerSettingWidget::slotViewerCheckBoxClicked(bool) {
  if (m_cinemaMode) updateEnables(m_isAces, m_isHdr);
  emit sigNotifyDataChange();
}

void ViewerSettingWidget::getParam(ViewerParam& out) const {
  out.check = m_checkViewer->isChecked();
  // Outside cinema mode only the check state is written; the other fields of out keep what the
  // caller put there.
  if (!m_cinemaMode) return;
  const QString text = m_comboColorSpace->currentText();
  // Names from a workspace's look list get a folder prefix: "Film" from the QGamut3 list in
  // workspace 4 becomes "QGamut3/Film". Other names are returned bare.
  QString prefix;
  if (m_workspace == 3 && m_lists.lists[lutListRecord::LookQGamut].contains(text, Qt::CaseSensitive))
    prefix = QStringLiteral("QGamut1/");
  else if (m_workspace == 4 && m_lists.lists[lutListRecord::LookQGamut3].contains(text, Qt::CaseSensitive))
    prefix = QStringLiteral("QGamut3/");
  else if (m_workspace == 5 && m_lists.lists[lutListRecord::LookQGamut3Cine].contains(text, Qt::CaseSensitive))
    prefix = QStringLiteral("QGamut3Cine/");
  out.monitorLut = prefix + text;
  out.acesLmt = m_comboAcesLmt->currentText();
  out.acesOdt = m_comboAcesOut->currentText();
  out.hdrEotf = m_comboHdrEotf->currentText();
  out.hdrOotf = m_comboHdrOotf->currentText();
}

void ViewerSettingWidget::showStrings(const ViewerParam& in, bool quiet) {
  // Drops the folder prefix added by getParam(). In "QGamut3/Film" the last slash is at 7, so the
  // text from 8 on is kept; without a slash, -1 + 1 = 0 keeps the whole string.
  const QString bare = in.monitorLut.mid(in.monitorLut.lastIndexOf(QLatin1Char('/')) + 1);
  const int lut = viewerFind(m_comboColorSpace, bare);
  m_comboColorSpace->setCurrentIndex(lut >= 0 ? lut : 0);
  const auto select = [quiet](QComboBox* combo, const QString& text, int& stored) {
    int i = viewerFind(combo, text);
    if (i < 0) i = 0;
    // Storing the index first makes the slot see no change, so it emits nothing. When quiet is
    // false the slots announce each changed selection.
    if (quiet) stored = i;
    combo->setCurrentIndex(i);
  };
  select(m_comboAcesLmt, in.acesLmt, m_lmtIndex);
  select(m_comboAcesOut, in.acesOdt, m_odtIndex);
  // EOTF has to be set before OOTF: its slot refills the OOTF box, and the wanted OOTF entry may
  // exist only in the new list.
  select(m_comboHdrEotf, in.hdrEotf, m_eotfIndex);
  select(m_comboHdrOotf, in.hdrOotf, m_ootfIndex);
}

void ViewerSettingWidget::setParam(const ViewerParam& in) {
  // Compared before setChecked(), since afterwards the two states would be equal and the change
  // would go unannounced.
  const bool switched = in.check != m_checkViewer->isChecked();
  if (switched) {
    m_checkViewer->setChecked(in.check);
    m_comboAcesLmt->setEnabled(m_isAces && in.check);
    m_comboAcesOut->setEnabled(m_isAces && in.check);
    m_comboColorSpace->setEnabled(!m_isAces && in.check);
  }
  showStrings(in, false);
  // The switch is a value too (in look mode the only one): a set that turns
  // it is announced like a changed selection.
  if (switched) emit sigNotifyDataChange();
}

void ViewerSettingWidget::slotResetUI() {
  // The combo slots stay quiet; one signal at the end.
  const QSignalBlocker block(this);
  showStrings(m_default, true);
  m_checkViewer->setChecked(m_default.check);
  if (m_cinemaMode) updateEnables(m_isAces, m_isHdr);
  // The blocker is still in scope at this point, so without this line the closing signal would be
  // dropped.
  blockSignals(false);
  emit sigNotifyDataChange();
}

// A null param keeps the defaults already stored, so loadParam(nullptr, true) is a plain reset.
// With apply false the new defaults wait for the next slotResetUI().
void ViewerSettingWidget::loadParam(const ViewerParam* param, bool apply) {
  if (param != nullptr) m_default = *param;
  if (apply) slotResetUI();
}
