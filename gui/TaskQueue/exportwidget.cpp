/*
 * Runs the export dialog: reads the form's controls into exportrules, applies the lists and
 * enabling it answers back to the form, and on Submit checks the clips and passes them with one
 * snapshot of the form to the job callback. A format or codec change ends in formatChanged, which
 * rebuilds the bake and resolution lists and then the rows that depend on picture size. A new clip
 * or clip source rebuilds the format, codec and resolution lists in that order, then
 * slotClipSourceChanged decides the Export button. Refills of these lists block signals, so code
 * that refills one must make the follow-up calls itself.
 */
#include "TaskQueue/exportwidget.h"

#include "CommonUi/ccustomtitlewidget.h"  // before the message box header, whose inline code needs it
#include "CommonUi/ccustommessagebox.h"
#include "CommonUi/customcontrols.h"
#include "CommonUi/customstyle.h"
#include "Engine/SendMail/getaddressdialog.h"
#include "Engine/cclipdatanotifier.h"
#include "ParameterSetting/cparametersetting.h"
#include "ParameterSetting/exposurewidget.h"
#include "ParameterSetting/parametercinemawidget.h"
#include "ParameterSetting/parameterinputwidget.h"
#include "ParameterSetting/templatewidget.h"
#include "CommonUi/valuecontrols.h"
#include "TaskQueue/exportclipfacts.h"
#include "WindowPropertyConfig/windowconfig.h"
#include "capplog.h"
#include "quillmarsettings.h"

#include <fendrel/Clip.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStandardPaths>

#include <cmath>
#include <initializer_list>

namespace {

// One hook shared by every panel in the process. It starts empty, so callers test it before
// calling and otherwise open the real file dialog.
ExportWidget::DirectoryHook& directoryHook() {
  static ExportWidget::DirectoryHook hook;
  return hook;
}

// Same arrangement as directoryHook: empty until set, in which case showErrors uses the message
// box.
ExportWidget::ErrorListHook& errorListHook() {
  static ExportWidget::ErrorListHook hook;
  return hook;
}

bool oneOf(int value, std::initializer_list<int> set) {
  for (int v : set)
    if (v == value) return true;
  return false;
}

// For these kinds the speed, scaling, aspect marker and unsqueeze rows stay disabled whatever the
// size. slotClipSourceChanged tests 16 to 18 alone, without 3.
bool isSingleOrCsvKind(int kind) { return oneOf(kind, {3, 16, 17, 18}); }

QString documentsFolder() { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }

// The start number padded with leading zeros to the digit count.
QString paddedStart(double value, int digits) {
  // The cast drops any fraction, and rightJustified pads but does not cut: 42 with 5 digits gives
  // 00042, while 12345 with 3 digits stays 12345.
  return QString::number(static_cast<qint64>(value)).rightJustified(digits, u'0');
}

// Refills a combo with its signals blocked; the previous text comes back
// when it is still listed (else the first entry).
void refillKeepingText(QComboBox* box, const QStringList& items) {
  // Must be read before clear(), which empties the current text.
  const QString previous = box->currentText();
  {
    // Without the block, clear() and addItems() would run the change slots on a half-filled list.
    // The price is that a changed selection is not announced either.
    const QSignalBlocker block(box);
    box->clear();
    box->addItems(items);
    // The match is exact and case-sensitive, so a text that merely contains the old one is not
    // chosen. An empty list leaves index -1 and an empty current text.
    const int found = box->findText(previous, Qt::MatchExactly | Qt::MatchCaseSensitive);
    box->setCurrentIndex(found >= 0 ? found : (items.isEmpty() ? -1 : 0));
  }
  adjustComboPopupHeight(box);
}

QIcon stateIcon(const char* folder) {
  const QString base = QStringLiteral(":/K90_image/K90_image/png/checkbox/18x18(normal)/") + QLatin1String(folder);
  QIcon icon;
  icon.addFile(base + QStringLiteral("/rest.png"), QSize(), QIcon::Normal);
  icon.addFile(base + QStringLiteral("/disabled.png"), QSize(), QIcon::Disabled);
  return icon;
}

}  // namespace

// Q_INIT_RESOURCE names a function at global scope.
static void registerExportWidgetResources() { Q_INIT_RESOURCE(exportwidget); }

ExportWidget::ExportWidget(QWidget* parent) : CCollectDataWidget(parent) {
  // The static's initialiser runs with the first panel only, so the resources are registered once,
  // ahead of the icons loaded further down.
  static const bool resources = (registerExportWidgetResources(), true);
  (void)resources;
  // 1. Style.
  m_style = new CustomStyle(this);
  setStyle(m_style);
  // 2. The widget tree.
  m_bulkUpdate = true;
  buildForm();
  m_bulkUpdate = false;
  // 3. The template section and the fold targets.
  m_form.m_wiTemplate->initTemplate(2, this);
  m_form.m_btnExoportControlList->setResizeTarget(m_form.m_wiExportData, false);
  m_form.m_btnExoportVideoList->setResizeTarget(m_form.m_wiExportData, false);
  m_form.m_btnExoportAudioList->setResizeTarget(m_form.m_wiExportData, false);
  // 4. Connections and initial states.
  connectControls();
  // 5. The resolution list without a clip; the bake separator.
  rebuildResolutionList(nullptr);
  m_form.m_comboBake->insertSeparator(6);
  // 6. The notification dialog in its modal frame.
  m_addressDialog = new GetAddressDialog();
  m_addressDialog->setWindowTitle(tr("Notification"));
  m_addressFrame = std::make_unique<CCustomModalDialog>(this);
  m_addressFrame->setContentWidget(m_addressDialog);
  m_addressFrame->disableResize();
  connect(m_addressDialog, SIGNAL(sigClose()), m_addressFrame.get(), SLOT(slotClose()));
  // 7. The bake names and the settings.
  m_bakeNames = {QStringLiteral("Q-Gamut/Linear"),  QStringLiteral("Q-Gamut/Q-Log2"),
                 QStringLiteral("Q-Gamut3/Linear"), QStringLiteral("Q-Gamut3/Q-Log3"),
                 QStringLiteral("Q-Gamut3.Cine/Q-Log3"), QStringLiteral("ACES/Linear"),
                 QStringLiteral("Input Setting Only"), QStringLiteral("ALL")};
  // These settings are read once per panel, so a later change to them needs a new panel.
  // /Debug/VespExport and /TIFF/EnableExport are also read again, in choices() and
  // updateFormatList.
  m_dpx12MTimecode = QuillmarSettings::boolValue(QStringLiteral("/DPX/Use12MTcOut"), false);
  m_exrLossy = QuillmarSettings::boolValue(QStringLiteral("/EXR/SupportLossyCodec"), false);
  m_exrThreads = QuillmarSettings::value(QStringLiteral("/EXR/Threads"), 4).toInt();
  m_exrMetadata = QuillmarSettings::boolValue(QStringLiteral("/EXR/AddMetadata"), false);
  m_tiffCompression = QuillmarSettings::boolValue(QStringLiteral("/TIFF/SupportCompression"), false);
  m_tiffEnableExport = QuillmarSettings::boolValue(QStringLiteral("/TIFF/EnableExport"), false);
  // updateFormatList replaces the whole list when the clip or source changes and repeats this test
  // there, so the two places must agree on the text.
  if (m_tiffEnableExport) m_form.m_comboFormat->addItem(tr("TIFF"));
  for (QComboBox* box : findChildren<QComboBox*>()) adjustComboPopupHeight(box);
}

