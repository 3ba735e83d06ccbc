/*
 * Builds a fixed-height block of a title row, an exposure editor and two combo rows, and lets the
 * widgets themselves hold the state: getParam reads them and setParam writes them. Edits in the
 * exposure editor and the combos end in reportChange, which raises m_pending and emits
 * sigNotifyDataChange only while m_notify is true. setParam and onBtnMeta lower m_notify while
 * they move widgets, so several changes collapse into one signal afterwards. The check box takes
 * its own path through slotCheckInput, which emits without touching m_pending.
 */
#include "ParameterSetting/lookcontrolinput.h"

#include "CommonUi/customcontrols.h"
#include "ParameterSetting/exposurewidget.h"
#include "CommonUi/valuecontrols.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Returns the index of the item equal to text, case included, or -1 when the combo has no such
// item.
int findExactText(const QComboBox* combo, const QString& text) {
  return combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
}

// Hands the new label and combo back through the two pointers, which must not be null. The row
// belongs to parent and both parts belong to the row, so Qt deletes them together. The combo takes
// the width left beside the 90 pixel label.
QWidget* comboRow(QWidget* parent, const char* name, const QString& text, QLabel** label, CustomComboBox** combo) {
  auto* row = new QWidget(parent);
  row->setObjectName(QLatin1String(name));
  row->setFixedHeight(24);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(4, 0, 4, 0);
  *label = new QLabel(text, row);
  (*label)->setFixedWidth(90);
  *combo = new CustomComboBox(row);
  (*combo)->setFocusPolicy(Qt::StrongFocus);
  layout->addWidget(*label);
  layout->addWidget(*combo, 1);
  return row;
}

}  // namespace

LookControlInput::LookControlInput(QWidget* parent) : QWidget(parent) {
  setWindowTitle(QStringLiteral("ControlLockInput"));
  // Sum of the parts stacked below without spacing: 25 for the title, 144 for the body and 10 for
  // the foot. The body in turn is 96 for the exposure widget plus two rows of 24. Changing one of
  // these heights means changing the sums too.
  setFixedHeight(179);
  auto* top = new QVBoxLayout(this);
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(0);

  m_wiInputTitle = new CListTitle(this);
  m_wiInputTitle->setObjectName(QStringLiteral("m_wiInputTitle"));
  m_wiInputTitle->setFixedHeight(25);
  {
    auto* row = new QHBoxLayout(m_wiInputTitle);
    row->setContentsMargins(2, 0, 4, 0);
    row->setSpacing(4);
    m_btnInputList = new CListButton(m_wiInputTitle);
    m_btnInputList->setObjectName(QStringLiteral("m_btnInputList"));
    m_btnInputList->setFixedSize(10, 22);
    m_btnInputList->setFocusPolicy(Qt::NoFocus);
    QIcon arrow;
    arrow.addFile(QStringLiteral(":/icons/K90_image/icon/Icon_Arrow_down_pressed.png"), QSize(16, 16), QIcon::Normal,
                  QIcon::Off);
    arrow.addFile(QStringLiteral(":/icons/K90_image/icon/Icon_Arrow_down.png"), QSize(16, 16), QIcon::Normal,
                  QIcon::On);
    m_btnInputList->setIcon(arrow);
    m_checkInput = new QCheckBox(m_wiInputTitle);
    m_checkInput->setObjectName(QStringLiteral("m_checkInput"));
    m_checkInput->setFixedSize(18, 18);
    m_checkInput->setFocusPolicy(Qt::StrongFocus);
    m_checkInput->setChecked(true);
    m_labelInput = new QLabel(tr("Input Settings"), m_wiInputTitle);
    m_labelInput->setObjectName(QStringLiteral("m_labelInput"));
    m_btnMeta = new QPushButton(tr("Meta"), m_wiInputTitle);
    m_btnMeta->setObjectName(QStringLiteral("m_btnMeta"));
    m_btnMeta->setFixedSize(48, 20);
    m_btnResetInput = new CustomButton(m_wiInputTitle);
    m_btnResetInput->setObjectName(QStringLiteral("m_btnResetInput"));
    m_btnResetInput->setText(tr("Reset"));
    m_btnResetInput->setFixedSize(48, 20);
    m_btnResetInput->setFocusPolicy(Qt::StrongFocus);
    row->addWidget(m_btnInputList);
    row->addWidget(m_checkInput);
    row->addWidget(m_labelInput);
    row->addStretch(1);
    row->addWidget(m_btnMeta);
    row->addWidget(m_btnResetInput);
  }
  top->addWidget(m_wiInputTitle);

  m_wiInput = new QWidget(this);
  m_wiInput->setObjectName(QStringLiteral("m_wiInput"));
  m_wiInput->setFixedHeight(144);
  {
    auto* body = new QVBoxLayout(m_wiInput);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    m_wiExposure = new ExposureWidget(m_wiInput);
    m_wiExposure->setObjectName(QStringLiteral("m_wiExposure"));
    m_wiExposure->setFixedHeight(96);
    m_wiLookSel = comboRow(m_wiInput, "m_wiLookSel", tr("Look Select"), &m_labelLookSel, &m_comboLookSel);
    m_comboLookSel->addItems({QStringLiteral("Look Profile"), QStringLiteral("ACES")});
    m_wiProfile = comboRow(m_wiInput, "m_wiProfile", tr("Profile"), &m_labelProf, &m_comboProfile);
    body->addWidget(m_wiExposure);
    body->addWidget(m_wiLookSel);
    body->addWidget(m_wiProfile);
  }
  top->addWidget(m_wiInput);
  auto* foot = new QWidget(this);
  foot->setFixedHeight(10);
  top->addWidget(foot);
  adjustComboPopupHeight(m_comboLookSel);
  adjustComboPopupHeight(m_comboProfile);

  m_meta = LookParam{};
  m_meta.inputCheck = true;
  m_meta.lookText.clear();
  m_meta.isoBase = 800;
  m_meta.metaExposure = 800;
  m_meta.exposure = 800;
  m_meta.lookSelect = QStringLiteral("Look Profile");
  m_meta.lookProfile.clear();
  {
    const int i = findExactText(m_comboLookSel, m_meta.lookSelect);
    m_comboLookSel->setCurrentIndex(i >= 0 ? i : 0);
  }

  // Connected only after the combos are filled and the first look is chosen, so building the
  // widget sends no change signal. The check box is bound to clicked, which setChecked does not
  // emit.
  connect(m_btnMeta, &QPushButton::clicked, this, &LookControlInput::onBtnMeta);
  connect(m_btnResetInput, &QPushButton::clicked, this, &LookControlInput::slotBtnResetInput);
  connect(m_checkInput, &QCheckBox::clicked, this, &LookControlInput::slotCheckInput);
  connect(m_comboLookSel, &QComboBox::currentIndexChanged, this, &LookControlInput::slotComboxChange);
  connect(m_wiExposure, &ExposureWidget::sigDataChanged, this, &LookControlInput::slotInputDataChange);
  connect(m_comboProfile, &QComboBox::currentIndexChanged, this, &LookControlInput::slotProfileComboChange);
}

