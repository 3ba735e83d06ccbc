// The export panel's widget tree: a scroll area with the template section
// and the control, video and audio sections, and the bottom bar with the
// clip source and "Submit". Every row is a widget with a fixed-width label
// and its controls; the sections have fixed heights so that folding one
// shrinks the data area by its body.
#include "TaskQueue/exportwidget.h"

#include "CommonUi/customcontrols.h"
#include "ParameterSetting/templatewidget.h"
#include "CommonUi/valuecontrols.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Creates the export panel's widgets in one pass and leaves pointers to them in m_form, through
// which the panel's other methods reach them. makeRow and titleBar each install a horizontal
// layout, and add, radio, combo and endRow append to it, so the order of calls is the order on
// screen. Nothing is connected here and no radio or check box is checked. Section heights are
// computed from the constants below and a count of rows, so a new row also needs its section's
// count raised. The data area is sized last, from the finished sections.
constexpr int kTitleHeight = 25;
constexpr int kRowHeight = 26;
constexpr int kControlLabelWidth = 142;
constexpr int kVideoLabelWidth = 134;

// Installs the layout on the widget itself, which is what lets layoutOf find it again later. The 1
// pixel margins above and below leave 24 of a 26 pixel row for the controls.
QHBoxLayout* rowLayout(QWidget* row) {
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(6, 1, 6, 1);
  layout->setSpacing(4);
  return layout;
}

// A row: its label of the given width; the caller adds the controls.
QWidget* makeRow(QWidget* parent, QLayout* column, const char* name, const QString& label, int labelWidth) {
  // The label goes in first, so the controls added later stand to its right. Its fixed width makes
  // the controls of a section start at the same x position. The row goes to the end of the column,
  // so rows appear in the order they are made.
  auto* row = new QWidget(parent);
  row->setObjectName(QLatin1String(name));
  row->setFixedHeight(kRowHeight);
  QHBoxLayout* layout = rowLayout(row);
  auto* text = new QLabel(label, row);
  text->setFixedWidth(labelWidth);
  layout->addWidget(text);
  column->addWidget(row);
  return row;
}

// The cast is unchecked: it holds only for widgets whose layout came from rowLayout, directly or
// through makeRow. A widget with a vertical layout, such as a section, must not be passed here or
// to the helpers that use it.
QHBoxLayout* layoutOf(QWidget* row) { return static_cast<QHBoxLayout*>(row->layout()); }

// Names the control, appends it to the row and hands it back with its own type, so that creating
// it and storing it in m_form fit in one statement. The row needs its layout before this call.
template <typename T>
T* add(QWidget* row, T* control, const char* name) {
  control->setObjectName(QLatin1String(name));
  layoutOf(row)->addWidget(control);
  return control;
}

// A radio with its text in a label beside it.
QRadioButton* radio(QWidget* row, const char* name, const QString& text) {
  // The row is the button's parent, and Qt makes radio buttons with the same parent exclusive.
  // Each On/Off pair therefore works on its own without a button group; two pairs in one row would
  // switch each other off.
  auto* button = add(row, new QRadioButton(row), name);
  auto* label = new QLabel(text, row);
  layoutOf(row)->addWidget(label);
  return button;
}

// Takes up the spare width so that the controls stay at the left. Call it after the row's last
// control, because anything added later would land to the right of the gap.
void endRow(QWidget* row) { layoutOf(row)->addStretch(1); }

// Items keep the order of the list, so a position in the list is the index other code sees. The
// expanding width fills the rest of the row, which is why combo rows need no endRow.
CustomComboBox* combo(QWidget* row, const char* name, const QStringList& items) {
  auto* box = add(row, new CustomComboBox(row), name);
  box->addItems(items);
  box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return box;
}

// A section: a title bar with its fold button; the caller adds the body.
QVBoxLayout* sectionLayout(QWidget* section) {
  // Without margins and spacing a section is exactly as high as its title and rows together, which
  // the fixed heights set in buildForm count on.
  auto* layout = new QVBoxLayout(section);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  return layout;
}