ExportWidget::~ExportWidget() {
  // The window properties and the last-state template go with the panel.
  saveProperty(nullptr, true);
  // Deletes the frame while the panel is still whole. A destroyed QObject leaves its parent's
  // child list, so Qt does not delete it a second time.
  m_addressFrame.reset();
}

// Connects first and sets the initial states afterwards. Index and text setters below run their
// slots when the value really changes, but setChecked never emits clicked, so whatever depends on
// a check box or radio button is set by hand here.
void ExportWidget::connectControls() {
  ExportWidgetForm& f = m_form;
  connect(f.m_comboCodec, SIGNAL(currentIndexChanged(int)), this, SLOT(onComboCodecChange(int)));
  connect(f.m_comboFormat, SIGNAL(currentIndexChanged(int)), this, SLOT(onComboFormatChange(int)));
  connect(f.m_comboResolution, SIGNAL(currentIndexChanged(int)), this, SLOT(onComboResolutionChange(int)));
  connect(f.m_comboScaling, SIGNAL(currentIndexChanged(int)), this, SLOT(onCmbScalingChanged(int)));
  connect(f.m_btnExport, SIGNAL(clicked()), this, SLOT(onBtnExportClick()));
  connect(f.m_btnExportFilePath, SIGNAL(clicked()), this, SLOT(onBtnExportFilePathClick()));
  connect(f.m_editExportFileName, SIGNAL(textChanged(const QString&)), this,
          SLOT(onExportFileNameChanged(const QString&)));
  connect(f.m_spinVideoNameDigit, SIGNAL(valueChanged(int)), this, SLOT(onSpinVideoNameDigit(int)));
  connect(f.m_spinVideoNameStart, SIGNAL(valueChanged(double)), this, SLOT(onSpinExportStartFrame(double)));
  connect(f.m_editExportStart, SIGNAL(textChanged(const QString&)), this,
          SLOT(onEditExportStartValueChange(const QString&)));
  connect(f.m_checkExportVideo, SIGNAL(clicked(bool)), this, SLOT(onCheckExportVideo(bool)));
  connect(f.m_checkExportAudio, SIGNAL(clicked(bool)), this, SLOT(onCheckExportAudio(bool)));
  connect(f.m_radioNotificationOn, SIGNAL(clicked(bool)), this, SLOT(onCheckSendEmail(bool)));
  connect(f.m_radioNotificationOff, SIGNAL(clicked()), this, SLOT(onCheckSendEmail()));
  connect(f.m_btnSendEmailSetting, SIGNAL(clicked()), this, SLOT(slotBtnMailSettingPress()));
  connect(f.m_comboClipSource, SIGNAL(currentIndexChanged(int)), this, SLOT(onComboSourceClipChange(int)));
  connect(f.m_btnAudioSelect, SIGNAL(clicked()), this, SLOT(slotBtnAudioSelect()));
  // The boxes share one slot, which recounts them all and so does not need to know the sender.
  for (QCheckBox* box : f.m_checkAudioOption) connect(box, SIGNAL(clicked(bool)), this, SLOT(slotCheckAudioOptions(bool)));
  connect(f.m_editExportFileName, SIGNAL(editingFinished()), this, SLOT(slotNameEditingFinished()));
  connect(f.m_radioCSubFolderOn, SIGNAL(clicked(bool)), this, SLOT(slotCheckSubFoloderOption(bool)));
  connect(f.m_radioCSubFolderOff, SIGNAL(clicked(bool)), this, SLOT(slotCheckSubFoloderOption(bool)));

  // Initial states, in row order.
  f.m_editExportFilePath->setText(documentsFolder().replace(u'\\', u'/'));
  f.m_editExportFileName->clear();
  f.m_radioCSubFolderOn->setChecked(true);
  f.m_comboDuplication->setCurrentIndex(0);
  // The duplication choice applies only with subfolders off and the Viewer as source. Subfolders
  // were just switched on without a clicked signal, hence the explicit call.
  f.m_wiDuplication->setEnabled(false);
  f.m_radioNotificationOff->setChecked(true);
  f.m_btnSendEmailSetting->setEnabled(false);
  f.m_comboFormat->setCurrentIndex(0);
  // Called directly because setCurrentIndex(0) emits nothing when row 0 is already current.
  updateCodecList();
  f.m_checkExportVideo->setChecked(true);
  // The constructor's next step, rebuildResolutionList(nullptr), reads this entry's text as the
  // one to keep.
  f.m_comboResolution->setCurrentIndex(3);
  f.m_comboClass->setEnabled(false);
  f.m_radioSpeedOff->setChecked(true);
  f.m_comboScaling->setCurrentIndex(0);
  f.m_wiExportLetter->setEnabled(false);
  f.m_cmbUnsqueeze->setCurrentIndex(0);
  f.m_rdoAspectMarkerOff->setChecked(true);
  f.m_comboDepth->clear();
  // Starting values only; formatChanged replaces them when the format effect brings its own bit
  // depths.
  f.m_comboDepth->addItems({QStringLiteral("16"), QStringLiteral("10")});
  f.m_comboDepth->setCurrentIndex(0);
  f.m_comboBake->setCurrentIndex(2);
  f.m_comboDelimiter->setCurrentIndex(0);
  // The validator stops typed non-digits, but setText bypasses it, so onEditExportStartValueChange
  // tests the text again.
  f.m_editExportStart->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d+")), f.m_editExportStart));
  {
    const QSignalBlocker block(f.m_editExportStart);
    // Blocked so that onEditExportStartValueChange does not cut or pad this text to the digit
    // count.
    f.m_editExportStart->setText(QStringLiteral("00000"));
  }
  f.m_radioASCOff->setChecked(true);
  f.m_comboFlip->setCurrentIndex(0);
  f.m_checkExportAudio->setChecked(true);
  for (QCheckBox* box : f.m_checkAudioOption) box->setChecked(true);
  // The icons are indexed by the audio state, so they must be loaded before the first
  // setAudioSelectState call below. That call matches the boxes just checked.
  m_audioIcons[AudioAll] = stateIcon("selected");
  m_audioIcons[AudioSome] = stateIcon("some_selected");
  m_audioIcons[AudioNone] = stateIcon("unselected");
  setAudioSelectState(AudioAll);
  f.m_comboClipSource->setCurrentIndex(SourceViewer);
  // Stays off until slotClipSourceChanged finds something to export and a clip to export it from.
  f.m_btnExport->setEnabled(false);
}

