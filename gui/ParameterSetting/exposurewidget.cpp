/*
 * Builds the exposure rows and keeps a set of stored values in step with them. setValues stores
 * the clip's values and refresh writes them to the controls; in the other direction
 * onSliderISOChange stores the exposure of a moved slider and emits sigDataChanged. Slider
 * positions are indices into kIsoTable, and the text beside the slider is the distance from the
 * clip ISO's index to the slider's index, in third stops. Entries of the colour combo come and go
 * at run time, so the code finds them by text, not by number.
 */
#include "ParameterSetting/exposurewidget.h"

#include "CommonUi/customcontrols.h"
#include "CommonUi/mainparts.h"
#include "CommonUi/screenhelpers.h"
#include "Engine/cclipdatanotifier.h"
#include "ParameterSetting/cparametersetting.h"
#include "CommonUi/isotable.h"
#include "CommonUi/valuecontrols.h"
#include "quillmarsettings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStringList>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace {

// Compared with the source colour, with entry 0 of the colour combo and with the current choice,
// so the spelling has to be the same in all of them.
const QString kRaw = QStringLiteral("RAW/V-QRL");
// The width of the row captions' column, for the longest caption as most
// fonts draw it.
constexpr int kExposureCaptionWidth = 117;

// Returns -1 when no entry has exactly this text; "Rec2020" does not match "Rec2020/PQ".
int findExact(const QComboBox* combo, const QString& text) {
  return combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
}

QLineEdit* makeEdit(QWidget* parent, const char* name, Qt::Alignment alignment) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setReadOnly(true);
  edit->setFixedSize(70, 20);
  // A read-only edit would still take the focus by click or Tab; these fields are for display.
  edit->setFocusPolicy(Qt::NoFocus);
  edit->setAlignment(alignment | Qt::AlignVCenter);
  return edit;
}

}  // namespace