// Returns the bar and hands the fold button back through the reference parameter, so one call
// fills two members of m_form. The bar's layout is left open at the right: the caller adds the
// check box or label and then the stretch.
CListTitle* titleBar(QWidget* section, QLayout* column, const char* name, CListButton*& fold, const char* foldName) {
  auto* title = new CListTitle(section);
  title->setObjectName(QLatin1String(name));
  title->setFixedHeight(kTitleHeight);
  auto* bar = new QHBoxLayout(title);
  bar->setContentsMargins(2, 0, 4, 0);
  bar->setSpacing(4);
  fold = new CListButton(title);
  fold->setObjectName(QLatin1String(foldName));
  fold->setFixedSize(22, 22);
  // Clicking the fold button leaves the keyboard focus where it is, for example in a name field
  // that is being edited.
  fold->setFocusPolicy(Qt::NoFocus);
  fold->setFlat(true);
  fold->setIconSize(QSize(16, 16));
  bar->addWidget(fold);
  column->addWidget(title);
  return title;
}

}  // namespace

// Meant to run once per panel: a second run would overwrite the pointers in m_form while the first
// widgets still exist, and the panel would already have its layout.
void ExportWidget::buildForm() {
  ExportWidgetForm& f = m_form;
  setObjectName(QStringLiteral("ExportWidget"));
  setWindowTitle(tr("ExportWidget"));
  resize(358, 516);
  setMinimumSize(358, 339);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  f.m_scrollAreaExport = new QScrollArea(this);
  f.m_scrollAreaExport->setObjectName(QStringLiteral("m_scrollAreaExport"));
  // Lets the content follow the width of the panel, so the expanding combos and edits grow with
  // it.
  f.m_scrollAreaExport->setWidgetResizable(true);
  f.m_scrollAreaExport->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Created without a parent; the scroll area takes ownership in setWidget near the end, after the
  // layout and the content are in place.
  f.m_wiExport = new QWidget();
  f.m_wiExport->setObjectName(QStringLiteral("m_wiExport"));
  auto* exportColumn = sectionLayout(f.m_wiExport);
  f.m_wiExportContainer = new QWidget(f.m_wiExport);
  f.m_wiExportContainer->setObjectName(QStringLiteral("m_wiExportContainer"));
  exportColumn->addWidget(f.m_wiExportContainer);
  // Takes the spare height when the panel is taller than its content, so the sections stay
  // together at the top.
  exportColumn->addStretch(1);
  auto* container = sectionLayout(f.m_wiExportContainer);
  f.m_wiTemplate = new TemplateWidget(f.m_wiExportContainer);
  f.m_wiTemplate->setObjectName(QStringLiteral("m_wiTemplate"));
  f.m_wiTemplate->setMaximumHeight(180);
  container->addWidget(f.m_wiTemplate);
  f.m_wiExportData = new QWidget(f.m_wiExportContainer);
  f.m_wiExportData->setObjectName(QStringLiteral("m_wiExportData"));
  container->addWidget(f.m_wiExportData);
  auto* data = sectionLayout(f.m_wiExportData);

  // ---- Control section ----
  f.m_wiExportParams = new QWidget(f.m_wiExportData);
  f.m_wiExportParams->setObjectName(QStringLiteral("m_wiExportParams"));
  auto* control = sectionLayout(f.m_wiExportParams);
  f.m_wiExportParamsTitle = titleBar(f.m_wiExportParams, control, "m_wiExportParamsTitle", f.m_btnExoportControlList,
                                     "m_btnExoportControlList");
  f.m_labelExportParamsTitle = new QLabel(tr("Export Control"), f.m_wiExportParamsTitle);
  f.m_labelExportParamsTitle->setObjectName(QStringLiteral("m_labelExportParamsTitle"));
  f.m_wiExportParamsTitle->layout()->addWidget(f.m_labelExportParamsTitle);
  // QWidget::layout() returns the base type, which has no addStretch. The cast is valid because
  // titleBar installed a QHBoxLayout.
  static_cast<QHBoxLayout*>(f.m_wiExportParamsTitle->layout())->addStretch(1);
  QWidget* p = f.m_wiExportParams;
  f.m_wiExportFilePath = makeRow(p, control, "m_wiExportFilePath", tr("Bin"), kControlLabelWidth);
  f.m_editExportFilePath = add(f.m_wiExportFilePath, new QLineEdit(f.m_wiExportFilePath), "m_editExportFilePath");
  // The user cannot type a folder here; the text changes only through code.
  f.m_editExportFilePath->setReadOnly(true);
  f.m_btnExportFilePath = add(f.m_wiExportFilePath, new CustomButton(f.m_wiExportFilePath), "m_btnExportFilePath");
  f.m_btnExportFilePath->setText(tr("..."));
  f.m_btnExportFilePath->setFixedWidth(28);
  f.m_wiExportFileName = makeRow(p, control, "m_wiExportFileName", tr("Name"), kControlLabelWidth);
  f.m_editExportFileName = add(f.m_wiExportFileName, new QLineEdit(f.m_wiExportFileName), "m_editExportFileName");
  f.m_wiCSubFolder = makeRow(p, control, "m_wiCSubFolder", tr("Create Sub Folder"), kControlLabelWidth);
  f.m_radioCSubFolderOn = radio(f.m_wiCSubFolder, "m_radioCSubFolderOn", tr("On"));
  f.m_radioCSubFolderOff = radio(f.m_wiCSubFolder, "m_radioCSubFolderOff", tr("Off"));
  endRow(f.m_wiCSubFolder);
  f.m_wiDuplication = makeRow(p, control, "m_wiDuplication", tr("Duplication"), kControlLabelWidth);
  f.m_comboDuplication =
      combo(f.m_wiDuplication, "m_comboDuplication", {tr("Error"), tr("Over Write"), tr("Sub Folder")});
  f.m_wiSendEmail = makeRow(p, control, "m_wiSendEmail", tr("Notification"), kControlLabelWidth);
  f.m_radioNotificationOn = radio(f.m_wiSendEmail, "m_radioNotificationOn", tr("On"));
  f.m_radioNotificationOff = radio(f.m_wiSendEmail, "m_radioNotificationOff", tr("Off"));
  f.m_btnSendEmailSetting = add(f.m_wiSendEmail, new CustomButton(f.m_wiSendEmail), "m_btnSendEmailSetting");
  f.m_btnSendEmailSetting->setText(tr("Setting"));
  endRow(f.m_wiSendEmail);
  f.m_wiFormat = makeRow(p, control, "m_wiFormat", tr("Format"), kControlLabelWidth);
  f.m_comboFormat = combo(f.m_wiFormat, "m_comboFormat",
                          {tr("DPX"), tr("OpenEXR"), tr("OpenEXR (Inject Meta)"), tr("MXF"), tr("CSV (Cooke Lens Meta)"),
                           tr("CSV (Spirit Level Meta)"), tr("CSV (All Meta)")});
  // Six rows under the title: 25 + 6 * 26 = 181 pixels. A seventh makeRow in this section would
  // not fit until the 6 is raised too.
  f.m_wiExportParams->setFixedHeight(kTitleHeight + 6 * kRowHeight);
  data->addWidget(f.m_wiExportParams);

  // ---- Video section ----
  f.m_wiExportVideo = new QWidget(f.m_wiExportData);
  f.m_wiExportVideo->setObjectName(QStringLiteral("m_wiExportVideo"));
  auto* video = sectionLayout(f.m_wiExportVideo);
  f.m_wiExportVideoTitle =
      titleBar(f.m_wiExportVideo, video, "m_wiExportVideoTitle", f.m_btnExoportVideoList, "m_btnExoportVideoList");
  f.m_checkExportVideo = new QCheckBox(f.m_wiExportVideoTitle);
  f.m_checkExportVideo->setObjectName(QStringLiteral("m_checkExportVideo"));
  f.m_wiExportVideoTitle->layout()->addWidget(f.m_checkExportVideo);
  f.m_labelExportVideo = new QLabel(tr("Video"), f.m_wiExportVideoTitle);
  f.m_labelExportVideo->setObjectName(QStringLiteral("m_labelExportVideo"));
  f.m_wiExportVideoTitle->layout()->addWidget(f.m_labelExportVideo);
  static_cast<QHBoxLayout*>(f.m_wiExportVideoTitle->layout())->addStretch(1);
  // The video rows sit in a body widget of their own, while those of the control and audio
  // sections are direct children of the section. One call on this widget therefore reaches all the
  // video rows and leaves the title bar alone.
  f.m_wiVideoSetting = new QWidget(f.m_wiExportVideo);
  f.m_wiVideoSetting->setObjectName(QStringLiteral("m_wiVideoSetting"));
  video->addWidget(f.m_wiVideoSetting);
  auto* rows = sectionLayout(f.m_wiVideoSetting);
  QWidget* v = f.m_wiVideoSetting;
  f.m_wiCodec = makeRow(v, rows, "m_wiCodec", tr("Codec"), kVideoLabelWidth);
  // Starts without items, as do Class and Bit Depth below.
  f.m_comboCodec = combo(f.m_wiCodec, "m_comboCodec", {});
  f.m_wiResolution = makeRow(v, rows, "m_wiResolution", tr("Resolution"), kVideoLabelWidth);
  // These texts do not go through tr, so they read the same in every language.
  f.m_comboResolution = combo(f.m_wiResolution, "m_comboResolution",
                              {QStringLiteral("8192*4320"), QStringLiteral("7680*4320"), QStringLiteral("6144*3240"),
                               QStringLiteral("4096*2160"), QStringLiteral("3840*2160"), QStringLiteral("2048*1080"),
                               QStringLiteral("1920*1080"), QStringLiteral("8192*2160 (De-Ana 2x)"),
                               QStringLiteral("4096*1080 (De-Ana 2x)")});
  f.m_wiClass = makeRow(v, rows, "m_wiClass", tr("Class"), kVideoLabelWidth);
  f.m_comboClass = combo(f.m_wiClass, "m_comboClass", {});
  f.m_wiExportSpeed = makeRow(v, rows, "m_wiExportSpeed", tr("Quality/Speed"), kVideoLabelWidth);
  f.m_radioSpeedOff = radio(f.m_wiExportSpeed, "m_radioSpeedOff", tr("Quality"));
  f.m_radioSpeedOn = radio(f.m_wiExportSpeed, "m_radioSpeedOn", tr("Speed"));
  endRow(f.m_wiExportSpeed);
  f.m_wiExportLetter = makeRow(v, rows, "m_wiExportLetter", tr("Scaling"), kVideoLabelWidth);
  // A plain QComboBox, so the combo helper does not apply and the size policy is repeated by hand
  // to make it fill the row like the others.
  f.m_comboScaling = add(f.m_wiExportLetter, new QComboBox(f.m_wiExportLetter), "m_comboScaling");
  f.m_comboScaling->addItems({tr("Entire Fit"), tr("Crop and Fit")});
  f.m_comboScaling->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  f.m_wiUnsqueeze = makeRow(v, rows, "m_wiUnsqueeze", tr("Desqueeze"), kVideoLabelWidth);
  // The position counts, as desqueezeCode() gives the index: "x1.5" is 3. "x1" must stay first,
  // because 0 is also the answer while the row is disabled.
  f.m_cmbUnsqueeze = combo(f.m_wiUnsqueeze, "m_cmbUnsqueeze",
                           {tr("x1"), tr("x1.25"), tr("x1.3"), tr("x1.5"), tr("x1.65"), tr("x1.8"), tr("x2.0")});
  f.m_wiAspectMarker = makeRow(v, rows, "m_wiAspectMarker", tr("Aspect Marker"), kVideoLabelWidth);
  f.m_rdoAspectMarkerOn = radio(f.m_wiAspectMarker, "m_rdoAspectMarkerOn", tr("On"));
  f.m_rdoAspectMarkerOff = radio(f.m_wiAspectMarker, "m_rdoAspectMarkerOff", tr("Off"));
  endRow(f.m_wiAspectMarker);
  f.m_wiDepth = makeRow(v, rows, "m_wiDepth", tr("Bit Depth"), kVideoLabelWidth);
  f.m_comboDepth = combo(f.m_wiDepth, "m_comboDepth", {});
  f.m_wiBake = makeRow(v, rows, "m_wiBake", tr("Bake"), kVideoLabelWidth);
  // Here the text counts: bakeIndex() looks it up in the bake-name list, and initColourFlag()
  // singles out "Input Setting Only" and "ALL". A changed text has to be changed there as well.
  f.m_comboBake = combo(f.m_wiBake, "m_comboBake",
                        {tr("Q-Gamut/Linear"), tr("Q-Gamut/Q-Log2"), tr("ACES/Linear"), tr("Q-Gamut3/Linear"),
                         tr("Q-Gamut3/Q-Log3"), tr("Q-Gamut3.Cine/Q-Log3"), tr("Input Setting Only"), tr("ALL")});
  f.m_wiDelimiter = makeRow(v, rows, "m_wiDelimiter", tr("Delimiter"), kVideoLabelWidth);
  f.m_comboDelimiter = combo(f.m_wiDelimiter, "m_comboDelimiter", {tr("."), tr("-"), tr("_")});
  f.m_wiVideoNameDigit = makeRow(v, rows, "m_wiVideoNameDigit", tr("Number of Digits"), kVideoLabelWidth);
  f.m_spinVideoNameDigit = add(f.m_wiVideoNameDigit, new QSpinBox(f.m_wiVideoNameDigit), "m_spinVideoNameDigit");
  f.m_spinVideoNameDigit->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
  // The range lifts the spin box's initial 0 to 4; the next line then sets the starting value 5.
  f.m_spinVideoNameDigit->setRange(4, 10);
  f.m_spinVideoNameDigit->setValue(5);
  f.m_spinVideoNameDigit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  f.m_wiVideoNameStart = makeRow(v, rows, "m_wiVideoNameStart", tr("Start"), kVideoLabelWidth);
  f.m_editExportStart = add(f.m_wiVideoNameStart, new QLineEdit(f.m_wiVideoNameStart), "m_editExportStart");
  f.m_editExportStart->setMaxLength(12);
  f.m_editExportStart->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
  f.m_editExportStart->setAcceptDrops(false);
  f.m_editExportStart->setInputMethodHints(Qt::ImhNone);
  f.m_spinVideoNameStart = add(f.m_wiVideoNameStart, new QDoubleSpinBox(f.m_wiVideoNameStart), "m_spinVideoNameStart");
  // The start has two controls, a line edit for text and this narrow spin box beside it. Its
  // height of 24 is the row's 26 less the two 1 pixel margins.
  f.m_spinVideoNameStart->setFixedSize(20, 24);
  // No decimals, so the double spin box holds whole numbers only. The range is needed because the
  // default maximum of 99.99 would cap the value.
  f.m_spinVideoNameStart->setDecimals(0);
  f.m_spinVideoNameStart->setRange(0, 99999);
  f.m_spinVideoNameStart->setValue(0);
  f.m_wiExportASCCDL = makeRow(v, rows, "m_wiExportASCCDL", tr("ASC-CDL"), kVideoLabelWidth);
  f.m_radioASCOn = radio(f.m_wiExportASCCDL, "m_radioASCOn", tr("On"));
  f.m_radioASCOff = radio(f.m_wiExportASCCDL, "m_radioASCOff", tr("Off"));
  endRow(f.m_wiExportASCCDL);
  f.m_wiFlip = makeRow(v, rows, "m_wiFlip", tr("Flip"), kVideoLabelWidth);
  f.m_comboFlip = combo(f.m_wiFlip, "m_comboFlip", {tr("Unturned"), tr("Flip H"), tr("Flip V"), tr("Flip HV")});
  // Must equal the number of makeRow calls on the video body. It sizes both the body, 14 * 26 =
  // 364 pixels, and the section with its title, 389 pixels, so the two stay in step.
  constexpr int kVideoRows = 14;
  f.m_wiVideoSetting->setFixedHeight(kVideoRows * kRowHeight);
  f.m_wiExportVideo->setFixedHeight(kTitleHeight + kVideoRows * kRowHeight);
  data->addWidget(f.m_wiExportVideo);

  // ---- Audio section ----
  f.m_wiExportAudio = new QWidget(f.m_wiExportData);
  f.m_wiExportAudio->setObjectName(QStringLiteral("m_wiExportAudio"));
  auto* audio = sectionLayout(f.m_wiExportAudio);
  f.m_wiExportAudioTitle =
      titleBar(f.m_wiExportAudio, audio, "m_wiExportAudioTitle", f.m_btnExoportAudioList, "m_btnExoportAudioList");
  f.m_checkExportAudio = new QCheckBox(f.m_wiExportAudioTitle);
  f.m_checkExportAudio->setObjectName(QStringLiteral("m_checkExportAudio"));
  f.m_wiExportAudioTitle->layout()->addWidget(f.m_checkExportAudio);
  f.m_labelExportAudio = new QLabel(tr("Audio"), f.m_wiExportAudioTitle);
  f.m_labelExportAudio->setObjectName(QStringLiteral("m_labelExportAudio"));
  f.m_wiExportAudioTitle->layout()->addWidget(f.m_labelExportAudio);
  static_cast<QHBoxLayout*>(f.m_wiExportAudioTitle->layout())->addStretch(1);
  QWidget* a = f.m_wiExportAudio;
  f.m_wiAudioParamCheck = makeRow(a, audio, "m_wiAudioParamCheck", tr("All"), kVideoLabelWidth);
  f.m_btnAudioSelect = add(f.m_wiAudioParamCheck, new QPushButton(f.m_wiAudioParamCheck), "m_btnAudioSelect");
  f.m_btnAudioSelect->setFlat(true);
  f.m_btnAudioSelect->setFixedSize(20, 20);
  f.m_btnAudioSelect->setIconSize(QSize(18, 18));
  endRow(f.m_wiAudioParamCheck);
  // Entry k stands for channels 2k+1 and 2k+2: k = 4 is "9-10" and belongs to m_checkAudioOption5.
  // The same k is the bit number in channelPairMask(), so the order must not change.
  const char* const pairNames[8] = {"1-2", "3-4", "5-6", "7-8", "9-10", "11-12", "13-14", "15-16"};
  const char* const boxNames[8] = {"m_checkAudioOption1", "m_checkAudioOption2", "m_checkAudioOption3",
                                   "m_checkAudioOption4", "m_checkAudioOption5", "m_checkAudioOption6",
                                   "m_checkAudioOption7", "m_checkAudioOption8"};
  // Two rows of four boxes: the first takes k = 0 to 3, the second k = 4 to 7. They have no
  // leading label, so they are built with rowLayout instead of makeRow.
  for (int half = 0; half < 2; ++half) {
    QWidget* row = new QWidget(a);
    row->setObjectName(half == 0 ? QStringLiteral("m_wiAudioParam1") : QStringLiteral("m_wiAudioParam2"));
    row->setFixedHeight(kRowHeight);
    QHBoxLayout* layout = rowLayout(row);
    for (int k = half * 4; k < half * 4 + 4; ++k) {
      auto* box = new QCheckBox(row);
      box->setObjectName(QLatin1String(boxNames[k]));
      layout->addWidget(box);
      layout->addWidget(new QLabel(tr(pairNames[k]), row));
      m_form.m_checkAudioOption[static_cast<std::size_t>(k)] = box;
    }
    layout->addStretch(1);
    audio->addWidget(row);
    (half == 0 ? f.m_wiAudioParam1 : f.m_wiAudioParam2) = row;
  }
  // Three rows, the "All" row and the two rows of pairs: 25 + 3 * 26 = 103 pixels.
  f.m_wiExportAudio->setFixedHeight(kTitleHeight + 3 * kRowHeight);
  data->addWidget(f.m_wiExportAudio);
  // setFixedHeight resizes a widget at once, so height() is already right although nothing has
  // been shown: 181 + 389 + 103 = 673 pixels. This has to come after the three sections have their
  // heights.
  f.m_wiExportData->setFixedHeight(f.m_wiExportParams->height() + f.m_wiExportVideo->height() +
                                   f.m_wiExportAudio->height());

  f.m_scrollAreaExport->setWidget(f.m_wiExport);
  outer->addWidget(f.m_scrollAreaExport);

  // ---- Bottom bar ----
  f.m_wiExportBtnControl = new QWidget(this);
  f.m_wiExportBtnControl->setObjectName(QStringLiteral("m_wiExportBtnControl"));
  f.m_wiExportBtnControl->setFixedHeight(34);
  // Gives the bar the same kind of layout as a row, so combo and add work on it although makeRow
  // did not create it.
  QHBoxLayout* bottom = rowLayout(f.m_wiExportBtnControl);
  bottom->addWidget(new QLabel(tr("Clip Source"), f.m_wiExportBtnControl));
  // The order must match the ClipSource values: "Viewer" is 0, "Selected Clips" 1, "Bin " 2 and
  // "EDL" 3. The trailing space makes "Bin " a different translation key from the "Bin" label of
  // the folder row.
  f.m_comboClipSource = combo(f.m_wiExportBtnControl, "m_comboClipSource",
                              {tr("Viewer"), tr("Selected Clips"), tr("Bin "), tr("EDL")});
  f.m_btnExport = add(f.m_wiExportBtnControl, new CustomButton(f.m_wiExportBtnControl), "m_btnExport");
  f.m_btnExport->setText(tr("Submit"));
  // Added to the panel's own layout and not to the scrolled content, so the clip source and
  // "Submit" stay visible while the sections scroll.
  outer->addWidget(f.m_wiExportBtnControl);
}