// ---- collaborators ----

void ExportWidget::setParameterSetting(QObject* panel) { m_parameterSetting = panel; }

// Answers null when no panel is set or the object is of another type, so callers test the result
// before use.
CParameterSetting* ExportWidget::parameterSetting() const {
  return qobject_cast<CParameterSetting*>(m_parameterSetting.data());
}

// Replaces the hook for all panels; an empty one brings back the file dialog.
void ExportWidget::setDirectoryHook(DirectoryHook hook) { directoryHook() = std::move(hook); }

void ExportWidget::setErrorListHook(ErrorListHook hook) { errorListHook() = std::move(hook); }

// Follows the grading panel down to its colour space combo and falls back to the RAW text at the
// first missing link, so callers always get a material to compare.
QString ExportWidget::materialColor() const {
  const CParameterSetting* panel = parameterSetting();
  if (panel == nullptr) return exportrules::kRawMaterial;
  const ParameterCinemaWidget* cinema = panel->form().m_cinemaWidget;
  if (cinema == nullptr || cinema->m_wiInPutSeting == nullptr || cinema->m_wiInPutSeting->m_wiExposure == nullptr ||
      cinema->m_wiInPutSeting->m_wiExposure->m_comboColorSpace == nullptr)
    return exportrules::kRawMaterial;
  return cinema->m_wiInPutSeting->m_wiExposure->m_comboColorSpace->currentText();
}

CClipDataNotifier* ExportWidget::currentClip() const { return m_currentClip.data(); }

int ExportWidget::clipSourceIndex() const { return m_form.m_comboClipSource->currentIndex(); }

bool ExportWidget::isClipSourceViewer() const { return clipSourceIndex() == SourceViewer; }

// Null for every source but the Viewer, even with a current clip. The list rules then offer what
// they would without a clip, since no single clip stands for the other sources.
CClipDataNotifier* ExportWidget::viewerClip() const { return isClipSourceViewer() ? m_currentClip.data() : nullptr; }

// Worked out from the live texts on each call. A value taken before the Codec or Class combo is
// refilled may no longer hold afterwards.
int ExportWidget::exportKind() const {
  return exportrules::exportKind(m_form.m_comboFormat->currentText(), m_form.m_comboCodec->currentText(),
                                 m_form.m_comboClass->currentText());
}

int ExportWidget::formatIndex() const { return exportrules::formatIndex(m_form.m_comboFormat->currentText()); }

// Takes a fresh copy of the form, so a caller may change the result without touching the controls,
// as validateClip does for playlist items.
exportrules::ExportChoices ExportWidget::choices() const {
  const ExportWidgetForm& f = m_form;
  exportrules::ExportChoices c;
  c.format = f.m_comboFormat->currentText();
  c.codec = f.m_comboCodec->currentText();
  c.videoClass = f.m_comboClass->currentText();
  c.resolution = f.m_comboResolution->currentText();
  c.clipSource = f.m_comboClipSource->currentText();
  c.folder = f.m_editExportFilePath->text();
  c.fileName = f.m_editExportFileName->text();
  c.digits = f.m_spinVideoNameDigit->value();
  c.start = static_cast<std::int64_t>(f.m_spinVideoNameStart->value());
  c.startMaximum = static_cast<std::int64_t>(f.m_spinVideoNameStart->maximum());
  c.exportVideo = f.m_checkExportVideo->isChecked();
  c.exportAudio = f.m_checkExportAudio->isChecked();
  c.quality = qualityChosen();
  c.materialColor = materialColor();
  c.vespExport = QuillmarSettings::boolValue(QStringLiteral("/Debug/VespExport"), false);
  c.exrLossy = m_exrLossy;
  c.tiffCompression = m_tiffCompression;
  return c;
}

// The clip is dereferenced, so callers must rule out null first. Without a metaSource hook the
// browser's source counts as 1, the same default dialogState uses; rangeSource turns it into 0 for
// the Viewer.
exportrules::ExportClipFacts ExportWidget::clipFacts(CClipDataNotifier* clip) const {
  const int browserSource = m_hooks.metaSource ? m_hooks.metaSource() : 1;
  return exportrules::exportClipFacts(*clip,
                                      exportrules::rangeSource(m_form.m_comboClipSource->currentText(), browserSource));
}

// Gathers the clip's facts, then overrides the parts that depend on the grading panel or the form
// before the rules run. Failures are appended, so one list can collect several clips, and the
// callers here look at the list rather than the answer.
bool ExportWidget::validateClip(QList<errorInfoList>& errors, CClipDataNotifier* clip) const {
  exportrules::ExportClipFacts facts = clipFacts(clip);
  exportrules::ExportChoices checked = choices();
  if (const CParameterSetting* panel = parameterSetting()) {
    corvel::IClipMeta* meta = nullptr;
    // meta ends up null both when there is no engine clip and when the call fails; it is cleared
    // again in case a failed call wrote to it.
    if (corvel::IClip* engineClip = clip->getIClip();
        engineClip == nullptr || corvel::Failed(engineClip->GetClipMeta(&meta)))
      meta = nullptr;
    // Set before the playlist item's grade is applied, which may replace it. Without a panel the
    // colour stays as clipFacts left it.
    facts.ictColor = exportrules::exportInputColour(*panel, meta, bakeIndex());
    // A playlist item is checked against its own material and grade.
    if (clip->timecodeSource() == 3 && m_itemGrade)
      exportrules::useItemGrade(checked, facts, panel, meta, m_itemGrade(clip), bakeIndex());
  }
  // Outside the panel block because it needs only the clip and the audio boxes.
  facts.channelPairMask = channelPairMask(clip);
  return exportrules::validateClip(errors, checked, facts);
}

// ---- what the job building reads ----