ExposureWidget::ExposureWidget(QWidget* parent) : QWidget(parent) {
  // Six rows of 24 px each, without spacing or margins: 6 * 24 = 144. Another row needs a larger
  // height here.
  setFixedHeight(144);
  setWindowTitle(QStringLiteral("ExposureWidget"));
  auto* outer = new QVBoxLayout(this);
  outer->setSpacing(0);
  outer->setContentsMargins(0, 0, 0, 0);
  m_wiInputControl = new CInputControl(this);
  m_wiInputControl->setObjectName(QStringLiteral("m_wiInputControl"));
  outer->addWidget(m_wiInputControl);
  auto* rows = new QVBoxLayout(m_wiInputControl);
  rows->setSpacing(0);
  rows->setContentsMargins(0, 0, 0, 0);
  auto newRow = [&]() {
    auto* row = new QWidget(m_wiInputControl);
    row->setFixedHeight(24);
    auto* layout = new QHBoxLayout(row);
    layout->setSpacing(6);
    layout->setContentsMargins(0, 0, 0, 0);
    rows->addWidget(row);
    return std::make_pair(row, layout);
  };
  auto label = [this](QWidget* parent, const char* name, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFixedWidth(kExposureCaptionWidth);
    // Collected so that showEvent can give all captions one common width.
    m_captions.push_back(l);
    return l;
  };

  auto [rowColour, layColour] = newRow();
  m_labelColorSpaceSrc = label(rowColour, "m_labelColorSpaceSrc", tr("Material Color Space"));
  m_comboColorSpace = new CustomComboBox(rowColour);
  m_comboColorSpace->setObjectName(QStringLiteral("m_comboColorSpace"));
  layColour->addWidget(m_labelColorSpaceSrc);
  layColour->addWidget(m_comboColorSpace);

  auto [rowRange, layRange] = newRow();
  m_labelDataRange = label(rowRange, "m_labelDataRange", tr("Data Range"));
  // The two buttons share the parent rowRange, which makes them exclusive in Qt: checking one
  // unchecks the other.
  m_radioFull = new QRadioButton(rowRange);
  m_radioFull->setObjectName(QStringLiteral("m_radioFull"));
  m_radioFull->setChecked(true);
  m_radioLegal = new QRadioButton(rowRange);
  m_radioLegal->setObjectName(QStringLiteral("m_radioLegal"));
  layRange->addWidget(m_labelDataRange);
  layRange->addWidget(m_radioFull);
  layRange->addWidget(new QLabel(tr("Full"), rowRange));
  layRange->addWidget(m_radioLegal);
  layRange->addWidget(new QLabel(tr("Legal"), rowRange));
  layRange->addStretch();

  auto [rowOotf, layOotf] = newRow();
  m_labelInvOOTF = label(rowOotf, "m_labelInvOOTF", tr("Inverse OOTF"));
  m_comboInvOOTF = new CustomComboBox(rowOotf);
  m_comboInvOOTF->setObjectName(QStringLiteral("m_comboInvOOTF"));
  m_comboInvOOTF->addItems({QStringLiteral("Bypass"), QStringLiteral("Q-Log3(Live)"), QStringLiteral("PQ"),
                            QStringLiteral("HLG"), QStringLiteral("Rec709"), QStringLiteral("Rec2020")});
  layOotf->addWidget(m_labelInvOOTF);
  layOotf->addWidget(m_comboInvOOTF);

  auto [rowIso, layIso] = newRow();
  m_labelISOShow = label(rowIso, "m_labelISOShow", tr("ISO Sensitivity"));
  m_editISOShow = makeEdit(rowIso, "m_editISOShow", Qt::AlignRight);
  layIso->addWidget(m_labelISOShow);
  layIso->addStretch();
  layIso->addWidget(m_editISOShow);

  auto [rowExp, layExp] = newRow();
  m_labelISO = label(rowExp, "m_labelISO", tr("Exposure"));
  m_sliderExposure = new CSettingSlider(rowExp);
  m_sliderExposure->setObjectName(QStringLiteral("m_sliderExposure"));
  m_sliderExposure->setOrientation(Qt::Horizontal);
  m_sliderExposure->setFocusPolicy(Qt::StrongFocus);
  m_editISOSlider = makeEdit(rowExp, "m_editISOSlider", Qt::AlignLeft);
  m_editISOSlider->setText(QStringLiteral("0"));
  layExp->addWidget(m_labelISO);
  layExp->addWidget(m_sliderExposure);
  layExp->addWidget(m_editISOSlider);

  auto [rowEi, layEi] = newRow();
  m_labelExposure = label(rowEi, "m_labelExposure", tr("Exposure Index"));
  m_editExposure = makeEdit(rowEi, "m_editExposure", Qt::AlignRight);
  layEi->addWidget(m_labelExposure);
  layEi->addStretch();
  layEi->addWidget(m_editExposure);

  m_comboColorSpace->addItems({kRaw, QStringLiteral("Q-Gamut/Q-Log2"), QStringLiteral("Q-Gamut3/Q-Log3"),
                               QStringLiteral("Q-Gamut3.Cine/Q-Log3"), QStringLiteral("Rec709"),
                               QStringLiteral("Rec2020"), QStringLiteral("ACES"), QStringLiteral("Rec2020/Q-Log3"),
                               QStringLiteral("Rec2020/Q-Log3(Live)"), QStringLiteral("Rec2020/PQ"),
                               QStringLiteral("Rec2020/HLG"), QStringLiteral("Rec709(toHDR)"),
                               QStringLiteral("Rec2020(toHDR)")});

  m_sliderExposure->setTickInterval(1);
  m_wiInputControl->setControls(m_sliderExposure, m_editISOShow, m_editExposure);
  // One slider step is one entry of kIsoTable, so the last position is the table's size minus one.
  m_sliderExposure->setRange(0, static_cast<int>(kIsoTable.size()) - 1);
  m_sliderExposure->installEventFilter(this);
  // Connected after the combo is filled and the range is set, so that the first entry becoming
  // current does not run a slot during construction.
  connect(m_sliderExposure, SIGNAL(valueChanged(int)), this, SLOT(onSliderISOChange(int)));
  connect(m_comboColorSpace, SIGNAL(currentIndexChanged(int)), this, SLOT(onMaterialColorChange(int)));
  // Uses clicked, which setChecked does not emit, so refresh can set the buttons without sending
  // sigDataRangeChanged.
  connect(m_radioFull, SIGNAL(clicked(bool)), this, SLOT(onDataRangeChange(bool)));
  connect(m_radioLegal, SIGNAL(clicked(bool)), this, SLOT(onDataRangeChange(bool)));

  // Unless the setting is on, these four entries are taken out again and 9 of the 13 remain.
  if (!QuillmarSettings::boolValue(QStringLiteral("/Debug/ImportColorSpace"), false)) {
    const QSignalBlocker block(m_comboColorSpace);
    for (const char* hdr : {"Rec2020/PQ", "Rec2020/HLG", "Rec709(toHDR)", "Rec2020(toHDR)"}) {
      const int i = findExact(m_comboColorSpace, QString::fromLatin1(hdr));
      if (i >= 0) m_comboColorSpace->removeItem(i);
    }
  }
  {
    const QSignalBlocker block(m_comboColorSpace);
    const int aces = findExact(m_comboColorSpace, QStringLiteral("ACES"));
    // The separator takes an index of its own: with ACES at 6 it sits at 7, and the entries after
    // it move up by one.
    if (aces >= 0) m_comboColorSpace->insertSeparator(aces + 1);
  }
  adjustComboPopupHeight(m_comboColorSpace);
}

