/*
 * Collects the options of an export in one SaveAsData record and tells its owner which file
 * patterns fit them. The constructor builds the form and trims its lists by the gamma export mode,
 * the settings and the mask of hidden inputs. From then on the list slots write each choice to
 * m_data as it changes, while the check boxes are read when getData is called. setType switches
 * the visible group and emits sigUpdateShowView; setData restores a record and ends in setType.
 * Formats and input colour spaces are identified by their position in the full list, kept as item
 * data, since rows may be removed.
 */
#include "ParameterSetting/saveastypewidget.h"

#include "CommonUi/customcontrols.h"
#include "ParameterSetting/igradingpanel.h"
#include "quillmarsettings.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <array>

namespace {

// Asks the grading panel on each call instead of keeping the value; with no panel the mode is 0,
// the same as an ordinary export.
int currentGammaExportMode() {
  const IGradingPanel* panel = gradingPanel();
  return panel != nullptr ? panel->gammaExportMode() : 0;
}

// The whole text must match, so a search for "Resolve_CMS" does not hit "Resolve_CMS(SCENE)".
int findExactText(const QComboBox* combo, const QString& text) {
  return combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
}

// Turns a full-list position back into the row that carries it now. If Lustre is the only optional
// format left in, the rows are Resolve and Lustre, and looking for 4 returns row 1. A removed
// entry gives -1.
int findData(const QComboBox* combo, int data) {
  for (int i = 0; i < combo->count(); ++i) {
    if (combo->itemData(i, Qt::UserRole).toInt() == data) return i;
  }
  return -1;
}

void removeExact(QComboBox* combo, const QString& text) {
  const int i = findExactText(combo, text);
  if (i >= 0) combo->removeItem(i);
}

// Qt selects the first item added to an empty list, so each list starts on row 0; the parent owns
// it.
QComboBox* makeList(QWidget* parent, const QStringList& items) {
  auto* combo = new CustomComboBox(parent);
  combo->addItems(items);
  return combo;
}

}  // namespace