int ExportWidget::bakeIndex() const {
  // Searches the name list by text because the combo row is not the bake index: updateBakeList
  // offers a subset and adds a separator. With the five entries for Q-Gamut/Q-Log2 material,
  // ACES/Linear sits in row 2 but has bake index 5. A text not in the list gives -1.
  const int index = static_cast<int>(m_bakeNames.indexOf(m_form.m_comboBake->currentText()));
  CAppLog::write(CAppLog::LOG_INFO, "exportwidget", __LINE__, "ExportWidget::bakeIndex", " BAKE INDEX = %d", index);
  return index;
}

// A disabled combo keeps its row, so its index counts only while it is enabled; otherwise the code
// is 0. isEnabled() is also false when an enclosing row is disabled.
std::uint32_t ExportWidget::desqueezeCode() const {
  return m_form.m_cmbUnsqueeze->isEnabled() ? static_cast<std::uint32_t>(m_form.m_cmbUnsqueeze->currentIndex()) : 0u;
}

// The radio keeps its check mark while disabled, so both tests are needed: a clip or size that
// disables it must not count as a quality choice.
bool ExportWidget::qualityChosen() const {
  return m_form.m_radioSpeedOff->isChecked() && m_form.m_radioSpeedOff->isEnabled();
}

// Bit k stands for channels 2k+1 and 2k+2 and is set only when the clip has both. With all boxes
// checked, 6 channels give 7 (pairs 0 to 2) and 5 channels give 3, the odd channel being left out.
// Null clips and counts outside 1 to 16 give 0.
std::uint8_t ExportWidget::channelPairMask(CClipDataNotifier* clip) const {
  if (clip == nullptr) return 0;
  const int n = clip->getAudioChannelCount();
  if (n < 1 || n > 16) return 0;
  std::uint8_t mask = 0;
  for (int k = 0; k < 8; ++k) {
    if (m_form.m_checkAudioOption[static_cast<std::size_t>(k)]->isChecked() && n >= 2 * k + 2)
      mask = static_cast<std::uint8_t>(mask | (1u << k));
  }
  return mask;
}

// Writes 0 for the two bakes that name no workspace and 1 for the others. A null target is
// ignored.
void ExportWidget::initColourFlag(std::uint8_t* flag) const {
  if (flag == nullptr) return;
  const QString bake = m_form.m_comboBake->currentText();
  *flag = (bake == tr("Input Setting Only") || bake == tr("ALL")) ? 0 : 1;
}

ExportPanelState ExportWidget::dialogState() const {
  const ExportWidgetForm& f = m_form;
  ExportPanelState s;
  ExportDialogState& j = s.job;
  // The cast assigns only the ExportChoices base of the job, leaving its other fields at their
  // defaults until the lines below fill them.
  static_cast<exportrules::ExportChoices&>(j) = choices();
  j.bake = f.m_comboBake->currentText();
  j.delimiter = f.m_comboDelimiter->currentText();
  j.bitDepth = f.m_comboDepth->currentText();
  s.formatIndex = formatIndex();
  // Unlike exportKind(), this call also passes injectMeta, which the EXR metadata setting below
  // relies on.
  s.exportKind = exportrules::exportKind(j.format, j.codec, j.videoClass, &s.injectMeta);
  s.bakeIndex = bakeIndex();
  j.codecIndex = f.m_comboCodec->currentIndex();
  s.bitDepthIndex = f.m_comboDepth->currentIndex();
  j.duplication = f.m_comboDuplication->currentIndex();
  j.createSubFolder = f.m_radioCSubFolderOn->isChecked();
  j.notification = f.m_radioNotificationOn->isChecked();
  // The mail settings are read only with notification on; otherwise the list keeps its default.
  if (j.notification && m_addressDialog != nullptr) j.mailLists = m_addressDialog->getMailSetting();
  // Plain check marks, whether or not the box is enabled. channelPairMask is the one that also
  // weighs the clip's channel count.
  for (std::size_t k = 0; k < 8; ++k) j.channelPairs[k] = f.m_checkAudioOption[k]->isChecked();
  j.ascCdlOn = f.m_radioASCOn->isChecked();
  j.ascCdlEnabled = f.m_radioASCOn->isEnabled();
  j.qualityChecked = f.m_radioSpeedOff->isChecked();
  j.qualityEnabled = f.m_radioSpeedOff->isEnabled();
  j.scalingEnabled = f.m_comboScaling->isEnabled();
  j.scalingIndex = f.m_comboScaling->currentIndex();
  j.aspectMarkerOn = f.m_rdoAspectMarkerOn->isChecked();
  j.desqueezeEnabled = f.m_cmbUnsqueeze->isEnabled();
  j.desqueezeIndex = f.m_cmbUnsqueeze->currentIndex();
  j.flipIndex = f.m_comboFlip->currentIndex();
  std::uint8_t colour = 1;
  initColourFlag(&colour);
  s.colourFlag = colour != 0;
  j.currentClip = m_currentClip.data();
  j.browserMetaSource = m_hooks.metaSource ? m_hooks.metaSource() : 1;
  j.settings.dpxUse12MTcOut = m_dpx12MTimecode;
  // Clamped before the cast, since a setting of -1 would otherwise turn into 4294967295 threads.
  j.settings.exrThreads = static_cast<std::uint32_t>(std::max(0, m_exrThreads));
  // For the two OpenEXR formats the format text alone decides on metadata; the stored setting
  // reaches the job only for other formats.
  j.settings.exrAddMetadata =
      s.formatIndex == exportrules::kFormatExr || s.formatIndex == exportrules::kFormatExrInject ? s.injectMeta
                                                                                                 : m_exrMetadata;
  j.settings.tiffEnableExport = m_tiffEnableExport;
  return s;
}

QString ExportWidget::viewerOutputPath(const QString& suffix) const {
  return ExportJobBuilder(dialogState().job, {}).viewerOutputPath(suffix);
}

// ---- current clip and clip source ----

void ExportWidget::slotCurrentClipChanged(CClipDataNotifier* clip) {
  // Stored first because viewerClip and the list updates below read this member.
  m_currentClip = clip;
  // The order matters: the codec list depends on the format text, and the resolution list on both.
  // The refills are silent, so the next step is called here and not by a slot.
  updateFormatList();
  updateCodecList();
  rebuildResolutionList(viewerClip());
  updateAudioPairs();
  if (clip != nullptr) {
    QString name = clip->clipName();
    // Cuts the extension at the last dot. A name that starts with its only dot is kept whole, as
    // cutting would leave nothing.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot > 0) name.truncate(dot);
    // Removes a trailing frame range with the marks before it: A001.[0001-0100].dpx first loses
    // .dpx, then .[0001-0100], leaving A001.
    static const QRegularExpression range(QStringLiteral("[.\\-_]*\\[[0-9]+\\-[0-9]+\\]$"));
    name.remove(range);
    // Emits textChanged, so onExportFileNameChanged strips characters that are not allowed in the
    // name.
    m_form.m_editExportFileName->setText(name);
  } else {
    m_form.m_editExportFileName->clear();
  }
  if (m_addressDialog != nullptr) m_addressDialog->loadMailAddress();
  slotClipSourceChanged(false);
}

