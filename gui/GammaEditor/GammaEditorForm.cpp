// The gamma editor window's form: the widget tree with its object names,
// texts, sizes, combo entries and icons. The settings made on these widgets
// (ranges, columns, check states, connections) are made by the constructor.
#include "GammaEditor.h"

#include "GammaTree.h"
#include "GammaViewResources.h"
#include "UiGamma.h"
#include "WexCurveEditor.h"
#include "WexParameterEditor.h"
#include "CommonUi/valuecontrols.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QVBoxLayout>



namespace {

// Sizes in pixels shared by the rows below. kRowHeight fixes the button bars, kLabelWidth the
// labels of the combo rows, and kParamRowHeight both halves of each slider row.
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 26;
constexpr int kRowHeight = 30;
constexpr int kLabelWidth = 60;
constexpr int kParamRowHeight = 38;

QWidget* makeContainer(QWidget* parent, const char* name) {
  // The parent owns the new widget, here and in the other helpers, so nothing made in this form is
  // deleted by hand. The object name is what style sheets and findChild go by, so changing it can
  // break them without a compile error.
  auto* w = new QWidget(parent);
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

QHBoxLayout* rowLayout(QWidget* row, const char* name) {
  // Constructing the layout with row installs it there. A widget can have only one layout, so this
  // may be called just once per row.
  auto* layout = new QHBoxLayout(row);
  layout->setObjectName(QString::fromLatin1(name));
  // Without zero margins the style's default margins would eat into rows fixed at 30 pixels and
  // squeeze their 26 pixel buttons.
  layout->setContentsMargins(0, 0, 0, 0);
  return layout;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text, bool toggle, QSize size) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setCheckable(toggle);
  // A default QSize() is invalid and leaves the button to its layout; any valid size fixes both
  // width and height.
  if (size.isValid()) button->setFixedSize(size);
  return button;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, int width = -1) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  // The default of -1 leaves the label at its natural width.
  if (width > 0) label->setFixedWidth(width);
  return label;
}

QCheckBox* makeCheck(QWidget* parent, const char* name, const QString& text) {
  auto* box = new QCheckBox(text, parent);
  box->setObjectName(QString::fromLatin1(name));
  return box;
}

// A row of a label (60 wide) and a combo box with the given entries.
QComboBox* makeComboRow(QWidget* row, const char* layoutName, const char* labelName, const QString& label,
                        const char* comboName, const QStringList& entries) {
  // The row widget must not have a layout yet, since rowLayout installs one.
  QHBoxLayout* layout = rowLayout(row, layoutName);
  layout->addWidget(makeLabel(row, labelName, label, kLabelWidth));
  auto* combo = new QComboBox(row);
  combo->setObjectName(QString::fromLatin1(comboName));
  // Filling an empty combo box makes the first entry current. The order of entries sets the index
  // the combo reports, so it must not be changed without checking the code that uses the index.
  combo->addItems(entries);
  layout->addWidget(combo);
  return combo;
}

}  // namespace