SaveAsTypeWidget::SaveAsTypeWidget(int hiddenInputs, QWidget* parent) : QWidget(parent) {
  buildForm();

  const int mode = currentGammaExportMode();
  if (mode == 1) {
    m_cmbMod->clear();
    m_cmbMod->addItems({QStringLiteral("K90"), QStringLiteral("TOLBRA"), QStringLiteral("TOLBRA 2"),
                        QStringLiteral("GVX Series"), QStringLiteral("Wex Gamma")});
  } else if (mode == 2) {
    m_cmbMod->clear();
    m_cmbMod->addItem(QStringLiteral("GVX Series"));
    // Called by hand because the signals are connected further down; for "GVX Series" it empties
    // and disables the media list.
    slotCamLutModeChange(0);
  }

  // The visible group has to agree with fileType 0, the value the fresh record starts with.
  m_groupboxCamLut->hide();
  m_groupboxXML->hide();
  m_groupboxPostLut->show();
  m_data = SaveAsData{};

  connect(m_btnSaveAs, &QPushButton::clicked, this, &SaveAsTypeWidget::slotSaveAs);
  connect(m_btnCancel, &QPushButton::clicked, this, &SaveAsTypeWidget::slotCancel);
  connect(m_cmbMod, &QComboBox::currentIndexChanged, this, &SaveAsTypeWidget::slotCamLutModeChange);
  connect(m_cmbType, &QComboBox::currentIndexChanged, this, &SaveAsTypeWidget::slotCamLutTypeChange);
  connect(m_cmbMedia, &QComboBox::currentIndexChanged, this, &SaveAsTypeWidget::slotCamLutMediaChange);
  connect(m_cmbFormat, &QComboBox::currentIndexChanged, this, &SaveAsTypeWidget::slotPost3DFormatChange);
  connect(m_cmbInputColorSpace, &QComboBox::currentIndexChanged, this, &SaveAsTypeWidget::slotPost3DInputChange);

  // Rows are numbered while the list is still complete. Done after the removals below, the numbers
  // would shift and formatPattern and stored records would mean other formats.
  for (int i = 0; i < m_cmbFormat->count(); ++i) m_cmbFormat->setItemData(i, i, Qt::UserRole);

  // These settings default to false, so without them "Resolve" is the only format left.
  const bool baselight = QuillmarSettings::boolValue(QStringLiteral("/Export3DLUT/Baselight"), false);
  const bool lustre = QuillmarSettings::boolValue(QStringLiteral("/Export3DLUT/Lustre"), false);
  const bool pablo = QuillmarSettings::boolValue(QStringLiteral("/Export3DLUT/Pablo"), false);
  m_k70UserGamma = QuillmarSettings::boolValue(QStringLiteral("/ExportCameraLUT/K70UserGamma"), false);
  const bool resolveCms = QuillmarSettings::boolValue(QStringLiteral("/Export3DLUT/ResolveCMS"), false);
  if (!baselight) removeExact(m_cmbFormat, QStringLiteral("Baselight"));
  if (!lustre) removeExact(m_cmbFormat, QStringLiteral("Lustre"));
  if (!pablo) removeExact(m_cmbFormat, QStringLiteral("Pablo"));
  if (!resolveCms) {
    removeExact(m_cmbFormat, QStringLiteral("Resolve_CMS"));
    removeExact(m_cmbFormat, QStringLiteral("Resolve_CMS(SCENE)"));
  }

  for (int i = 0; i < m_cmbInputColorSpace->count(); ++i) m_cmbInputColorSpace->setItemData(i, i, Qt::UserRole);
  // Bit n of hiddenInputs hides position n. Going from the last row down keeps the rows still to
  // be tested in place: a mask of 5 removes row 2, then row 0, and the rest still carry 1, 3, 4
  // and 5.
  for (int n = m_cmbInputColorSpace->count() - 1; n >= 0; --n) {
    if ((static_cast<unsigned>(hiddenInputs) >> n) & 1U) m_cmbInputColorSpace->removeItem(n);
  }

  for (QComboBox* combo : {m_cmbMod, m_cmbType, m_cmbMedia, m_cmbFormat, m_cmbInputColorSpace}) {
    adjustComboPopupHeight(combo);
  }
  // The type list stays out of sight, as slotCamLutTypeChange takes the type from the gamma export
  // mode and not from this list.
  m_cmbType->hide();
  m_labelType->hide();
  if (mode == 1 || mode == 2) m_groupboxCamLut->setTitle(QString());
}

SaveAsTypeWidget::~SaveAsTypeWidget() = default;