// Any missing hook gives an empty list, which keeps the Export button off and makes submitClips
// return at once.
QList<CClipDataNotifier*> ExportWidget::sourceClips(int source) const {
  switch (source) {
    case SourceViewer:
      return m_currentClip != nullptr ? QList<CClipDataNotifier*>{m_currentClip.data()} : QList<CClipDataNotifier*>();
    case SourceSelected:
      return m_hooks.selectedClips ? m_hooks.selectedClips() : QList<CClipDataNotifier*>();
    case SourceBin:
      // The bin's clips count only while the bin is shown.
      if (!m_hooks.binShown || !m_hooks.binShown() || !m_hooks.binClips) return {};
      return m_hooks.binClips();
    case SourceEdl:
      return m_hooks.edlCheckedClips ? m_hooks.edlCheckedClips() : QList<CClipDataNotifier*>();
    default:
      return {};
  }
}

// Decides the Export button; the argument is ignored. It has to run after any change to the clip,
// the source, the export boxes or the audio state, because the button does not follow them by
// itself.
void ExportWidget::slotClipSourceChanged(bool) {
  const ExportWidgetForm& f = m_form;
  const int kind = exportKind();
  // There must be something to write: video, or audio with at least one pair checked. Kinds 16 to
  // 18 pass with neither.
  const bool something = f.m_checkExportVideo->isChecked() ||
                         (f.m_checkExportAudio->isChecked() && m_audioSelect != AudioNone) ||
                         oneOf(kind, {16, 17, 18});
  const int source = clipSourceIndex();
  bool enabled = false;
  if (something) {
    switch (source) {
      case SourceViewer:
        enabled = m_currentClip != nullptr;
        break;
      case SourceSelected:
      case SourceBin:
        enabled = !sourceClips(source).isEmpty();
        break;
      case SourceEdl:
        // The EDL needs checked clips and must also be visible.
        enabled = !sourceClips(source).isEmpty() && m_hooks.edlVisible && m_hooks.edlVisible();
        break;
      default:
        break;
    }
  }
  f.m_btnExport->setEnabled(enabled);
}

void ExportWidget::onComboSourceClipChange(int nIndex) {
  if (nIndex == SourceEdl) {
    if (CParameterSetting* panel = parameterSetting()) emit panel->sigEDLshow();
  }
  updateFormatList();
  updateCodecList();
  rebuildResolutionList(viewerClip());
  updateAudioPairs();
  slotClipSourceChanged(false);
  // Same rule as slotCheckSubFoloderOption, repeated because either the source or the radio can
  // change it.
  m_form.m_wiDuplication->setEnabled(isClipSourceViewer() && m_form.m_radioCSubFolderOff->isChecked());
}

// ---- format, codec, resolution ----

void ExportWidget::updateFormatList() {
  // Without a viewer clip no format is left out. A drop-frame sequence or ProRes clip loses MXF.
  CClipDataNotifier* clip = viewerClip();
  QStringList list = {tr("DPX"), tr("OpenEXR"), tr("OpenEXR (Inject Meta)")};
  if (clip == nullptr || !(clip->isSequenceDropFrame() || clip->isProResDropFrame())) list << tr("MXF");
  // Sequence clips lose the CSV entries, and so does ProRes, except when it sits in an MXF file.
  if (clip == nullptr || !(clip->isSequenceClip() || (clip->isProRes() && !clip->isMxfFile())))
    list << tr("CSV (Cooke Lens Meta)") << tr("CSV (Spirit Level Meta)") << tr("CSV (All Meta)");
  if (QuillmarSettings::boolValue(QStringLiteral("/TIFF/EnableExport"), false)) list << tr("TIFF");
  refillKeepingText(m_form.m_comboFormat, list);
}

void ExportWidget::updateCodecList() {
  // Uses the current clip whatever the source, unlike the format and resolution lists, which go by
  // viewerClip().
  CClipDataNotifier* clip = m_currentClip.data();
  exportrules::ExportClipFacts facts;
  if (clip != nullptr) facts = clipFacts(clip);
  refillKeepingText(m_form.m_comboCodec, exportrules::codecList(choices(), clip != nullptr ? &facts : nullptr));
}

// The codec is part of the export kind, so everything that hangs on the kind is worked out again.
void ExportWidget::onComboCodecChange(int) { formatChanged(); }

void ExportWidget::onComboFormatChange(int) {
  ExportWidgetForm& f = m_form;
  const int index = formatIndex();
  // These formats force both boxes on and lock them. setChecked emits no clicked signal, so the
  // areas are enabled by hand; formatChanged below may still disable rows within them.
  if (index == exportrules::kFormatMxf || index == exportrules::kFormatCsv || index == exportrules::kFormatQuickTime) {
    f.m_checkExportVideo->setChecked(true);
    f.m_checkExportVideo->setEnabled(false);
    f.m_wiVideoSetting->setEnabled(true);
    slotClipSourceChanged(true);
    f.m_checkExportAudio->setChecked(true);
    f.m_checkExportAudio->setEnabled(false);
    setAudioChildrenEnabled(true);
    slotClipSourceChanged(true);
  } else {
    // Only unlocks the boxes; they keep the check marks a locking format gave them.
    f.m_checkExportVideo->setEnabled(true);
    f.m_checkExportAudio->setEnabled(true);
  }
  // Must come before formatChanged, which derives the kind from the codec text. The refill is
  // silent, so formatChanged runs once and not a second time through onComboCodecChange.
  updateCodecList();
  formatChanged();
}

// The title row is passed as the exception, so it stays usable while the rest of the audio area is
// off.
void ExportWidget::setAudioChildrenEnabled(bool enabled) {
  setChildWidgetsEnabled(m_form.m_wiExportAudio, m_form.m_wiExportAudioTitle, enabled);
}

