// The export panel's stored state: export templates (ExportTemplateData)
// applied to and collected from the controls, and the window-property
// section "Export" (fold states and the output folder).
#include "TaskQueue/exportwidget.h"

#include "CommonUi/customcontrols.h"
#include "Engine/SendMail/getaddressdialog.h"
#include "Engine/Grading/cparameterCalc.h"
#include "ParameterSetting/cparametersetting.h"
#include "Engine/Grading/ctemplatedata.h"
#include "ParameterSetting/templatewidget.h"
#include "CommonUi/valuecontrols.h"
#include "WindowPropertyConfig/windowconfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>

namespace {

// Selects the exact, case-sensitive text when listed, else the first entry.
void selectTextOrFirst(QComboBox* box, const QString& text) {
  // findText gives -1 for a text that is not listed, and -1 is also what an empty box must get, as
  // it has no first entry to fall back on.
  const int found = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
  box->setCurrentIndex(found >= 0 ? found : (box->count() > 0 ? 0 : -1));
}

// An index outside the list leaves the box as it is. Passing it on to setCurrentIndex would clear
// the selection instead, so a template saved with a longer list keeps the present choice here.
void setIndexIfValid(QComboBox* box, int index) {
  if (index >= 0 && index < box->count()) box->setCurrentIndex(index);
}

}  // namespace