// Makes the widgets and layouts only; nothing is connected here, so filling the lists runs no
// slot. The parents own the parts, which lets the destructor stay empty.
void SaveAsTypeWidget::buildForm() {
  setWindowTitle(QStringLiteral("SaveAsTypeWidget"));
  auto* top = new QVBoxLayout(this);
  top->setContentsMargins(0, 0, 0, 0);

  m_groupboxCamLut = new QGroupBox(tr("Camera LUT"), this);
  m_groupboxCamLut->setObjectName(QStringLiteral("m_groupboxCamLut"));
  {
    auto* grid = new QGridLayout(m_groupboxCamLut);
    m_labelMode = new QLabel(tr("Model:"), m_groupboxCamLut);
    m_cmbMod = makeList(m_groupboxCamLut, {QStringLiteral("K90"), QStringLiteral("K70/K50")});
    m_labelType = new QLabel(tr("Type:"), m_groupboxCamLut);
    m_cmbType = makeList(m_groupboxCamLut, {QStringLiteral("LUT"), QStringLiteral("Gamma")});
    label = new QLabel(tr("Media:"), m_groupboxCamLut);
    m_cmbMedia = makeList(m_groupboxCamLut, {QStringLiteral("VK"), QStringLiteral("SD")});
    grid->addWidget(m_labelMode, 0, 0);
    grid->addWidget(m_cmbMod, 0, 1);
    grid->addWidget(m_labelType, 1, 0);
    grid->addWidget(m_cmbType, 1, 1);
    grid->addWidget(label, 2, 0);
    grid->addWidget(m_cmbMedia, 2, 1);
  }
  top->addWidget(m_groupboxCamLut);

  m_groupboxXML = new QGroupBox(tr("XML"), this);
  m_groupboxXML->setObjectName(QStringLiteral("m_groupboxXML"));
  {
    auto* row = new QHBoxLayout(m_groupboxXML);
    m_checkboxXML = new QCheckBox(tr("XML"), m_groupboxXML);
    m_checkboxASC_2 = new QCheckBox(tr("ASC-CDL"), m_groupboxXML);
    m_checkboxLUT = new QCheckBox(tr("1D-LUT"), m_groupboxXML);
    row->addWidget(m_checkboxXML);
    row->addWidget(m_checkboxASC_2);
    row->addWidget(m_checkboxLUT);
  }
  top->addWidget(m_groupboxXML);

  m_groupboxPostLut = new QGroupBox(tr("3D-LUT"), this);
  m_groupboxPostLut->setObjectName(QStringLiteral("m_groupboxPostLut"));
  {
    auto* grid = new QGridLayout(m_groupboxPostLut);
    m_checkboxInput = new QCheckBox(tr("EI, Linear Gain"), m_groupboxPostLut);
    m_checkboxASC = new QCheckBox(tr("ASC-CDL"), m_groupboxPostLut);
    m_checkboxViewSetting = new QCheckBox(tr("Viewer Settings"), m_groupboxPostLut);
    for (QCheckBox* box : {m_checkboxInput, m_checkboxASC, m_checkboxViewSetting}) box->setChecked(true);
    m_labelFormat = new QLabel(tr("Format"), m_groupboxPostLut);
    // The order is part of the stored data: the position becomes SaveAsData::format and selects
    // the case in formatPattern, so 4 must stay Lustre and 5 Pablo. Add new formats at the end.
    m_cmbFormat = makeList(m_groupboxPostLut,
                           {QStringLiteral("Resolve"), QStringLiteral("Resolve_CMS"),
                            QStringLiteral("Resolve_CMS(SCENE)"), QStringLiteral("Baselight"),
                            QStringLiteral("Lustre"), QStringLiteral("Pablo")});
    m_labelInputColorSpace = new QLabel(tr("Input Color Space"), m_groupboxPostLut);
    // Positions here are both the values of SaveAsData::input and the bit numbers of hiddenInputs.
    m_cmbInputColorSpace = makeList(
        m_groupboxPostLut, {QStringLiteral("Q-Gamut/Q-Log2"), QStringLiteral("Q-Gamut3/Q-Log3"),
                            QStringLiteral("Q-Gamut3.Cine/Q-Log3"), QStringLiteral("Rec2020/Q-Log3"),
                            QStringLiteral("ACESproxy"), QStringLiteral("ACEScct")});
    grid->addWidget(m_checkboxInput, 0, 0);
    grid->addWidget(m_checkboxASC, 0, 1);
    grid->addWidget(m_checkboxViewSetting, 0, 2);
    grid->addWidget(m_labelFormat, 1, 0);
    grid->addWidget(m_cmbFormat, 1, 1, 1, 2);
    grid->addWidget(m_labelInputColorSpace, 2, 0);
    grid->addWidget(m_cmbInputColorSpace, 2, 1, 1, 2);
  }
  top->addWidget(m_groupboxPostLut);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  m_btnSaveAs = new CustomButton(this);
  m_btnSaveAs->setText(tr("Save"));
  m_btnCancel = new CustomButton(this);
  m_btnCancel->setText(tr("Cancel"));
  buttons->addWidget(m_btnSaveAs);
  buttons->addWidget(m_btnCancel);
  top->addLayout(buttons);
}