// Brings the form in line with the format, codec and class. The export boxes first enable or
// disable whole areas, then the format effect takes rows away, so the two stages must not be
// swapped.
void ExportWidget::formatChanged() {
  ExportWidgetForm& f = m_form;
  updateBakeList();
  rebuildResolutionList(viewerClip());
  const bool video = f.m_checkExportVideo->isChecked();
  const bool audio = f.m_checkExportAudio->isChecked();
  setChildWidgetsEnabled(f.m_wiVideoSetting, nullptr, video);
  setAudioChildrenEnabled(audio);
  // Read after the resolution rebuild, because that also refills the Class combo and the class
  // text is part of the kind.
  const int kind = exportKind();
  const exportrules::FormatEffect effect = exportrules::formatEffect(f.m_comboFormat->currentText(), kind, video, audio);
  if (!effect.videoEnabled) setChildWidgetsEnabled(f.m_wiVideoSetting, nullptr, false);
  if (effect.codecRowOnly) setChildWidgetsEnabled(f.m_wiVideoSetting, f.m_wiCodec, false);
  if (!effect.audioEnabled) setAudioChildrenEnabled(false);
  f.m_comboClass->setEnabled(effect.classEnabled);
  if (!effect.numberedRows) {
    f.m_wiVideoNameDigit->setEnabled(false);
    f.m_wiDelimiter->setEnabled(false);
    f.m_wiVideoNameStart->setEnabled(false);
  }
  if (effect.setBitDepths) {
    // Refilling an emptied combo selects its first entry, so an earlier bit depth choice is not
    // kept.
    f.m_comboDepth->clear();
    f.m_comboDepth->addItems(effect.bitDepths);
  }
  // Runs last because the area-wide enabling above also touched rows that depend on the size. The
  // slot ignores its argument and reads the combo text.
  onComboResolutionChange(sizeCodeFromText(f.m_comboResolution->currentText()));
  adjustComboPopupHeight(f.m_comboDepth);
}

void ExportWidget::rebuildResolutionList(CClipDataNotifier* clip) {
  QComboBox* box = m_form.m_comboResolution;
  // Taken before clear() so that the old choice can be looked up in the new list.
  const QString kept = box->currentText();
  exportrules::ExportClipFacts facts;
  if (clip != nullptr) facts = clipFacts(clip);
  const exportrules::ResolutionItems items = exportrules::resolutionItems(
      m_form.m_comboFormat->currentText(), m_form.m_comboCodec->currentText(), clip != nullptr ? &facts : nullptr);
  {
    const QSignalBlocker block(box);
    box->clear();
    box->addItems(items.items);
    // The second separator goes in before the first: each one shifts the rows below it, so the
    // reverse order could move the rows secondSeparator counts.
    if (items.secondSeparator > 0) box->insertSeparator(items.secondSeparator);
    if (items.firstSeparator > 0) box->insertSeparator(items.firstSeparator);
  }
  QStringList texts;
  // Read back from the combo with its separator rows, so that positions in texts are combo rows.
  for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
  const int index = texts.isEmpty() ? -1 : exportrules::resolutionReselectIndex(texts, kept, clip != nullptr);
  // setCurrentIndex emits nothing when the index does not change, and the blocked refill may
  // already have left the wanted row current. Calling the slot directly in that case makes the
  // dependent rows update exactly once either way.
  if (index == box->currentIndex()) {
    onComboResolutionChange(index);
  } else {
    box->setCurrentIndex(index);
  }
  adjustComboPopupHeight(box);
}

// Decides anew what depends on the picture size. The size comes from the text because separators
// and varying lists make the row number meaningless.
void ExportWidget::onComboResolutionChange(int) {
  ExportWidgetForm& f = m_form;
  updateSpeedEnabled();
  updateScalingEnabled();
  const int code = sizeCodeFromText(f.m_comboResolution->currentText());
  const bool edl = clipSourceIndex() == SourceEdl;
  // Allowed for size code 0 and codes above 5, except for an EDL or the kinds in
  // isSingleOrCsvKind.
  f.m_wiUnsqueeze->setEnabled(!isSingleOrCsvKind(exportKind()) && (code == 0 || code > 5) && !edl);
  updateClassList();
  f.m_wiFlip->setEnabled(!edl);
}

void ExportWidget::onCmbScalingChanged(int) {
  // The crop text counts only while scaling is enabled; a choice left in a disabled combo must not
  // switch the aspect marker off.
  const bool crop = m_form.m_comboScaling->isEnabled() && m_form.m_comboScaling->currentText() == tr("Crop and Fit");
  m_form.m_wiAspectMarker->setEnabled(!isSingleOrCsvKind(exportKind()) && !crop);
}

// Narrows one flag step by step, so no later test can turn the row back on. Size codes 1 to 3 and
// the kinds in isSingleOrCsvKind rule it out from the start.
void ExportWidget::updateSpeedEnabled() {
  const int c = sizeCodeFromText(m_form.m_comboResolution->currentText());
  CClipDataNotifier* clip = viewerClip();
  const QString t = clip != nullptr ? clip->formatName() : QString();
  bool e = !isSingleOrCsvKind(exportKind()) && !oneOf(c, {1, 2, 3});
  const int resolutionClass = clip != nullptr ? clip->getResolutionClass() : 0;
  // For resolution class 2, code 5 is the only listed size that passes: code 8 turns the row off,
  // code 5 leaves it as it was, and unlisted codes such as 6 are not touched.
  if (resolutionClass == 2 && oneOf(c, {4, 5, 8, 9, 12, 13, 16, 17})) e = e && c == 5;
  if (resolutionClass == 1) {
    e = e && !oneOf(c, {16, 17});
  } else {
    // Classes other than 1 need one of three clip formats. The empty text lets the case without a
    // viewer clip through.
    e = e && (t == QLatin1String("RAW") || t == QLatin1String("V-QRL") || t == QLatin1String("7100") || t.isEmpty());
  }
  m_form.m_wiExportSpeed->setEnabled(e);
}

void ExportWidget::updateScalingEnabled() {
  const int kind = exportKind();
  const int code = sizeCodeFromText(m_form.m_comboResolution->currentText());
  m_form.m_wiExportLetter->setEnabled(!isSingleOrCsvKind(kind) && (code == 0 || code > 5));
  // Must follow the line above, because the slot asks whether the scaling combo is enabled.
  onCmbScalingChanged(m_form.m_comboScaling->currentIndex());
}

void ExportWidget::updateClassList() {
  const int kind = exportKind();
  const int code = sizeCodeFromText(m_form.m_comboResolution->currentText());
  QStringList items;
  // Size codes 8 and 9 offer 300 and 480, codes 10 and 11 offer 100. Other sizes or kinds empty
  // the combo, so the class text read by exportKind becomes empty. Going from code 8 to 9 keeps
  // 480; going on to 10 selects 100.
  if (oneOf(kind, {4, 5, 19, 20})) {
    if (code == 8 || code == 9) items << QStringLiteral("300") << QStringLiteral("480");
    if (code == 10 || code == 11) items << QStringLiteral("100");
  }
  refillKeepingText(m_form.m_comboClass, items);
}