LookControlInput::~LookControlInput() = default;

// Other members of out, lookText among them, keep what the caller put there. A null pointer is
// ignored.
void LookControlInput::getParam(LookParam* out) const {
  if (out == nullptr) return;
  out->inputCheck = m_checkInput->isChecked();
  out->exposure = m_wiExposure->exposure();
  out->isoBase = m_wiExposure->isoSensitivity();
  out->lookSelect = m_comboLookSel->currentText();
  out->lookProfile = m_comboProfile->currentText();
}

// With m_notify lowered, the slots that the widgets trigger only raise m_pending, and one signal
// follows if any of them did. That signal goes out even if the caller had the gate closed. Both
// flags then get their earlier values back, so a change that was pending before the load stays
// pending.
void LookControlInput::setParam(const LookParam& in) {
  const bool notify = m_notify;
  const bool pending = m_pending;
  m_notify = false;
  m_pending = false;
  // Enabled by hand here, because setChecked does not lead to slotCheckInput.
  m_wiExposure->setEnabled(in.inputCheck);
  m_checkInput->setChecked(in.inputCheck);
  m_btnResetInput->setEnabled(in.inputCheck);
  m_wiExposure->setExposureIndex(in.lookText, in.exposure);
  // A name missing from the combo gives -1, which clears the selection. The move to -1 also
  // disables the profile combo through slotComboxChange.
  m_comboLookSel->setCurrentIndex(findExactText(m_comboLookSel, in.lookSelect));
  m_comboProfile->setCurrentIndex(findExactText(m_comboProfile, in.lookProfile));
  m_notify = true;
  if (m_pending) emit sigNotifyDataChange();
  m_notify = notify;
  m_pending = pending;
}

int LookControlInput::currentLookIndex() const { return m_comboLookSel->currentIndex(); }

void LookControlInput::reportChange() {
  m_pending = true;
  if (m_notify) emit sigNotifyDataChange();
}

void LookControlInput::flush() {
  m_notify = true;
  if (m_pending) {
    emit sigNotifyDataChange();
    m_pending = false;
  }
}

// When the combo's own signal calls this, the index already matches and the first line does
// nothing; a direct call moves the combo. Only index 0, "Look Profile", leaves the profile combo
// usable, so "ACES" at index 1 disables it. sigCombolLookSelecdChanged is not held back by
// m_notify.
void LookControlInput::slotComboxChange(int i) {
  m_comboLookSel->setCurrentIndex(i);
  m_comboProfile->setEnabled(i == 0);
  emit sigCombolLookSelecdChanged(i);
  reportChange();
}

void LookControlInput::slotProfileComboChange(int) { reportChange(); }

void LookControlInput::slotInputDataChange() { reportChange(); }

void LookControlInput::slotCheckInput(bool bCheck) {
  m_wiExposure->setEnabled(bCheck);
  m_btnResetInput->setEnabled(bCheck);
  m_checkInput->setChecked(bCheck);
  if (m_notify) emit sigNotifyDataChange();
}

// Closing the gate first makes the combo's slot only mark the change, and flush then opens the
// gate and sends it. If the stored look is not in the combo, the first item is taken.
void LookControlInput::onBtnMeta() {
  m_notify = false;
  const int i = findExactText(m_comboLookSel, m_meta.lookSelect);
  m_comboLookSel->setCurrentIndex(i >= 0 ? i : 0);
  flush();
}

void LookControlInput::slotBtnResetInput() { flush(); }