QString SaveAsTypeWidget::formatPattern(int format) {
  switch (format) {
    case 4:
      return QStringLiteral("*.lut");
    case 5:
      return QStringLiteral("*.txt");
    default:
      return QStringLiteral("*.cube");
  }
}

// Stores the kind first, then shows its group and sends its patterns. A value outside 0 to 3 is
// stored as well, but leaves the visible groups and the patterns as they were.
void SaveAsTypeWidget::setType(int fileType) {
  m_data.fileType = fileType;
  switch (fileType) {
    case 0:
      m_groupboxCamLut->hide();
      m_groupboxXML->hide();
      m_groupboxPostLut->show();
      // Run directly because the list itself has not changed, yet the pattern of its current
      // format must be sent again after another kind was shown.
      slotPost3DFormatChange(m_cmbFormat->currentIndex());
      break;
    case 1:
      m_groupboxCamLut->hide();
      m_groupboxXML->hide();
      m_groupboxPostLut->hide();
      emit sigUpdateShowView({QStringLiteral("*.cdl")});
      break;
    case 2:
      m_groupboxCamLut->show();
      m_groupboxXML->hide();
      m_groupboxPostLut->hide();
      slotCamLutTypeChange(m_cmbType->currentIndex());
      break;
    case 3:
      m_groupboxCamLut->hide();
      m_groupboxXML->hide();
      m_groupboxPostLut->hide();
      emit sigUpdateShowView({QStringLiteral("*.xml")});
      break;
    default:
      break;
  }
}

// Not const: the check boxes have no slots, so their states enter m_data here, next to the list
// choices already in it.
SaveAsData SaveAsTypeWidget::getData() {
  m_data.xml = m_checkboxXML->isChecked();
  m_data.xmlAscCdl = m_checkboxASC_2->isChecked();
  m_data.xml1dLut = m_checkboxLUT->isChecked();
  m_data.linearGain = m_checkboxInput->isChecked();
  m_data.ascCdl = m_checkboxASC->isChecked();
  m_data.viewSetting = m_checkboxViewSetting->isChecked();
  return m_data;
}

// Restores a record through the lists, whose slots update m_data. The model goes first because its
// slot refills the media list and may change the type list, against which the two range checks
// below are made. The three XML boxes are not touched.
void SaveAsTypeWidget::setData(const SaveAsData& data, bool withCameraLut) {
  if (withCameraLut) {
    // Indexed by SaveAsData::model and looked up by name, since rows depend on the gamma export
    // mode: in mode 1, row 1 is "TOLBRA", which is model 2.
    static const std::array<const char*, 5> models = {"K90", "K70/K50", "TOLBRA", "TOLBRA 2", "GVX Series"};
    if (data.model >= 0 && data.model < static_cast<int>(models.size())) {
      const int i = findExactText(m_cmbMod, QString::fromLatin1(models[static_cast<std::size_t>(data.model)]));
      if (i >= 0) m_cmbMod->setCurrentIndex(i);
    }
    if (data.lutType >= 0 && data.lutType < m_cmbType->count()) m_cmbType->setCurrentIndex(data.lutType);
    if (data.media >= 0 && data.media < m_cmbMedia->count()) m_cmbMedia->setCurrentIndex(data.media);
  }
  m_checkboxInput->setChecked(data.linearGain);
  m_checkboxASC->setChecked(data.ascCdl);
  m_checkboxViewSetting->setChecked(data.viewSetting);
  // A format or input removed from this list is not found, and the current selection then stays.
  if (const int i = findData(m_cmbFormat, data.format); i >= 0) m_cmbFormat->setCurrentIndex(i);
  if (const int i = findData(m_cmbInputColorSpace, data.input); i >= 0) m_cmbInputColorSpace->setCurrentIndex(i);
  // Must come last. Selecting a format above may already have sent its pattern, such as "*.lut",
  // although the record is of another kind; setType then sends the pattern of the right kind.
  setType(data.fileType);
}

void SaveAsTypeWidget::slotSaveAs() { emit sigOK(); }