void GammaEditor::setupUi() {
  // The resources are set up before anything else because the arrow icons further down are read
  // from ":/" paths.
  gammaeditor::initResources();
  setWindowTitle(tr("GammaEditor"));
  resize(1334, 926);
  // The parts with fixed or minimum widths need 200 for the library, 300 for the parameter panel
  // and 550 for the curve view, 1050 in all; 1150 leaves 100 for margins, spacing and the splitter
  // handle.
  setMinimumWidth(1150);
  const QSize button(kButtonWidth, kButtonHeight);

  horizontalLayout_15 = new QHBoxLayout(this);
  horizontalLayout_15->setObjectName(QStringLiteral("horizontalLayout_15"));
  horizontalLayout_15->setSpacing(0);
  horizontalLayout_15->setContentsMargins(6, 6, 6, 6);
  splitter = new QSplitter(Qt::Horizontal, this);
  splitter->setObjectName(QStringLiteral("splitter"));
  // Dragging the handle can shrink a pane only to its minimum width and never hide it.
  splitter->setChildrenCollapsible(false);
  horizontalLayout_15->addWidget(splitter);

  // Library pane.
  widget = makeContainer(splitter, "widget");
  widget->setMinimumWidth(200);
  auto* verticalLayout = new QVBoxLayout(widget);
  verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
  verticalLayout->setContentsMargins(0, 0, 0, 0);
  m_treeWidget = new GammaTree(widget);
  m_treeWidget->setObjectName(QStringLiteral("m_treeWidget"));
  verticalLayout->addWidget(m_treeWidget);
  widget_2 = makeContainer(widget, "widget_2");
  QHBoxLayout* libraryRow = rowLayout(widget_2, "horizontalLayout_2");
  m_btnImportGamma = makeButton(widget_2, "m_btnImportGamma", tr("Import"), false, button);
  m_btnSaveGamma = makeButton(widget_2, "m_btnSaveGamma", tr("Save"), false, button);
  libraryRow->addWidget(m_btnImportGamma);
  libraryRow->addWidget(m_btnSaveGamma);
  // The trailing stretch takes the spare width, so the buttons stay at the left at their fixed
  // size. The other button rows use the same means.
  libraryRow->addStretch();
  verticalLayout->addWidget(widget_2);
  // addWidget places the pane last in the splitter, so the library is on the left and the edit
  // pane, added at the very end, on the right.
  splitter->addWidget(widget);

  // Edit pane.
  m_widgetEdit = makeContainer(splitter, "m_widgetEdit");
  auto* verticalLayout_4 = new QVBoxLayout(m_widgetEdit);
  verticalLayout_4->setObjectName(QStringLiteral("verticalLayout_4"));
  // At least 700 px wide, and never narrower than its rows need: a fixed
  // minimum would let the splitter squeeze the curve view and the Camera
  // Process row out of sight.
  verticalLayout_4->addSpacerItem(new QSpacerItem(700, 0, QSizePolicy::Minimum, QSizePolicy::Fixed));
  widget_3 = makeContainer(m_widgetEdit, "widget_3");
  widget_3->setFixedHeight(kRowHeight);
  QHBoxLayout* modeBar = rowLayout(widget_3, "horizontalLayout_3");
  // The toggle buttons made in this form are only checkable; no exclusive group is set up here, so
  // keeping one of a set checked is left to the code that uses them.
  m_btnEdit = makeButton(widget_3, "m_btnEdit", tr("Edit"), true, button);
  m_btnGammaGroup = makeButton(widget_3, "m_btnGammaGroup", tr("Gamma Group"), true, QSize(90, kButtonHeight));
  modeBar->addWidget(m_btnEdit);
  modeBar->addWidget(m_btnGammaGroup);
  modeBar->addStretch();
  verticalLayout_4->addWidget(widget_3);

  widget_18 = makeContainer(m_widgetEdit, "widget_18");
  // The four numbered parts below all become neighbours in this one row. None is hidden here, so
  // which of them show at a time has to be decided outside this function.
  auto* horizontalLayout_16 = new QHBoxLayout(widget_18);
  horizontalLayout_16->setObjectName(QStringLiteral("horizontalLayout_16"));
  horizontalLayout_16->setContentsMargins(0, 0, 0, 0);
  // With stretch 1 against 0 for the mode bar, this area takes all the extra height.
  verticalLayout_4->addWidget(widget_18, 1);

  // 1. Parametric and free-edit panel.
  m_widgetParamAndFreeEdit = makeContainer(widget_18, "m_widgetParamAndFreeEdit");
  // The width is fixed, so when the window grows the gain goes to the parts beside it, which are
  // added with stretch 1.
  m_widgetParamAndFreeEdit->setFixedWidth(300);
  auto* verticalLayout_7 = new QVBoxLayout(m_widgetParamAndFreeEdit);
  verticalLayout_7->setObjectName(QStringLiteral("verticalLayout_7"));
  verticalLayout_7->setContentsMargins(0, 0, 0, 0);
  m_widgetEditMode = makeContainer(m_widgetParamAndFreeEdit, "m_widgetEditMode");
  m_widgetEditMode->setFixedHeight(kRowHeight);
  QHBoxLayout* editModeRow = rowLayout(m_widgetEditMode, "horizontalLayout_6");
  // No fixed size is given, so the equal stretch of 1 below splits the panel's width evenly
  // between the two buttons.
  m_btnParam = makeButton(m_widgetEditMode, "m_btnParam", tr("Parametric"), true, QSize());
  m_btnFreeEdit = makeButton(m_widgetEditMode, "m_btnFreeEdit", tr("Free Edit"), true, QSize());
  editModeRow->addWidget(m_btnParam, 1);
  editModeRow->addWidget(m_btnFreeEdit, 1);
  verticalLayout_7->addWidget(m_widgetEditMode);

  // Both combo boxes share this list, so the same index means the same entry in each of them.
  const QStringList transfer{tr("SDR"), tr("HLG"), tr("RUri3")};
  m_eotfGroup = makeContainer(m_widgetParamAndFreeEdit, "m_eotfGroup");
  m_cmbEOTF = makeComboRow(m_eotfGroup, "horizontalLayout_eotf", "label_eotf", tr("EOTF"), "m_cmbEOTF", transfer);
  verticalLayout_7->addWidget(m_eotfGroup);
  m_ootfGroup = makeContainer(m_widgetParamAndFreeEdit, "m_ootfGroup");
  m_cmbOOTF = makeComboRow(m_ootfGroup, "horizontalLayout_ootf", "label_ootf", tr("OOTF"), "m_cmbOOTF", transfer);
  verticalLayout_7->addWidget(m_ootfGroup);
  widget_dr = makeContainer(m_widgetParamAndFreeEdit, "widget_dr");
  m_cmbDRange = makeComboRow(widget_dr, "horizontalLayout_dr", "label_dr", tr("D-Range"), "m_cmbDRange",
                             {tr("1310%")});
  verticalLayout_7->addWidget(widget_dr);

  m_widgetParam = makeContainer(m_widgetParamAndFreeEdit, "m_widgetParam");
  formLayout = new QFormLayout(m_widgetParam);
  formLayout->setObjectName(QStringLiteral("formLayout"));
  formLayout->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // With no spacing between rows, the nine sliders take 9 x 38 = 342 pixels of height, plus the
  // layout's margins.
  formLayout->setVerticalSpacing(0);
  // The last field is the address of a member pointer, not a widget. That lets the loop create
  // each slider and store it in the right member.
  struct SliderRow {
    const char* label;
    const char* text;
    const char* name;
    SmallWidget** slider;
  };
  // QT_TR_NOOP only marks the texts for translation and leaves them unchanged; the tr() call in
  // the loop does the lookup. The order of the entries is the order on screen.
  const SliderRow rows[] = {
      {"label_gain", QT_TR_NOOP("Gain"), "m_sliderGain", &m_sliderGain},
      {"label_black", QT_TR_NOOP("Black"), "m_sliderBlack", &m_sliderBlack},
      {"label_contrast", QT_TR_NOOP("Contrast"), "m_sliderContrast", &m_sliderContrast},
      {"label_dark", QT_TR_NOOP("Dark"), "m_sliderDark", &m_sliderDark},
      {"label_shadow", QT_TR_NOOP("Shadow"), "m_sliderShadow", &m_sliderShadow},
      {"label_gray", QT_TR_NOOP("Gray"), "m_sliderGray", &m_sliderGray},
      {"label_highlight", QT_TR_NOOP("Highlight"), "m_sliderHighlight", &m_sliderHighlight},
      {"label_peak", QT_TR_NOOP("Peak"), "m_sliderPeak", &m_sliderPeak},
      {"label_softclip", QT_TR_NOOP("Soft Clip"), "m_sliderSoftClip", &m_sliderSoftClip},
  };
  for (const SliderRow& row : rows) {
    QLabel* label = makeLabel(m_widgetParam, row.label, tr(row.text));
    label->setFixedHeight(kParamRowHeight);
    auto* slider = new SmallWidget(m_widgetParam);
    slider->setObjectName(QString::fromLatin1(row.name));
    slider->setFixedHeight(kParamRowHeight);
    *row.slider = slider;
    // The comparison is between addresses of members, so it picks the peak row whatever its text
    // or translation. That row's label is kept in a member, while the other labels can be reached
    // only through their object names or the layout.
    if (row.slider == &m_sliderPeak) m_labelPeak = label;
    // Label and slider have the same fixed height, which keeps the two columns aligned.
    formLayout->addRow(label, slider);
  }
  verticalLayout_7->addWidget(m_widgetParam);

  // The Wex parameters sit in the same column as the sliders and the free-edit table, above the
  // shared stretch.
  m_wexParam = new WexParameterEditor(m_widgetParamAndFreeEdit);
  m_wexParam->setObjectName(QStringLiteral("m_wexParam"));
  verticalLayout_7->addWidget(m_wexParam);

  m_widgetFreeEdit = makeContainer(m_widgetParamAndFreeEdit, "m_widgetFreeEdit");
  auto* freeEditLayout = new QVBoxLayout(m_widgetFreeEdit);
  freeEditLayout->setObjectName(QStringLiteral("verticalLayout_6"));
  freeEditLayout->setContentsMargins(0, 0, 0, 0);
  m_tableWidgetFreeEdit = new FreeEditTable(m_widgetFreeEdit);
  m_tableWidgetFreeEdit->setObjectName(QStringLiteral("m_tableWidgetFreeEdit"));
  // The minimum keeps the table usable, because the stretch below it competes for the column's
  // height.
  m_tableWidgetFreeEdit->setMinimumHeight(280);
  freeEditLayout->addWidget(m_tableWidgetFreeEdit);
  verticalLayout_7->addWidget(m_widgetFreeEdit);
  // The stretch stands between the editors and the history row, so Undo and Redo stay at the
  // bottom even when editors above are hidden.
  verticalLayout_7->addStretch();

  widget_5 = makeContainer(m_widgetParamAndFreeEdit, "widget_5");
  QHBoxLayout* historyRow = rowLayout(widget_5, "horizontalLayout_5");
  m_btnUndo = makeButton(widget_5, "m_btnUndo", tr("Undo"), false, button);
  m_btnRedo = makeButton(widget_5, "m_btnRedo", tr("Redo"), false, button);
  historyRow->addWidget(m_btnUndo);
  historyRow->addWidget(m_btnRedo);
  historyRow->addStretch();
  verticalLayout_7->addWidget(widget_5);
  // Added without a stretch factor, in keeping with its fixed width.
  horizontalLayout_16->addWidget(m_widgetParamAndFreeEdit);

  // 2. Classic curve view.
  m_widgetGmEdit = makeContainer(widget_18, "m_widgetGmEdit");
  m_widgetGmEdit->setMinimumWidth(550);
  auto* verticalLayout_3 = new QVBoxLayout(m_widgetGmEdit);
  verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
  verticalLayout_3->setContentsMargins(0, 0, 0, 0);
  widget_14 = makeContainer(m_widgetGmEdit, "widget_14");
  widget_14->setFixedHeight(kRowHeight);
  QHBoxLayout* viewRow = rowLayout(widget_14, "horizontalLayout_14");
  m_btnLinear = makeButton(widget_14, "m_btnLinear", tr("Linear"), true, button);
  m_btnLog = makeButton(widget_14, "m_btnLog", tr("Log"), true, button);
  m_btnLook = makeButton(widget_14, "m_btnLook", tr("Look"), true, button);
  m_btnIRE = makeButton(widget_14, "m_btnIRE", tr("IRE"), true, button);
  m_btnNits = makeButton(widget_14, "m_btnNits", tr("nits"), true, button);
  viewRow->addWidget(m_btnLinear);
  viewRow->addWidget(m_btnLog);
  viewRow->addWidget(m_btnLook);
  // The stretch in the middle separates the three view buttons on the left from the two unit
  // buttons on the right.
  viewRow->addStretch();
  viewRow->addWidget(m_btnIRE);
  viewRow->addWidget(m_btnNits);
  verticalLayout_3->addWidget(widget_14);
  m_widgetGamma = new UiGamma(m_widgetGmEdit);
  m_widgetGamma->setObjectName(QStringLiteral("m_widgetGamma"));
  // The curve takes all the height left by the button row above and the two rows of check boxes
  // below.
  verticalLayout_3->addWidget(m_widgetGamma, 1);

  widget_16 = makeContainer(m_widgetGmEdit, "widget_16");
  // This is an upper limit rather than a fixed height, so the row may be lower if its contents
  // need less.
  widget_16->setMaximumHeight(40);
  QHBoxLayout* curveRow = rowLayout(widget_16, "horizontalLayout_17");
  curveRow->addWidget(makeLabel(widget_16, "label_curveControl", tr("Curve Control")));
  m_chkBlackClip = makeCheck(widget_16, "m_chkBlackClip", tr("Black Clip"));
  m_chkHighlightClip = makeCheck(widget_16, "m_chkHighlightClip", tr("Highlight Clip"));
  curveRow->addWidget(m_chkBlackClip);
  curveRow->addWidget(m_chkHighlightClip);
  curveRow->addStretch();
  curveRow->addWidget(makeLabel(widget_16, "label_spinPeak", tr("Peak")));
  m_spinPeak = new QSpinBox(widget_16);
  m_spinPeak->setObjectName(QStringLiteral("m_spinPeak"));
  // The range must be set before the value: a new spin box allows 0 to 99, so setting 1000 first
  // would leave it at 99, which the range would then raise to 100.
  m_spinPeak->setRange(100, 2000);
  m_spinPeak->setValue(1000);
  curveRow->addWidget(m_spinPeak);
  curveRow->addWidget(makeLabel(widget_16, "label_nits", tr("nits")));
  verticalLayout_3->addWidget(widget_16);

  widget_4 = makeContainer(m_widgetGmEdit, "widget_4");
  QHBoxLayout* processRow = rowLayout(widget_4, "horizontalLayout_4");
  processRow->addWidget(makeLabel(widget_4, "label_cameraProcess", tr("Camera Process")));
  m_chkBlackClipOff = makeCheck(widget_4, "m_chkBlackClipOff", tr("Black Clip Off"));
  m_chkGammaFix = makeCheck(widget_4, "m_chkGammaFix", tr("Gamma Fix"));
  m_chkKneeOff = makeCheck(widget_4, "m_chkKneeOff", tr("Knee Off"));
  m_chkCameraBlack0 = makeCheck(widget_4, "m_chkCameraBlack0", tr("Camera Black 0"));
  // The order in this list is the order on screen, from left to right.
  for (QCheckBox* box : {m_chkBlackClipOff, m_chkGammaFix, m_chkKneeOff, m_chkCameraBlack0}) processRow->addWidget(box);
  processRow->addStretch();
  verticalLayout_3->addWidget(widget_4);
  horizontalLayout_16->addWidget(m_widgetGmEdit, 1);

  // 3. Wex curve editor.
  m_wexEditor = new WexCurveEditor(widget_18);
  m_wexEditor->setObjectName(QStringLiteral("m_wexEditor"));
  // This editor and the classic curve view have the same stretch, so they would share the width if
  // both were visible.
  horizontalLayout_16->addWidget(m_wexEditor, 1);

  // 4. Groups.
  m_widgetGroup = makeContainer(widget_18, "m_widgetGroup");
  auto* verticalLayout_5 = new QVBoxLayout(m_widgetGroup);
  verticalLayout_5->setObjectName(QStringLiteral("verticalLayout_5"));
  verticalLayout_5->setContentsMargins(0, 0, 0, 0);
  // The group table stands above the table of the group's items. Neither has a stretch factor, and
  // each keeps at least 200 pixels of height.
  m_tableWidgetGroup = new GammaGroupTable(m_widgetGroup);
  m_tableWidgetGroup->setObjectName(QStringLiteral("m_tableWidgetGroup"));
  m_tableWidgetGroup->setMinimumHeight(200);
  verticalLayout_5->addWidget(m_tableWidgetGroup);
  m_tableWidgetGroupItem = new GammaGroupItemTable(m_widgetGroup);
  m_tableWidgetGroupItem->setObjectName(QStringLiteral("m_tableWidgetGroupItem"));
  m_tableWidgetGroupItem->setMinimumHeight(200);
  verticalLayout_5->addWidget(m_tableWidgetGroupItem);
  widget_15 = makeContainer(m_widgetGroup, "widget_15");
  // The suffix keeps this object name distinct from horizontalLayout_15, which is the window's
  // outer layout.
  QHBoxLayout* groupRow = rowLayout(widget_15, "horizontalLayout_15b");
  // The two arrow buttons have no text, so without their icons they would be blank.
  m_btnUp = makeButton(widget_15, "m_btnUp", QString(), false, QSize(36, kButtonHeight));
  m_btnDown = makeButton(widget_15, "m_btnDown", QString(), false, QSize(36, kButtonHeight));
  QIcon up(QStringLiteral(":/icons/K90_image/icon/Icon_MoveUp.png"));
  // The second file is used while the button is disabled; without it Qt would derive a greyed
  // picture from the normal one.
  up.addFile(QStringLiteral(":/icons/K90_image/icon/Icon_MoveUp_disable.png"), QSize(), QIcon::Disabled);
  QIcon down(QStringLiteral(":/icons/K90_image/icon/Icon_MoveDown.png"));
  down.addFile(QStringLiteral(":/icons/K90_image/icon/Icon_MoveDown_disable.png"), QSize(), QIcon::Disabled);
  m_btnUp->setIcon(up);
  m_btnDown->setIcon(down);
  // In a button of 36 x 26, an icon of 22 x 18 leaves 7 pixels on each side and 4 above and below.
  m_btnUp->setIconSize(QSize(22, 18));
  m_btnDown->setIconSize(QSize(22, 18));
  m_btnGroupExport = makeButton(widget_15, "m_btnGroupExport", tr("Export"), false, button);
  groupRow->addWidget(m_btnUp);
  groupRow->addWidget(m_btnDown);
  // The stretch here keeps the arrows at the left and pushes Export to the right edge.
  groupRow->addStretch();
  groupRow->addWidget(m_btnGroupExport);
  verticalLayout_5->addWidget(widget_15);
  horizontalLayout_16->addWidget(m_widgetGroup, 1);

  // The edit pane goes in once its contents are complete, to the right of the library pane.
  splitter->addWidget(m_widgetEdit);
}