ExposureWidget::~ExposureWidget() = default;

void ExposureWidget::setValues(const QString& source, const QString& selection, const QString& material, int iso,
                               int recordedEI, int exposure, bool fullRange, const QString& invOotf, bool notify) {
  m_source = source;
  m_selection = selection;
  m_material = material;
  m_iso = iso;
  m_recordedEI = recordedEI;
  m_exposure = exposure;
  m_fullRange = fullRange;
  m_invOotf = invOotf;
  // All values are stored before this call because refresh reads them together. It is told not to
  // notify, so that the signal asked for by notify is sent once, after the controls are filled.
  refresh(false);
  if (notify) emit sigDataChanged();
}

void ExposureWidget::refresh(bool notify) {
  const int last = static_cast<int>(kIsoTable.size()) - 1;
  // An index past the last entry means the ISO is above the table. If that holds for either clip
  // value, all three are overwritten with 800, which puts the slider on the clip ISO's own entry
  // and the offset at "0".
  if (isoIndexAtLeast(m_iso) > last || isoIndexAtLeast(m_recordedEI) > last) {
    m_iso = 800;
    m_recordedEI = 800;
    m_exposure = 800;
  }
  // An exposure that alone is above the table does not cause that reset; it takes the last slider
  // position.
  const int j = std::min(isoIndexAtLeast(m_exposure), last);

  // Without a main window the list keeps its entries and the hooks are not called; the controls
  // below are still filled.
  if (commonui::mainWindow() != nullptr) {
    QString fileName;
    if (CParameterSetting* panel = commonui::MainPart<CParameterSetting>::get(); panel != nullptr && panel->currentClip() != nullptr)
      fileName = panel->currentClip()->fileName();
    {
      // The RAW entry is kept at index 0 while there is no clip or the source is RAW, and removed
      // otherwise. Adding or removing it shifts the current index, and the blocker keeps that
      // shift from running onMaterialColorChange.
      const QSignalBlocker block(m_comboColorSpace);
      if (fileName.isEmpty() || m_source == kRaw) {
        if (m_comboColorSpace->count() == 0 || m_comboColorSpace->itemText(0) != kRaw)
          m_comboColorSpace->insertItem(0, kRaw);
      } else if (m_comboColorSpace->count() > 0 && m_comboColorSpace->itemText(0) == kRaw) {
        m_comboColorSpace->removeItem(0);
      }
      const int proxy = findExact(m_comboColorSpace, QStringLiteral("ACESproxy"));
      if (proxy >= 0) m_comboColorSpace->removeItem(proxy);
    }
    const bool videoMaterial = m_material == QStringLiteral("Rec709") || m_material == QStringLiteral("Rec2020");
    const bool videoSource = m_source == QStringLiteral("Rec709") || m_source == QStringLiteral("Rec2020");
    // Rec709 as both source and material with a clip open gives (false, true, true), and the same
    // without a clip (false, true, false); a RAW source with a Q-Log3 material gives (true, false,
    // true). The combo and the slider do not show the new values yet, so a hook should read the
    // stored ones.
    if (m_hooks.sectionEnables)
      m_hooks.sectionEnables(!videoMaterial, fileName.isEmpty() || videoSource, !videoMaterial || !fileName.isEmpty());
    if (m_hooks.bakeListChanged) m_hooks.bakeListChanged();
  }

  // A material that is not in the list gives -1, which leaves the combo without a selection. The
  // signal below is sent on every refresh, whatever notify says.
  m_comboColorSpace->setCurrentIndex(findExact(m_comboColorSpace, m_material));
  emit sigColorSpaceChanged(m_comboColorSpace->currentText());
  if (m_fullRange) {
    m_radioFull->setChecked(true);
  } else {
    m_radioLegal->setChecked(true);
  }
  if (const int i = findExact(m_comboInvOOTF, m_invOotf); i >= 0) m_comboInvOOTF->setCurrentIndex(i);
  m_editISOShow->setText(QString::number(m_iso));
  m_editExposure->setText(QString::number(m_recordedEI));
  const int k = isoIndexAtLeast(m_iso);
  m_sliderExposure->setValue(j);
  m_sliderExposure->setDefaultValue(j);
  // Set here as well because the slot does not run when the slider already stands at j, although
  // the clip's ISO may have changed. The index has to stay within 0 to 52; a slider two entries
  // above the ISO gives 2 + 26 = 28, "+2/3".
  m_editISOSlider->setText(exposureStepTexts().at(j - k + 26));
  if (notify) emit sigDataChanged();
  // The list may have gained or lost the RAW entry above.
  adjustComboPopupHeight(m_comboColorSpace);
}