void ExportWidget::updateAudioPairs() {
  ExportWidgetForm& f = m_form;
  CClipDataNotifier* clip = viewerClip();
  // With no viewer clip there is no channel count to go by, so every pair and both speed choices
  // are offered.
  if (clip == nullptr) {
    for (QCheckBox* box : f.m_checkAudioOption) box->setEnabled(true);
    f.m_radioSpeedOff->setEnabled(true);
    f.m_radioSpeedOn->setEnabled(true);
    return;
  }
  const int n = clip->getAudioChannelCount();
  // Pair i needs 2i channels, the rule channelPairMask applies. With 4 channels boxes 1 and 2 are
  // enabled and box 3 is not, as 4 > 5 fails. Check marks are left alone.
  for (int i = 1; i <= 8; ++i) f.m_checkAudioOption[static_cast<std::size_t>(i - 1)]->setEnabled(n > 2 * i - 1);
  if (n == 0) {
    f.m_checkExportAudio->setEnabled(true);
    f.m_btnAudioSelect->setEnabled(true);
  }
  const bool uhdHelvo = clip->getClipType() == 10 && clip->getResolution() == QSize(3840, 2160);
  const bool speedRadios = !(uhdHelvo || clip->isProRes());
  // With both radios disabled qualityChosen answers false, whichever one is checked.
  f.m_radioSpeedOff->setEnabled(speedRadios);
  f.m_radioSpeedOn->setEnabled(speedRadios);
}

// Offers the bakes that fit the material and the export kind, and keeps the former choice if it is
// still there. Without a grading panel row 0 applies.
void ExportWidget::updateBakeList() {
  QComboBox* box = m_form.m_comboBake;
  const QString remembered = box->currentText();
  int row = 0;
  if (const CParameterSetting* panel = parameterSetting()) {
    const QString m = materialColor();
    const QString k = panel->currentCameraModel();
    if (m == exportrules::kRawMaterial) {
      row = k == QLatin1String("DQN") ? 1 : 0;
    } else if (m == QLatin1String("Q-Gamut/Q-Log2")) {
      row = 2;
    } else if (m == QLatin1String("Rec709")) {
      row = 4;
    } else {
      row = 3;
    }
  }
  // One list per row, holding one-based positions in m_bakeNames, so reordering the names means
  // renumbering both tables. Row 4, the Rec709 material, offers only ALL.
  static const std::vector<int> tableA[5] = {
      {1, 2, 3, 4, 5, 6, 7, 8}, {3, 4, 5, 6, 7, 8}, {1, 2, 6, 7, 8}, {3, 4, 5, 6, 7, 8}, {8}};
  // The lists of tableA without 1, 3 and 6, the three Linear entries. For Q-Gamut/Q-Log2 material
  // that leaves Q-Gamut/Q-Log2, Input Setting Only and ALL.
  static const std::vector<int> tableB[5] = {{2, 4, 5, 7, 8}, {4, 5, 7, 8}, {2, 7, 8}, {4, 5, 7, 8}, {8}};
  const int kind = exportKind();
  const std::vector<int>& offered = (kind == 0 || kind == 1 || kind == 2) ? tableA[row] : tableB[row];
  box->clear();
  for (int n : offered) box->addItem(m_bakeNames[n - 1]);
  const int input = box->findText(m_bakeNames[6], Qt::MatchExactly | Qt::MatchCaseSensitive);
  // Sets "Input Setting Only" and "ALL" apart from the workspaces. When the entry is not offered
  // the search gives -1 and no separator is added.
  if (input > 0) box->insertSeparator(input);
  // Searched after the separator is in place, since that shifts the rows below it.
  const int found = box->findText(remembered, Qt::MatchExactly | Qt::MatchCaseSensitive);
  box->setCurrentIndex(found >= 0 ? found : 0);
  adjustComboPopupHeight(box);
}

// ---- output name ----

void ExportWidget::onBtnExportFilePathClick() {
  QString start = m_form.m_editExportFilePath->text();
  // The dialog needs an existing folder to open in, so an empty or missing path falls back to the
  // documents folder.
  if (start.isEmpty() || !QDir(start).exists()) start = documentsFolder();
  QString chosen = directoryHook() ? directoryHook()(tr("Save path"), start)
                                   : QFileDialog::getExistingDirectory(this, tr("Save path"), start,
                                                                       QFileDialog::ShowDirsOnly);
  // A cancelled dialog answers an empty string; the folder it started from is used then.
  if (chosen.isEmpty()) chosen = start;
  chosen.replace(u'\\', u'/');
  m_form.m_editExportFilePath->setText(chosen);
}

void ExportWidget::onExportFileNameChanged(const QString& text) {
  if (text.isEmpty()) return;
  QString cleaned = text;
  static const QRegularExpression illegal(QStringLiteral("[\\\\/\"*!<>|?:]"));
  cleaned.remove(illegal);
  // setText enters this slot again, but the cleaned text has nothing left to remove, so it stops
  // there: a:b* becomes ab in one pass.
  if (cleaned != text) m_form.m_editExportFileName->setText(cleaned);
}

// Spaces are trimmed only once editing ends; doing it on each change would make it impossible to
// type a space between two words.
void ExportWidget::slotNameEditingFinished() {
  const QString text = m_form.m_editExportFileName->text();
  const QString trimmed = text.trimmed();
  if (trimmed != text) m_form.m_editExportFileName->setText(trimmed);
}

void ExportWidget::onSpinVideoNameDigit(int nValue) {
  QDoubleSpinBox* spin = m_form.m_spinVideoNameStart;
  // Read before the new maximum is set, because setMaximum would clamp the value and hide that it
  // no longer fits.
  const double current = std::trunc(spin->value());
  // The largest number with that many digits, 9999 for 4. A start of 12345 does not fit in 4
  // digits and goes back to 0, while 123 is kept.
  const double maximum = std::pow(10.0, nValue) - 1.0;
  {
    const QSignalBlocker block(spin);
    spin->setMaximum(maximum);
    spin->setValue(current > maximum ? 0.0 : current);
  }
  const QSignalBlocker block(m_form.m_editExportStart);
  m_form.m_editExportStart->setText(paddedStart(spin->value(), nValue));
}

void ExportWidget::onSpinExportStartFrame(double dValue) {
  // The spin box and the text field mirror each other; blocking the field keeps this update from
  // coming back through onEditExportStartValueChange.
  const QSignalBlocker block(m_form.m_editExportStart);
  m_form.m_editExportStart->setText(paddedStart(dValue, m_form.m_spinVideoNameDigit->value()));
}