// Data of another type is ignored before any control is touched. The order of the steps counts:
// the format is chosen early, but codec and bit depth come last, after the format reaction has
// run, so the template's values have the final word on those two boxes.
void ExportWidget::setTemplateData(CBaseData* data) {
  const auto* d = qobject_cast<const ExportTemplateData*>(data);
  if (d == nullptr) return;
  ExportWidgetForm& f = m_form;
  // 1. Sub folder and duplication.
  if (d->createSubFolder) {
    f.m_radioCSubFolderOn->setChecked(true);
    f.m_wiDuplication->setEnabled(false);
  } else {
    f.m_radioCSubFolderOff->setChecked(true);
    // Outside the clip source viewer the duplication area keeps whatever enabled state it had;
    // turning the sub folder off does not switch it on there.
    if (isClipSourceViewer()) f.m_wiDuplication->setEnabled(true);
  }
  // 2. Format; older templates kept an MXF codec in the format field.
  QString codec = d->codec;
  const int formatFound = f.m_comboFormat->findText(d->format, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (formatFound >= 0) {
    f.m_comboFormat->setCurrentIndex(formatFound);
  } else if (d->format == QLatin1String("Vesp KAR-Lite 422") || d->format == QLatin1String("Trim")) {
    // The position is fixed, so a format inserted before index 3 would send these older templates
    // to another entry.
    f.m_comboFormat->setCurrentIndex(3);
    updateCodecList();
    // Replaces the template's own codec text, so the selection in step 11 looks for the name that
    // was found in the format field.
    codec = d->format;
    selectTextOrFirst(f.m_comboCodec, codec);
  } else {
    f.m_comboFormat->setCurrentIndex(0);
  }
  // 3. The resolution of the same code.
  const std::int32_t code = sizeCodeFromText(d->resolution);
  // Entries are compared by size code and not by text, so a differently worded entry of the same
  // size still matches. The first match wins, and without one the current resolution stays.
  for (int i = 0; i < f.m_comboResolution->count(); ++i) {
    const QString text = f.m_comboResolution->itemText(i);
    if (!text.isEmpty() && sizeCodeFromText(text) == code) {
      f.m_comboResolution->setCurrentIndex(i);
      break;
    }
  }
  // 4. Class, bake and delimiter texts.
  selectTextOrFirst(f.m_comboClass, d->codecClass);
  selectTextOrFirst(f.m_comboBake, d->bake);
  selectTextOrFirst(f.m_comboDelimiter, d->delimiter);
  // 5. Speed, scaling, desqueeze, aspect marker.
  (d->speed ? f.m_radioSpeedOn : f.m_radioSpeedOff)->setChecked(true);
  setIndexIfValid(f.m_comboScaling, d->scaling);
  setIndexIfValid(f.m_cmbUnsqueeze, d->unsqueeze);
  (d->aspectMarker ? f.m_rdoAspectMarkerOn : f.m_rdoAspectMarkerOff)->setChecked(true);
  // 6. Folder, digits, start number, duplication, ASC-CDL.
  f.m_editExportFilePath->setText(d->outputFolder);
  f.m_spinVideoNameDigit->setValue(d->digits);
  f.m_spinVideoNameStart->setValue(d->startNumber);
  setIndexIfValid(f.m_comboDuplication, d->duplication);
  (d->ascCdl ? f.m_radioASCOn : f.m_radioASCOff)->setChecked(true);
  // 7. Notification.
  if (d->notification) {
    f.m_radioNotificationOn->setChecked(true);
    f.m_btnSendEmailSetting->setEnabled(true);
    // An empty list leaves the dialog's addresses alone. SkipEmptyParts matters because
    // getTemplateData ends each address with a semicolon: "A;B;" must give two entries, not a
    // third empty one.
    if (!d->mailList.isEmpty() && m_addressDialog != nullptr)
      m_addressDialog->setMailSetting(d->mailList.split(u';', Qt::SkipEmptyParts), d->mailFlags);
  } else {
    f.m_radioNotificationOff->setChecked(true);
    f.m_btnSendEmailSetting->setEnabled(false);
  }
  // 8. Video, flip, audio and the channel pairs.
  f.m_checkExportVideo->setChecked(d->video);
  setIndexIfValid(f.m_comboFlip, d->flip);
  f.m_checkExportAudio->setChecked(d->audio);
  // Bit i of audioOptions belongs to check box i: the value 5, binary 101, checks boxes 0 and 2
  // and clears the others.
  for (std::size_t i = 0; i < f.m_checkAudioOption.size(); ++i)
    f.m_checkAudioOption[i]->setChecked(((d->audioOptions >> i) & 1) != 0);
  // 9. The audio-select state.
  if (!m_bulkUpdate) {
    recountAudioSelect();
    slotClipSourceChanged(true);
  }
  // 10. The areas follow their check boxes.
  setAudioChildrenEnabled(d->audio);
  slotClipSourceChanged(true);
  f.m_wiVideoSetting->setEnabled(d->video);
  slotClipSourceChanged(true);
  // 11. The format reaction, then codec and bit depth.
  onComboFormatChange(std::max(0, formatFound));
  selectTextOrFirst(f.m_comboCodec, codec);
  setIndexIfValid(f.m_comboDepth, d->bitDepth);
}

// The reverse of setTemplateData. Format, codec, resolution, class, delimiter and bake are kept as
// texts, while scaling, desqueeze, bit depth, duplication and flip are kept as list positions, so
// reordering one of those five lists changes what stored templates mean.
void ExportWidget::getTemplateData(CBaseData* data) {
  auto* d = qobject_cast<ExportTemplateData*>(data);
  if (d == nullptr) return;
  const ExportWidgetForm& f = m_form;
  d->createSubFolder = f.m_radioCSubFolderOn->isChecked();
  d->format = f.m_comboFormat->currentText();
  d->codec = f.m_comboCodec->currentText();
  d->resolution = f.m_comboResolution->currentText();
  d->codecClass = f.m_comboClass->currentText();
  d->delimiter = f.m_comboDelimiter->currentText();
  // The file's flag means "Speed chosen", as it is read back.
  d->speed = f.m_radioSpeedOn->isChecked();
  d->scaling = f.m_comboScaling->currentIndex();
  d->unsqueeze = f.m_cmbUnsqueeze->currentIndex();
  d->aspectMarker = f.m_rdoAspectMarkerOn->isChecked();
  d->bitDepth = f.m_comboDepth->currentIndex();
  d->bake = f.m_comboBake->currentText();
  d->outputFolder = f.m_editExportFilePath->text();
  d->digits = f.m_spinVideoNameDigit->value();
  d->startNumber = f.m_spinVideoNameStart->value();
  d->duplication = f.m_comboDuplication->currentIndex();
  d->ascCdl = f.m_radioASCOn->isChecked();
  d->notification = f.m_radioNotificationOn->isChecked();
  d->video = f.m_checkExportVideo->isChecked();
  d->flip = f.m_comboFlip->currentIndex();
  d->audio = f.m_checkExportAudio->isChecked();
  std::int32_t pairs = 0;
  for (std::size_t i = 0; i < f.m_checkAudioOption.size(); ++i)
    if (f.m_checkAudioOption[i]->isChecked()) pairs |= 1 << i;
  d->audioOptions = pairs;
  // Cleared first so that a data object used before does not carry over old addresses when
  // notification is off or there is no dialog.
  d->mailList.clear();
  d->mailFlags = 0;
  if (d->notification && m_addressDialog != nullptr) {
    const QList<QStringList> lists = m_addressDialog->getMailSetting();
    bool addressesTaken = false;
    // Each condition with addresses sets its bit, but only the first filled list supplies the
    // addresses. With lists 1 and 3 filled, mailFlags becomes 2 | 8 = 10 and mailList holds the
    // addresses of list 1.
    for (qsizetype c = 0; c < lists.size() && c < MailConditionCount; ++c) {
      if (lists[c].isEmpty()) continue;
      d->mailFlags |= 1 << c;
      if (addressesTaken) continue;
      for (const QString& address : lists[c]) d->mailList += address + QStringLiteral(";");
      addressesTaken = true;
    }
  }
}

void ExportWidget::loadProperty(CXmlPropertyFile* file, bool withTemplate) {
  ExportProperty record;
  WindowConfig::loadExportProperty(file, record);
  m_form.m_wiTemplate->setExpanded(record.reserveExpanded);
  m_form.m_btnExoportVideoList->setExpanded(record.videoExpanded);
  m_form.m_btnExoportAudioList->setExpanded(record.audioExpanded);
  m_form.m_btnExoportControlList->setExpanded(record.controlExpanded);
  QString folder = record.exportPath;
  // The test for an empty text is needed on its own, since QDir takes an empty path as the current
  // directory, which exists. A stored folder that has since gone falls back to the documents
  // folder too.
  if (folder.isEmpty() || !QDir(folder).exists())
    folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // Stored paths may hold backslashes; the edit shows one form, so "D:\Out" appears as "D:/Out".
  folder.replace(u'\\', u'/');
  m_form.m_editExportFilePath->setText(folder);
  if (withTemplate) m_form.m_wiTemplate->refreshTemplateFolder();
}

void ExportWidget::saveProperty(CXmlPropertyFile* file, bool withTemplate) {
  ExportProperty record;
  record.reserveExpanded = m_form.m_wiTemplate->isExpanded();
  record.controlExpanded = m_form.m_btnExoportControlList->isExpanded();
  record.videoExpanded = m_form.m_btnExoportVideoList->isExpanded();
  record.audioExpanded = m_form.m_btnExoportAudioList->isExpanded();
  // Stored as it stands in the edit, without a check that the folder exists; loadProperty makes
  // that check when the path is read back.
  record.exportPath = m_form.m_editExportFilePath->text();
  if (withTemplate) m_form.m_wiTemplate->templateFolderState();
  WindowConfig::saveExportProperty(file, record);
}