void ExposureWidget::setExposureIndex(const QString& selection, int value) {
  // Works through the slider: a new position runs onSliderISOChange, which stores the exposure and
  // emits sigDataChanged. A value above the table takes the last position.
  m_sliderExposure->setValue(std::min(isoIndexAtLeast(value), static_cast<int>(kIsoTable.size()) - 1));
  m_selection = selection;
}

// Reads the slider's position, not m_exposure, so the result is a table value.
int ExposureWidget::exposure() const {
  const int p = std::clamp(m_sliderExposure->value(), 0, static_cast<int>(kIsoTable.size()) - 1);
  return kIsoTable[static_cast<std::size_t>(p)];
}

void ExposureWidget::onSliderISOChange(int nValue) {
  const int p = std::clamp(nValue, 0, static_cast<int>(kIsoTable.size()) - 1);
  const int value = kIsoTable[static_cast<std::size_t>(p)];
  // When refresh moves the slider to an m_exposure that is itself a table value, the two are equal
  // here and no sigDataChanged is sent.
  if (value == m_exposure) return;
  const int k = isoIndexAtLeast(m_iso);
  m_exposure = value;
  // Three entries below the clip's ISO gives -3 + 26 = 23, the text "-1".
  m_editISOSlider->setText(exposureStepTexts().at(p - k + 26));
  emit sigDataChanged();
}