// Takes over a typed start number if it holds only digits and fits the maximum; otherwise the
// field returns to the spin box's last value. With 5 digits, 000123 is shown as 00123, 1234567 is
// refused, and an empty field counts as 0.
void ExportWidget::onEditExportStartValueChange(const QString& text) {
  QDoubleSpinBox* spin = m_form.m_spinVideoNameStart;
  QLineEdit* edit = m_form.m_editExportStart;
  const int digits = m_form.m_spinVideoNameDigit->value();
  static const QRegularExpression nonDigit(QStringLiteral("[^0-9]"));
  bool valid = !text.contains(nonDigit);
  double value = 0.0;
  if (valid && !text.isEmpty()) {
    // Up to 12 digits: exact in a double.
    value = text.toDouble(&valid);
    valid = valid && value <= spin->maximum();
  }
  QString shown;
  if (!valid) {
    shown = paddedStart(spin->value(), digits);
  } else {
    // Cutting from the left loses only zeros, since a value within the maximum has no more
    // significant digits than the count allows.
    shown = text.size() > digits ? text.right(digits) : text.rightJustified(digits, u'0');
    const QSignalBlocker block(spin);
    spin->setValue(value);
  }
  if (shown != text) {
    const QSignalBlocker block(edit);
    // setText moves the cursor to the end, so its position is saved and put back, limited to the
    // new length.
    const int cursor = edit->cursorPosition();
    edit->setText(shown);
    edit->setCursorPosition(std::min(cursor, static_cast<int>(shown.size())));
  }
}

// ---- sections ----

void ExportWidget::setAudioSelectState(int state) {
  // The state is also the index into the icons, so it must be one of the three loaded in
  // connectControls.
  m_audioSelect = state;
  m_form.m_btnAudioSelect->setIcon(m_audioIcons[static_cast<std::size_t>(state)]);
}

// Counts check marks on disabled boxes too, so the icon describes the boxes and not what the clip
// can deliver.
void ExportWidget::recountAudioSelect() {
  int checked = 0;
  for (const QCheckBox* box : m_form.m_checkAudioOption)
    if (box->isChecked()) ++checked;
  setAudioSelectState(checked == 0 ? AudioNone : (checked == 8 ? AudioAll : AudioSome));
}

void ExportWidget::slotBtnAudioSelect() {
  // From none checked the button checks all; from some or all it clears them.
  const bool checkAll = m_audioSelect == AudioNone;
  m_bulkUpdate = true;
  for (QCheckBox* box : m_form.m_checkAudioOption) box->setChecked(checkAll);
  m_bulkUpdate = false;
  setAudioSelectState(checkAll ? AudioAll : AudioNone);
  slotClipSourceChanged(true);
}

void ExportWidget::slotCheckAudioOptions(bool) {
  if (m_bulkUpdate) return;
  // Has to precede the button update, which reads the audio state.
  recountAudioSelect();
  slotClipSourceChanged(true);
}

void ExportWidget::onCheckExportAudio(bool bChecked) {
  setAudioChildrenEnabled(bChecked);
  slotClipSourceChanged(true);
}

void ExportWidget::onCheckExportVideo(bool bChecked) {
  m_form.m_wiVideoSetting->setEnabled(bChecked);
  slotClipSourceChanged(true);
}

void ExportWidget::slotCheckSubFoloderOption(bool) {
  m_form.m_wiDuplication->setEnabled(isClipSourceViewer() && m_form.m_radioCSubFolderOff->isChecked());
}

void ExportWidget::onCheckSendEmail(bool bSendEmail) { m_form.m_btnSendEmailSetting->setEnabled(bSendEmail); }

void ExportWidget::slotBtnMailSettingPress() {
  m_addressDialog->loadMailAddress();
  m_addressFrame->showDialog(true);
}

// ---- Submit ----

void ExportWidget::showErrors(const QList<errorInfoList>& errors) {
  // A hook takes the place of the modal box and receives the same title, text and list.
  const QString title = tr("Error");
  const QString text = tr("Error occurred for the following clip(s).");
  if (errorListHook()) {
    errorListHook()(title, text, errors);
    return;
  }
  ErrorListmessageBox box(this);
  box.setTitle(title);
  box.setText(text);
  box.setErrorList(errors);
  box.exec();
}

void ExportWidget::onBtnExportClick() {
  const QString folder = m_form.m_editExportFilePath->text();
  // mkpath also creates missing parent folders. A failure is logged, and the clip checks below
  // still run.
  if (!folder.isEmpty() && !QDir(folder).exists() && !QDir().mkpath(folder)) {
    CAppLog::write(CAppLog::LOG_ERROR, "exportwidget", __LINE__, "ExportWidget::onBtnExportClick",
                   "Cannot create the output folder %s", folder.toUtf8().constData());
  }
  const int source = clipSourceIndex();
  // The Viewer's single clip is all or nothing: any error is shown and nothing is handed over.
  // Other sources go through submitClips, which lets the passing clips go ahead.
  if (source == SourceViewer) {
    CClipDataNotifier* clip = m_currentClip.data();
    if (clip == nullptr) return;
    QList<errorInfoList> errors;
    validateClip(errors, clip);
    if (!errors.isEmpty()) {
      showErrors(errors);
      return;
    }
    handOverToJobBuilding({clip}, true);
    return;
  }
  submitClips(sourceClips(source));
}

// Checks all the clips before any is handed over, then hands over those without an error. If the
// second of three fails, the first and third go on and the error list names the second.
void ExportWidget::submitClips(const QList<CClipDataNotifier*>& clips) {
  if (clips.isEmpty()) return;
  QList<errorInfoList> errors;
  for (CClipDataNotifier* clip : clips) validateClip(errors, clip);
  QStringList skip;
  // Errors carry the clip path, so clips are matched by path; two entries with the same path are
  // left out together.
  for (const errorInfoList& e : errors) skip << e.path;
  QList<CClipDataNotifier*> passing;
  for (CClipDataNotifier* clip : clips)
    if (!skip.contains(clip->clipPath())) passing << clip;
  // Handed over before the errors are shown, because the message box blocks until it is closed.
  if (!passing.isEmpty()) handOverToJobBuilding(passing, false);
  if (!errors.isEmpty()) showErrors(errors);
}

void ExportWidget::handOverToJobBuilding(const QList<CClipDataNotifier*>& clips, bool viewerSource) {
  // Without a connected callback the request is logged and dropped, and the form stays as it is.
  if (!m_jobBuilding) {
    CAppLog::write(CAppLog::LOG_ERROR, "exportwidget", __LINE__, "ExportWidget::handOverToJobBuilding",
                   "No job building is connected: %lld clip(s) not queued", static_cast<long long>(clips.size()));
    return;
  }
  // The form is captured once per submit, so all clips of one click share the same settings.
  m_jobBuilding(dialogState(), clips, viewerSource);
}