void SaveAsTypeWidget::slotCancel() { emit sigCancel(); }

// Rebuilds the media and type lists for the model now selected; the index is ignored and the text
// is read, because the same row means different models in different modes.
void SaveAsTypeWidget::slotCamLutModeChange(int /*nIndex*/) {
  // Clearing and refilling would otherwise run the media slot for each step, so the calls to
  // slotCamLutMediaChange below are made by hand.
  const QSignalBlocker block(m_cmbMedia);
  m_cmbMedia->setEnabled(true);
  m_cmbMedia->clear();
  m_cmbMedia->addItems({QStringLiteral("VK"), QStringLiteral("SD")});
  slotCamLutMediaChange(0);

  const QString text = m_cmbMod->currentText();
  // Model 0 stands for "K90" and also for a text not listed here, including that of an empty list.
  int model = 0;
  if (text == QLatin1String("K70/K50")) model = 1;
  else if (text == QLatin1String("TOLBRA")) model = 2;
  else if (text == QLatin1String("TOLBRA 2")) model = 3;
  else if (text == QLatin1String("GVX Series")) model = 4;
  else if (text == QLatin1String("Wex Gamma")) model = 5;
  // These two models offer no media choice; m_data.media keeps the 0 set by the call above.
  if (model == 4 || model == 5) {
    m_cmbMedia->clear();
    m_cmbMedia->setEnabled(false);
  }
  m_data.model = model;

  // Models 2 and 3 lose "VK" and the "Gamma" type. "K70/K50" loses "Gamma" unless m_k70UserGamma
  // is set, and without that setting "K90" gets it back if it is missing.
  if (model == 2 || model == 3) {
    m_cmbMedia->removeItem(0);
    slotCamLutMediaChange(0);
    if (m_cmbType->count() > 1) m_cmbType->removeItem(1);
  } else if (model == 1 && !m_k70UserGamma) {
    if (m_cmbType->count() > 1) m_cmbType->removeItem(1);
  } else if (model == 0 && !m_k70UserGamma) {
    if (findExactText(m_cmbType, QStringLiteral("Gamma")) < 0) m_cmbType->insertItem(1, QStringLiteral("Gamma"));
  }
  adjustComboPopupHeight(m_cmbType);
  adjustComboPopupHeight(m_cmbMedia);
}

// Gamma export modes 1 and 2 mean user gamma files, other modes a LUT; the index passed in plays
// no part.
void SaveAsTypeWidget::slotCamLutTypeChange(int /*nIndex*/) {
  const int mode = currentGammaExportMode();
  if (mode == 1 || mode == 2) {
    m_data.lutType = 1;
    emit sigUpdateShowView({QStringLiteral("*.gmd"), QStringLiteral("*.gmg")});
  } else {
    m_data.lutType = 0;
    emit sigUpdateShowView({QStringLiteral("*.ltd")});
  }
}

void SaveAsTypeWidget::slotCamLutMediaChange(int nIndex) {
  // An index of -1 means nothing is selected. Selecting row 0 brings the slot back through the
  // signal with a valid index; an empty list is left alone.
  if (nIndex == -1) {
    if (m_cmbMedia->count() > 0) m_cmbMedia->setCurrentIndex(0);
    return;
  }
  const QString text = m_cmbMedia->currentText();
  m_data.media = text == QLatin1String("SD") ? 1 : 0;
}

// A list without a selection reports -1, and the last valid input is then kept.
void SaveAsTypeWidget::slotPost3DInputChange(int nIndex) {
  if (nIndex < 0) return;
  m_data.input = m_cmbInputColorSpace->itemData(nIndex, Qt::UserRole).toInt();
}

void SaveAsTypeWidget::slotPost3DFormatChange(int nIndex) {
  if (nIndex < 0) return;
  m_data.format = m_cmbFormat->itemData(nIndex, Qt::UserRole).toInt();
  emit sigUpdateShowView({formatPattern(m_data.format)});
}