// Offers the inverse OOTF entries that go with the chosen material. The index argument is ignored
// because the RAW entry and the separator shift the numbers.
void ExposureWidget::onMaterialColorChange(int) {
  const QString current = m_comboColorSpace->currentText();
  QStringList entries;
  if (current == QStringLiteral("Rec2020/Q-Log3")) {
    entries = {QStringLiteral("Bypass"), QStringLiteral("Q-Log3(Live)")};
  } else if (current == QStringLiteral("Rec2020/PQ")) {
    entries = {QStringLiteral("Q-Log3(Live)"), QStringLiteral("PQ")};
  } else if (current == QStringLiteral("Rec2020/HLG")) {
    entries = {QStringLiteral("Q-Log3(Live)"), QStringLiteral("HLG")};
  } else if (current == QStringLiteral("Rec709(toHDR)")) {
    entries = {QStringLiteral("Q-Log3(Live)"), QStringLiteral("Rec709")};
  } else if (current == QStringLiteral("Rec2020(toHDR)")) {
    entries = {QStringLiteral("Q-Log3(Live)"), QStringLiteral("Rec2020")};
  } else {
    entries = {QStringLiteral("Bypass")};
  }
  {
    // Keeps the moment without entries, between clear and addItems, from reaching listeners of the
    // combo.
    const QSignalBlocker block(m_comboInvOOTF);
    m_comboInvOOTF->clear();
    m_comboInvOOTF->addItems(entries);
  }
  // The first entry added to an empty combo becomes current, so choosing "Rec2020/PQ" stores
  // "Q-Log3(Live)".
  m_invOotf = m_comboInvOOTF->currentText();
}

// The argument is the state of the clicked button, which is true for a click on Legal too, so the
// answer is read from the Full button.
void ExposureWidget::onDataRangeChange(bool) { emit sigDataRangeChanged(m_radioFull->isChecked()); }

void ExposureWidget::setControlsEnabled(bool values, bool colour) {
  m_comboColorSpace->setEnabled(colour);
  const QString current = m_comboColorSpace->currentText();
  // Leaves the choice to Rec709, Rec2020 and the PQ, HLG and toHDR entries. It depends on the
  // combo's current text, so this method has to run again after the material changes.
  const bool rangeChoice = colour && current != kRaw && !current.contains(QStringLiteral("Q-Log")) &&
                           current != QStringLiteral("ACES");
  m_radioFull->setEnabled(rangeChoice);
  m_radioLegal->setEnabled(rangeChoice);
  static const QStringList ootfMaterials = {QStringLiteral("Rec2020/Q-Log3"), QStringLiteral("Rec2020/Q-Log3(Live)"),
                                            QStringLiteral("Rec2020/PQ"),     QStringLiteral("Rec2020/HLG"),
                                            QStringLiteral("Rec709(toHDR)"),  QStringLiteral("Rec2020(toHDR)")};
  // Follows the material alone, not the two flags.
  m_comboInvOOTF->setEnabled(ootfMaterials.contains(current));
  for (QWidget* w : {static_cast<QWidget*>(m_editExposure), static_cast<QWidget*>(m_editISOShow),
                     static_cast<QWidget*>(m_editISOSlider), static_cast<QWidget*>(m_sliderExposure)})
    w->setEnabled(values);
}

// An ignored wheel event goes on to the parent widget, so an enclosing scroll area can scroll.
void ExposureWidget::wheelEvent(QWheelEvent* event) { event->ignore(); }

void ExposureWidget::showEvent(QShowEvent* event) {
  // The captions' font is known once the style has polished them.
  int width = kExposureCaptionWidth;
  // Measures all captions first, since the common width is known only after the last one. It
  // starts at 117, so short captions never narrow the column.
  for (QLabel* caption : m_captions) {
    caption->ensurePolished();
    width = std::max(width, caption->fontMetrics().horizontalAdvance(caption->text()) + 2 * caption->margin());
  }
  for (QLabel* caption : m_captions) caption->setFixedWidth(width);
  QWidget::showEvent(event);
}

bool ExposureWidget::eventFilter(QObject* watched, QEvent* event) {
  // The slider would take the wheel as a change of exposure. Returning true keeps the event from
  // it, and since wheelEvent ignores the event, Qt still offers it to the parents.
  if (watched == m_sliderExposure && event->type() == QEvent::Wheel) {
    wheelEvent(static_cast<QWheelEvent*>(event));
    return true;
  }
  return QWidget::eventFilter(watched, event);
}
