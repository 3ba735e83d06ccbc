/*
 * Builds the widget tree of a parameter panel in code and fills in its captions. Small file-local
 * helpers each make one kind of piece, such as a title bar, a value row, a gap or a combo box,
 * give it an object name and put it into the layout they are passed. setupUi strings these calls
 * together from the top of the panel to the bottom and stores the resulting pointers in the form's
 * members. retranslateUi then writes the texts through those members, so it can run only once they
 * are all set. Signal hookup by object name comes last, when the tree is complete.
 */
#include "ParameterSetting/cparametersettingform.h"

#include "CommonUi/customcontrols.h"
#include "ParameterSetting/ccurveadjustment.h"
#include "ParameterSetting/parametercinemawidget.h"
#include "ParameterSetting/parametervideowidget.h"
#include "ParameterSetting/templatewidget.h"
#include "CommonUi/valuecontrols.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMetaObject>
#include <QScrollArea>
#include <QSpacerItem>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

// Qt's own upper limit for a widget dimension (QWIDGETSIZE_MAX, 2^24 - 1). Passed as a maximum, it
// means that the size is not limited.
constexpr int kMaxSize = 16777215;

// Returns the pointer with its concrete type, so creation, naming and assignment fit in one
// expression. T must derive from QObject, which holds for widgets and layouts but not for
// QSpacerItem; that is why the spacers below stay unnamed. The names matter at run time:
// connectSlotsByName matches slots against them, so a renamed object loses its automatic
// connection without a compile error.
template <typename T>
T* named(T* object, const char* name) {
  object->setObjectName(QString::fromLatin1(name));
  return object;
}

// Constructing the layout with a widget installs it as that widget's layout. Qt allows one per
// widget and refuses a second with a warning, so call this once for each widget. The widget then
// owns the layout.
QHBoxLayout* rowLayout(QWidget* on, const char* name, int spacing, int left, int top, int right, int bottom) {
  auto* layout = named(new QHBoxLayout(on), name);
  layout->setSpacing(spacing);
  layout->setContentsMargins(left, top, right, bottom);
  return layout;
}

// With no spacing and no margins, the height of a column is exactly the sum of its parts. The
// fixed section heights in setupUi rely on that, and gaps are therefore separate widgets made by
// spacing().
QVBoxLayout* columnLayout(QWidget* on, const char* name) {
  auto* layout = named(new QVBoxLayout(on), name);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  return layout;
}

// An empty widget of fixed height in a section's column.
QWidget* spacing(QWidget* section, QVBoxLayout* column, const char* name, int height) {
  auto* widget = named(new QWidget(section), name);
  // The gap is a real widget rather than a spacer item, so it has a name and can be shown or
  // hidden through the returned pointer. Its height counts towards the fixed height of the section
  // around it.
  widget->setFixedHeight(height);
  column->addWidget(widget);
  return widget;
}

// Equal minimum and maximum pin the width, so fields in rows with the same margin line up whatever
// the text length; a long translation does not widen the column. The text stays empty until
// retranslateUi sets it.
QLabel* caption(QWidget* parent, QHBoxLayout* layout, const char* name, int width) {
  auto* label = named(new QLabel(parent), name);
  label->setMinimumWidth(width);
  label->setMaximumWidth(width);
  layout->addWidget(label);
  return label;
}

// A section's title bar with its collapse button; the caller adds the rest.
CListTitle* titleBar(QWidget* section, QVBoxLayout* column, const char* name, QHBoxLayout*& layout,
                     const char* layoutName, int layoutSpacing, int left, CListButton*& button,
                     const char* buttonName, int buttonWidth) {
  // The bar is 25 high, a figure that enters each section height worked out in setupUi.
  auto* title = named(new CListTitle(section), name);
  title->setFixedHeight(25);
  // Qt passes a widget's locale on to children that have none of their own, so the contents of the
  // title bar follow this one instead of the system locale.
  title->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
  // The layout goes back to the caller through the reference, because the check box, caption,
  // spacer and buttons are appended to it afterwards. Items appear in the order they are added,
  // and the collapse button created here is the leftmost.
  layout = rowLayout(title, layoutName, layoutSpacing, left, 0, 2, 0);
  button = named(new CListButton(title), buttonName);
  button->setMinimumSize(buttonWidth, 22);
  button->setMaximumSize(buttonWidth, 22);
  button->setFocusPolicy(Qt::NoFocus);
  button->setFlat(true);
  button->setIconSize(QSize(16, 16));
  // One icon carries two pictures. A Qt button drawn in the standard way takes the Off picture
  // while unchecked and the On picture while checked, so no slot has to swap icons.
  QIcon arrow;
  arrow.addFile(QStringLiteral(":/icons/K90_image/icon/Icon_Arrow_down_pressed.png"), QSize(), QIcon::Normal,
                QIcon::Off);
  arrow.addFile(QStringLiteral(":/icons/K90_image/icon/Icon_Arrow_down.png"), QSize(), QIcon::Normal, QIcon::On);
  button->setIcon(arrow);
  layout->addWidget(button);
  // The bar joins the column here, before the function returns. Call titleBar before adding rows
  // to the same column, or the title ends up below them.
  column->addWidget(title);
  return title;
}

// The state is set while the form is still being built, before connectSlotsByName runs, so the
// initial toggled signal does not reach slots connected by name. Code that depends on the state
// has to read it once at start.
QCheckBox* sectionCheck(QWidget* parent, QHBoxLayout* layout, const char* name, bool checked) {
  auto* check = named(new QCheckBox(parent), name);
  check->setMinimumSize(18, 18);
  check->setMaximumSize(18, 18);
  check->setIconSize(QSize(18, 18));
  check->setFocusPolicy(Qt::WheelFocus);
  check->setChecked(checked);
  layout->addWidget(check);
  return check;
}

// An expanding spacer pushes whatever is added after it to the right edge. The width is just a
// size hint: the Expanding policy may also shrink, so a hint of 467 still fits a panel whose
// minimum width is 358. The layout takes ownership of the item.
QSpacerItem* titleSpacer(QHBoxLayout* layout, int width) {
  auto* spacer = new QSpacerItem(width, 19, QSizePolicy::Expanding, QSizePolicy::Minimum);
  layout->addItem(spacer);
  return spacer;
}

// Width and height are both pinned, with 20 fitting inside the 25 of the title bar. Its place
// depends on the call order: added after titleSpacer, it sits at the right end.
CustomButton* titleButton(QWidget* parent, QHBoxLayout* layout, const char* name, int width) {
  auto* button = named(new CustomButton(parent), name);
  button->setMinimumSize(width, 20);
  button->setMaximumSize(width, 20);
  button->setFocusPolicy(Qt::WheelFocus);
  layout->addWidget(button);
  return button;
}

// A value row: fixed height 24, margins (left, 0, 8, 0), a caption of the
// given width.
QWidget* valueRow(QWidget* section, QVBoxLayout* column, const char* name, QHBoxLayout*& layout,
                  const char* layoutName, int left, QLabel*& label, const char* labelName, int labelWidth) {
  // 24 is the unit for the section heights: one more value row in a section needs 24 more in that
  // section's setFixedHeight call.
  auto* row = named(new QWidget(section), name);
  row->setFixedHeight(24);
  // With spacing 0 the field starts at left plus labelWidth. Rows indented by 24 with a caption of
  // 117 and rows indented by 32 with a caption of 109 both give 141, so their controls line up
  // although the captions are indented differently. Change the two numbers together.
  layout = rowLayout(row, layoutName, 0, left, 0, 8, 0);
  label = caption(row, layout, labelName, labelWidth);
  column->addWidget(row);
  return row;
}

// No size is set here, so the control's own size policy decides how it shares the row with the
// pinned caption. No range, step or value is set either; the control keeps what its class gives it
// until other code sets them.
SmallWidget* valueControl(QWidget* row, QHBoxLayout* layout, const char* name) {
  auto* control = named(new SmallWidget(row), name);
  layout->addWidget(control);
  return control;
}

// A value row holding a SmallWidget.
void sliderRow(QWidget* section, QVBoxLayout* column, QWidget*& row, const char* rowName, QHBoxLayout*& layout,
               const char* layoutName, int left, QLabel*& label, const char* labelName, int labelWidth,
               SmallWidget*& control, const char* controlName) {
  // valueRow has to run first: it creates the row that becomes the control's parent and fills in
  // the layout reference that the next call uses. The caption is already in that layout, so the
  // control lands to its right.
  row = valueRow(section, column, rowName, layout, layoutName, left, label, labelName, labelWidth);
  control = valueControl(row, layout, controlName);
}

// A group header row: fixed height 12, a caption of width 70 and an empty
// widget.
void headerRow(QWidget* section, QVBoxLayout* column, QWidget*& row, const char* rowName, QHBoxLayout*& layout,
               const char* layoutName, QLabel*& label, const char* labelName, QWidget*& empty,
               const char* emptyName) {
  // Half the height of a value row, so a group header adds 12 to its section. The left margin of
  // 24 is smaller than the 32 of the rows grouped below it, which sets them off as its children.
  row = named(new QWidget(section), rowName);
  row->setFixedHeight(12);
  layout = rowLayout(row, layoutName, 0, 24, 0, 8, 0);
  label = caption(row, layout, labelName, 70);
  // The empty widget follows the caption, whose width is pinned at 70, and can take up the rest of
  // the row, so the caption stays at the left.
  empty = named(new QWidget(row), emptyName);
  layout->addWidget(empty);
  column->addWidget(row);
}

// A display field, not an input: read-only and without focus, while setText from code still works.
// Leaving it enabled keeps the normal text colour instead of the greyed one.
QLineEdit* valueEdit(QWidget* row, QHBoxLayout* layout, const char* name, Qt::Alignment horizontal) {
  auto* edit = named(new QLineEdit(row), name);
  edit->setEnabled(true);
  edit->setMinimumSize(70, 20);
  edit->setMaximumSize(70, 20);
  edit->setFocusPolicy(Qt::NoFocus);
  // Qt mirrors left and right alignment in right-to-left layouts. Fixing the direction keeps the
  // alignment passed by the caller as it is, whatever the application's direction.
  edit->setLayoutDirection(Qt::LeftToRight);
  edit->setAlignment(horizontal | Qt::AlignVCenter);
  edit->setReadOnly(true);
  layout->addWidget(edit);
  return edit;
}

// Stands in for the slider in rows that just show a value: it fills the middle and moves the field
// to the right end. The layout owns it, and it can shrink below its hint of 105.
QSpacerItem* rowSpacer(QHBoxLayout* layout) {
  auto* spacer = new QSpacerItem(105, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
  layout->addItem(spacer);
  return spacer;
}

// Creates the given number of blank entries, whose texts retranslateUi fills in by index. The
// count must match the indexes used there: Qt ignores setItemText for an index that does not
// exist, so a count that is too small drops texts silently. Since entries are renamed and not
// rebuilt, a later language change keeps the selection.
CustomComboBox* rowCombo(QWidget* row, QHBoxLayout* layout, const char* name, int entries) {
  auto* combo = named(new CustomComboBox(row), name);
  combo->setMinimumSize(60, 20);
  combo->setMaximumSize(kMaxSize, 20);
  combo->setFocusPolicy(Qt::WheelFocus);
  for (int i = 0; i < entries; ++i) combo->addItem(QString(), QVariant());
  layout->addWidget(combo);
  return combo;
}

// Looks texts up under the fixed context "CParameterSetting", which the translation files must use
// as well. Without a matching entry Qt returns the source text, so the panel then shows the
// English strings.
QString tr(const char* text) { return QCoreApplication::translate("CParameterSetting", text); }

}  // namespace

// Expects a valid panel that has no layout yet, and is meant to run once per panel: a second call
// would create another set of children and overwrite the members that point to the first. The
// widgets belong to the panel through Qt's parent chain and are destroyed with it.
void Ui_CParameterSetting::setupUi(QWidget* panel) {
  // A name already given by the owner is kept, so style sheets or lookups that use it go on
  // working.
  if (panel->objectName().isEmpty()) panel->setObjectName(QStringLiteral("CParameterSetting"));
  panel->resize(358, 469);
  panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  panel->setMinimumSize(358, 339);
  panel->setFocusPolicy(Qt::NoFocus);

  verticalLayout_7 = columnLayout(panel, "verticalLayout_7");
  splitter = named(new QSplitter(panel), "splitter");
  splitter->setOrientation(Qt::Vertical);
  // Creating the widget with the splitter as parent already makes it a pane. It holds the cinema
  // widget and the tabs side by side, so the vertical splitter has a single pane at this point.
  layoutWidget = named(new QWidget(splitter), "layoutWidget");
  horizontalLayout_13 = rowLayout(layoutWidget, "horizontalLayout_13", 0, 0, 0, 0, 0);
  m_cinemaWidget = named(new ParameterCinemaWidget(layoutWidget), "m_cinemaWidget");
  // When the cinema widget is visible it takes at least 200, which leaves at most 158 for the tabs
  // at the panel's minimum width of 358.
  m_cinemaWidget->setMinimumSize(200, 0);
  horizontalLayout_13->addWidget(m_cinemaWidget);
  // Created here but placed in horizontalLayout_13 only after its pages are filled; being added
  // second puts it to the right of the cinema widget.
  tabWidget = named(new QTabWidgetEx(layoutWidget), "tabWidget");

  // Page "Original": the scrollable column of sections.
  Original = named(new QWidget(), "Original");
  verticalLayout_9 = columnLayout(Original, "verticalLayout_9");
  m_scrollAreaPara = named(new QScrollArea(Original), "m_scrollAreaPara");
  m_scrollAreaPara->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
  m_scrollAreaPara->setMinimumSize(0, 100);
  // The scroll area now resizes m_wiParas to its viewport and scrolls once the contents need more
  // height than that. The geometry set below is therefore just a starting size.
  m_scrollAreaPara->setWidgetResizable(true);
  // Has no parent yet; the scroll area takes ownership in the setWidget call further down.
  m_wiParas = named(new QWidget(), "m_wiParas");
  m_wiParas->setGeometry(0, 0, 240, 1396);
  m_wiParas->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  m_wiParas->setMinimumSize(0, 0);
  verticalLayout_3 = columnLayout(m_wiParas, "verticalLayout_3");
  // The template widget sits above the parameter sections inside the same scrolled column, so it
  // scrolls away with them. Its height is capped at 180.
  m_wiTemplate = named(new TemplateWidget(m_wiParas), "m_wiTemplate");
  m_wiTemplate->setMaximumHeight(180);
  verticalLayout_3->addWidget(m_wiTemplate);
  m_wiParamControl = named(new QWidget(m_wiParas), "m_wiParamControl");
  m_wiParamControl->setMinimumSize(0, 0);
  m_wiParamControl->setMaximumSize(kMaxSize, kMaxSize);
  verticalLayout = columnLayout(m_wiParamControl, "verticalLayout");

  // Panel title bar.
  m_wiParamControlTitle = titleBar(m_wiParamControl, verticalLayout, "m_wiParamControlTitle", horizontalLayout_29,
                                   "horizontalLayout_29", 0, 2, m_btnParamControlList, "m_btnParamControlList", 22);
  m_labelParamControlTitle = named(new QLabel(m_wiParamControlTitle), "m_labelParamControlTitle");
  m_labelParamControlTitle->setMinimumWidth(109);
  m_labelParamControlTitle->setMaximumWidth(100);
  horizontalLayout_29->addWidget(m_labelParamControlTitle);
  horizontalSpacer_29 = titleSpacer(horizontalLayout_29, 467);

  // Input Settings.
  m_wiInput = named(new CInputControl(m_wiParamControl), "m_wiInput");
  // Sum of the parts: title 25, top gap 5, seven value rows of 24 (168) and bottom gap 6 make 204.
  // The height is fixed, so the layout does not adapt it when a row is added, removed or hidden;
  // change it along with the rows.
  m_wiInput->setFixedHeight(204);
  verticalLayout_2 = columnLayout(m_wiInput, "verticalLayout_2");
  // The left margin shows the nesting depth: 2 for the panel title, 16 for a section such as this
  // one, 24 for the sub-sections of m_wiLook.
  m_wiInputTitle = titleBar(m_wiInput, verticalLayout_2, "m_wiInputTitle", horizontalLayout_3, "horizontalLayout_3",
                            4, 16, m_btnInputList, "m_btnInputList", 10);
  m_checkInput = sectionCheck(m_wiInputTitle, horizontalLayout_3, "m_checkInput", true);
  m_checkInput->setLayoutDirection(Qt::RightToLeft);
  m_labelInput = named(new QLabel(m_wiInputTitle), "m_labelInput");
  m_labelInput->setMinimumWidth(109);
  m_labelInput->setMaximumWidth(100);
  horizontalLayout_3->addWidget(m_labelInput);
  horizontalSpacer_3 = titleSpacer(horizontalLayout_3, 467);
  m_btnResetInput = titleButton(m_wiInputTitle, horizontalLayout_3, "m_btnResetInput", 48);
  m_wiInputSpaceTop = spacing(m_wiInput, verticalLayout_2, "m_wiInputSpaceTop", 5);

  // The margin of 16 and caption of 133 start the field at 149. The combo box rows use the same
  // pair, so these wide fields share one left edge, apart from the 141 of the slider rows.
  m_wiColorSpaceSrc = valueRow(m_wiInput, verticalLayout_2, "m_wiColorSpaceSrc", m_layoutColorSpace_3,
                               "m_layoutColorSpace_3", 16, m_labelColorSpaceSrc, "m_labelColorSpaceSrc", 133);
  m_editColorSpaceSrc = named(new QLineEdit(m_wiColorSpaceSrc), "m_editColorSpaceSrc");
  m_editColorSpaceSrc->setMinimumSize(60, 20);
  // Height pinned at 20 but width unlimited, so the field can stretch with the panel, unlike the
  // 70 wide fields made by valueEdit.
  m_editColorSpaceSrc->setMaximumSize(kMaxSize, 20);
  m_editColorSpaceSrc->setEnabled(true);
  m_editColorSpaceSrc->setReadOnly(true);
  m_editColorSpaceSrc->setMouseTracking(false);
  m_editColorSpaceSrc->setAcceptDrops(false);
  m_editColorSpaceSrc->setAutoFillBackground(true);
  m_layoutColorSpace_3->addWidget(m_editColorSpaceSrc);

  m_wiISOShow = valueRow(m_wiInput, verticalLayout_2, "m_wiISOShow", horizontalLayout_18, "horizontalLayout_18", 24,
                         m_labelISOShow, "m_labelISOShow", 117);
  horizontalSpacer_18 = rowSpacer(horizontalLayout_18);
  m_editISOShow = valueEdit(m_wiISOShow, horizontalLayout_18, "m_editISOShow", Qt::AlignRight);

  m_wiISO = valueRow(m_wiInput, verticalLayout_2, "m_wiISO", horizontalLayout_6, "horizontalLayout_6", 24,
                     m_labelISO, "m_labelISO", 117);
  m_sliderExposure = named(new CSettingSlider(m_wiISO), "m_sliderExposure");
  m_sliderExposure->setOrientation(Qt::Horizontal);
  m_sliderExposure->setMouseTracking(true);
  m_sliderExposure->setFocusPolicy(Qt::WheelFocus);
  // Lowers the upper end to 21 before the value is set, since a slider clips its value to the
  // current range. With a page step of 1, a page key moves one position.
  m_sliderExposure->setMaximum(21);
  m_sliderExposure->setPageStep(1);
  // Position 10 goes with the text "0.0" that retranslateUi writes into m_editISOSlider. Nothing
  // here derives one from the other, so a new start position needs a matching text there.
  m_sliderExposure->setValue(10);
  horizontalLayout_6->addWidget(m_sliderExposure);
  m_editISOSlider = valueEdit(m_wiISO, horizontalLayout_6, "m_editISOSlider", Qt::AlignLeft);

  m_wiExposure = valueRow(m_wiInput, verticalLayout_2, "m_wiExposure", horizontalLayout_7, "horizontalLayout_7", 24,
                          m_labelExposure, "m_labelExposure", 117);
  horizontalSpacer_7 = rowSpacer(horizontalLayout_7);
  m_editExposure = valueEdit(m_wiExposure, horizontalLayout_7, "m_editExposure", Qt::AlignRight);

  sliderRow(m_wiInput, verticalLayout_2, m_wiKelvin, "m_wiKelvin", horizontalLayout_8, "horizontalLayout_8", 24,
            m_labelKelvin, "m_labelKelvin", 117, m_wiKelvinSlider, "m_wiKelvinSlider");
  sliderRow(m_wiInput, verticalLayout_2, m_wiTint, "m_wiTint", horizontalLayout_9, "horizontalLayout_9", 24,
            m_wiLabelTint, "m_wiLabelTint", 117, m_wiTintSlider, "m_wiTintSlider");
  m_wiColorSpace = valueRow(m_wiInput, verticalLayout_2, "m_wiColorSpace", horizontalLayout_10, "horizontalLayout_10",
                            16, m_labelColorSpace, "m_labelColorSpace", 133);
  // Three blank entries, matching indexes 0 to 2 in retranslateUi.
  m_comboColorSpace = rowCombo(m_wiColorSpace, horizontalLayout_10, "m_comboColorSpace", 3);
  m_wiInputSpaceBtm = spacing(m_wiInput, verticalLayout_2, "m_wiInputSpaceBtm", 6);
  // Place in the panel follows the order of these addWidget calls, not the order of creation:
  // input, look, then viewer settings.
  verticalLayout->addWidget(m_wiInput);

  // Look Control and its four sub-sections.
  m_wiLook = named(new QWidget(m_wiParamControl), "m_wiLook");
  // Title 25 plus the fixed heights of the four sub-sections: 108 + 132 + 372 + 412 gives 1049. A
  // change to the height of one of them has to be repeated here.
  m_wiLook->setFixedHeight(1049);
  verticalLayout_5 = columnLayout(m_wiLook, "verticalLayout_5");
  m_wiLookTitle = titleBar(m_wiLook, verticalLayout_5, "m_wiLookTitle", horizontalLayout_12, "horizontalLayout_12", 4,
                           16, m_btnLookList, "m_btnLookList", 10);
  m_checkLookControl = sectionCheck(m_wiLookTitle, horizontalLayout_12, "m_checkLookControl", true);
  label_5 = caption(m_wiLookTitle, horizontalLayout_12, "label_5", 80);
  horizontalSpacer_12 = titleSpacer(horizontalLayout_12, 467);
  m_btnResetLookControl = titleButton(m_wiLookTitle, horizontalLayout_12, "m_btnResetLookControl", 48);

  // Image.
  m_wiImage = named(new QWidget(m_wiLook), "m_wiImage");
  // Title 25, top gap 5, three slider rows (72) and bottom gap 6 make 108.
  m_wiImage->setFixedHeight(108);
  m_layoutImage = columnLayout(m_wiImage, "m_layoutImage");
  m_wiImageTitle = titleBar(m_wiImage, m_layoutImage, "m_wiImageTitle", horizontalLayout_2, "horizontalLayout_2", 4,
                            24, m_btnImageList, "m_btnImageList", 10);
  m_checkImage = sectionCheck(m_wiImageTitle, horizontalLayout_2, "m_checkImage", true);
  m_labelImageTitle = caption(m_wiImageTitle, horizontalLayout_2, "m_labelImageTitle", 80);
  horizontalSpacer_2 = titleSpacer(horizontalLayout_2, 467);
  m_btnResetImage = titleButton(m_wiImageTitle, horizontalLayout_2, "m_btnResetImage", 48);
  m_wiImageSpaceTop = spacing(m_wiImage, m_layoutImage, "m_wiImageSpaceTop", 5);
  sliderRow(m_wiImage, m_layoutImage, m_wiImageSaturation, "m_wiImageSaturation", horizontalLayout_23,
            "horizontalLayout_23", 24, label_20, "label_20", 117, m_wiSaturationSlider, "m_wiSaturationSlider");
  sliderRow(m_wiImage, m_layoutImage, m_wiImageContrast, "m_wiImageContrast", horizontalLayout_24,
            "horizontalLayout_24", 24, m_labelContrast, "m_labelContrast", 117, m_wiContrastSlider,
            "m_wiContrastSlider");
  sliderRow(m_wiImage, m_layoutImage, m_wiImageBrightness, "m_wiImageBrightness", horizontalLayout_22,
            "horizontalLayout_22", 24, label_19, "label_19", 117, m_wiBrightnessSlider, "m_wiBrightnessSlider");
  m_wiImageSpaceBtm = spacing(m_wiImage, m_layoutImage, "m_wiImageSpaceBtm", 6);
  verticalLayout_5->addWidget(m_wiImage);

  // RGB.
  m_wiRGB = named(new QWidget(m_wiLook), "m_wiRGB");
  // One slider row more than the image sub-section: 25 + 5 + 96 + 6 is 132.
  m_wiRGB->setFixedHeight(132);
  m_layoutRGB = columnLayout(m_wiRGB, "m_layoutRGB");
  m_wiRGBTitle = titleBar(m_wiRGB, m_layoutRGB, "m_wiRGBTitle", horizontalLayout_19, "horizontalLayout_19", 4, 24,
                          m_btnRGBList, "m_btnRGBList", 10);
  m_checkRGB = sectionCheck(m_wiRGBTitle, horizontalLayout_19, "m_checkRGB", true);
  m_checkRGB->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
  m_labelRGB = caption(m_wiRGBTitle, horizontalLayout_19, "m_labelRGB", 80);
  horizontalSpacer_19 = titleSpacer(horizontalLayout_19, 467);
  m_btnResetRGB = titleButton(m_wiRGBTitle, horizontalLayout_19, "m_btnResetRGB", 48);
  m_wiRGBSpaceTop = spacing(m_wiRGB, m_layoutRGB, "m_wiRGBSpaceTop", 5);
  sliderRow(m_wiRGB, m_layoutRGB, m_wiRGBGlobal, "m_wiRGBGlobal", horizontalLayout_61, "horizontalLayout_61", 24,
            m_labelRGBGlobal, "m_labelRGBGlobal", 117, m_wiRGBGlobalSlider, "m_wiRGBGlobalSlider");
  sliderRow(m_wiRGB, m_layoutRGB, m_wiRGBRed, "m_wiRGBRed", horizontalLayout_62, "horizontalLayout_62", 24,
            m_labelRGBRed, "m_labelRGBRed", 117, m_wiRGBRedSlider, "m_wiRGBRedSlider");
  sliderRow(m_wiRGB, m_layoutRGB, m_wiRGBGreen, "m_wiRGBGreen", horizontalLayout_59, "horizontalLayout_59", 24,
            m_labelRGBGreen, "m_labelRGBGreen", 117, m_wiRGBGreenSlider, "m_wiRGBGreenSlider");
  sliderRow(m_wiRGB, m_layoutRGB, m_wiRGBBlue, "m_wiRGBBlue", horizontalLayout_60, "horizontalLayout_60", 24,
            m_labelRGBBlue, "m_labelRGBBlue", 117, m_wiRGBBlueSlider, "m_wiRGBBlueSlider");
  m_wiRGBSpaceBtm = spacing(m_wiRGB, m_layoutRGB, "m_wiRGBSpaceBtm", 6);
  verticalLayout_5->addWidget(m_wiRGB);

  // Lift/Gain/Gamma.
  m_wiLift = named(new QWidget(m_wiLook), "m_wiLift");
  // Three groups share this sub-section, each with a header of 12 and four rows of 24, that is 108
  // per group. With title 25, top gap 5, two gaps of 6 between the groups and a bottom gap of 6,
  // this gives 324 + 48 = 372.
  m_wiLift->setFixedHeight(372);
  verticalLayout_8 = columnLayout(m_wiLift, "verticalLayout_8");
  m_wiLiftTitle = titleBar(m_wiLift, verticalLayout_8, "m_wiLiftTitle", m_layoutLiftTitle, "m_layoutLiftTitle", 4, 24,
                           m_btnLiftList, "m_btnLiftList", 10);
  m_checkLift = sectionCheck(m_wiLiftTitle, m_layoutLiftTitle, "m_checkLift", true);
  m_checkLift->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
  m_labelLiftTitle = caption(m_wiLiftTitle, m_layoutLiftTitle, "m_labelLiftTitle", 120);
  horizontalSpacer_lift = titleSpacer(m_layoutLiftTitle, 467);
  m_btnResetLift = titleButton(m_wiLiftTitle, m_layoutLiftTitle, "m_btnResetLift", 48);
  m_wiLiftSpaceTop = spacing(m_wiLift, verticalLayout_8, "m_wiLiftSpaceTop", 5);
  headerRow(m_wiLift, verticalLayout_8, m_wiLiftFlag, "m_wiLiftFlag", m_layoutLiftFlag, "m_layoutLiftFlag",
            m_labelLiftFlag, "m_labelLiftFlag", m_wiLiftFlagSpace, "m_wiLiftFlagSpace");
  sliderRow(m_wiLift, verticalLayout_8, m_wiLiftGlobal, "m_wiLiftGlobal", m_layoutLiftGlobal, "m_layoutLiftGlobal", 32,
            m_labelLiftGlobal, "m_labelLiftGlobal", 109, m_wiLiftGlobalSlider, "m_wiLiftGlobalSlider");
  sliderRow(m_wiLift, verticalLayout_8, m_wiLiftRed, "m_wiLiftRed", m_layoutLiftRed, "m_layoutLiftRed", 32,
            m_labelLiftRed, "m_labelLiftRed", 109, m_wiLiftRedSlider, "m_wiLiftRedSlider");
  sliderRow(m_wiLift, verticalLayout_8, m_wiLiftGreen, "m_wiLiftGreen", m_layoutLiftGreen, "m_layoutLiftGreen", 32,
            m_labelLiftGreenTitle, "m_labelLiftGreenTitle", 109, m_wiLiftGreenSlider, "m_wiLiftGreenSlider");
  sliderRow(m_wiLift, verticalLayout_8, m_wiLiftBlue, "m_wiLiftBlue", m_layoutLiftBlue, "m_layoutLiftBlue", 32,
            m_labelLiftBlue, "m_labelLiftBlue", 109, m_wiLiftBlueSlider, "m_wiLiftBlueSlider");
  // Separates two groups inside the same sub-section. Lift, gain and gamma share one title, check
  // box and reset button, so they have no title bars of their own.
  m_wiGainSpaceTop = spacing(m_wiLift, verticalLayout_8, "m_wiGainSpaceTop", 6);
  headerRow(m_wiLift, verticalLayout_8, m_wiGainFlag, "m_wiGainFlag", m_layoutGainFlag, "m_layoutGainFlag",
            m_labelGainFlag, "m_labelGainFlag", m_wiGainFlagSpace, "m_wiGainFlagSpace");
  sliderRow(m_wiLift, verticalLayout_8, m_wiGainGlobal, "m_wiGainGlobal", m_layoutGainGlobal, "m_layoutGainGlobal", 32,
            m_labelGainGlobal, "m_labelGainGlobal", 109, m_wiGainGlobalSlider, "m_wiGainGlobalSlider");
  sliderRow(m_wiLift, verticalLayout_8, m_wiGainRed, "m_wiGainRed", m_layoutGainRed, "m_layoutGainRed", 32,
            m_labelGainRed, "m_labelGainRed", 109, m_wiGainRedSlider, "m_wiGainRedSlider");
  sliderRow(m_wiLift, verticalLayout_8, m_wiGainGreen, "m_wiGainGreen", m_layoutGainGreen, "m_layoutGainGreen", 32,
            m_labelGainGreen, "m_labelGainGreen", 109, m_wiGainGreenSlider, "m_wiGainGreenSlider");
  sliderRow(m_wiLift, verticalLayout_8, m_wiGainBlue, "m_wiGainBlue", m_layoutGainBlue, "m_layoutGainBlue", 32,
            m_labelGainBlue, "m_labelGainBlue", 109, m_wiGainBlueSlider, "m_wiGainBlueSlider");
  m_wiGammaSpaceTop = spacing(m_wiLift, verticalLayout_8, "m_wiGammaSpaceTop", 6);
  headerRow(m_wiLift, verticalLayout_8, m_wiGammaFlag, "m_wiGammaFlag", m_layoutGammaFlag, "m_layoutGammaFlag",
            m_labelGammaFlag, "m_labelGammaFlag", m_wiGammaFlagSpace, "m_wiGammaFlagSpace");
  sliderRow(m_wiLift, verticalLayout_8, m_wiGammaGlobal, "m_wiGammaGlobal", m_layoutGammaGlobal, "m_layoutGammaGlobal",
            32, m_labelGammaGlobal, "m_labelGammaGlobal", 109, m_wiGammaGlobalSlider, "m_wiGammaGlobalSlider");
  sliderRow(m_wiLift, verticalLayout_8, m_wiGammaRed, "m_wiGammaRed", m_layoutGammaRed, "m_layoutGammaRed", 32,
            m_labelGammaRed, "m_labelGammaRed", 109, m_wiGammaRedSlider, "m_wiGammaRedSlider");
  sliderRow(m_wiLift, verticalLayout_8, m_wiGammaGreen, "m_wiGammaGreen", m_layoutGammaGreen, "m_layoutGammaGreen", 32,
            m_labelGammaGreen, "m_labelGammaGreen", 109, m_wiGammaGreenSlider, "m_wiGammaGreenSlider");
  sliderRow(m_wiLift, verticalLayout_8, m_wiGammaBlue, "m_wiGammaBlue", m_layoutGammaBlue, "m_layoutGammaBlue", 32,
            m_labelGammaBlue, "m_labelGammaBlue", 109, m_wiGammaBlueSlider, "m_wiGammaBlueSlider");
  m_wiLiftSpaceBtm = spacing(m_wiLift, verticalLayout_8, "m_wiLiftSpaceBtm", 6);
  verticalLayout_5->addWidget(m_wiLift);

  // ASC-CDL.
  m_wiASC = named(new QWidget(m_wiLook), "m_wiASC");
  m_wiASC->setFixedHeight(412);
  verticalLayout_10 = columnLayout(m_wiASC, "verticalLayout_10");
  m_wiASCTitle = titleBar(m_wiASC, verticalLayout_10, "m_wiASCTitle", horizontalLayout_21, "horizontalLayout_21", 0,
                          24, m_btnASCList, "m_btnASCList", 10);
  // Check box and caption sit in a nested widget here, while the title layout itself has spacing
  // 0. The nested layout's left margin of 4 restores the gap after the collapse button that the
  // other title bars get from their spacing of 4.
  m_wiASCTitleCheck = named(new QWidget(m_wiASCTitle), "m_wiASCTitleCheck");
  m_wiASCTitleCheck->setFixedHeight(25);
  horizontalLayout_11 = rowLayout(m_wiASCTitleCheck, "horizontalLayout_11", 4, 4, 0, 0, 0);
  m_checkASC = sectionCheck(m_wiASCTitleCheck, horizontalLayout_11, "m_checkASC", true);
  label_18 = caption(m_wiASCTitleCheck, horizontalLayout_11, "label_18", 80);
  // Must come before the spacer, or the check box and caption would move to the right end with the
  // buttons.
  horizontalLayout_21->addWidget(m_wiASCTitleCheck);
  horizontalSpacer_21 = titleSpacer(horizontalLayout_21, 467);
  m_btnLoadASC = titleButton(m_wiASCTitle, horizontalLayout_21, "m_btnLoadASC", 48);
  m_btnLoadASC->setFlat(false);
  // Built directly because titleSpacer makes expanding items, which would pull the two buttons
  // apart. The Fixed policy holds the gap at exactly 2.
  horizontalSpacer_asc = new QSpacerItem(2, 20, QSizePolicy::Fixed, QSizePolicy::Minimum);
  horizontalLayout_21->addItem(horizontalSpacer_asc);
  m_btnResetASC = titleButton(m_wiASCTitle, horizontalLayout_21, "m_btnResetASC", 48);
  m_wiASCSpaceTop = spacing(m_wiASC, verticalLayout_10, "m_wiASCSpaceTop", 5);
  headerRow(m_wiASC, verticalLayout_10, m_wiASCSlopeFlag, "m_wiASCSlopeFlag", horizontalLayout_76,
            "horizontalLayout_76", label_73, "label_73", widget_128, "widget_128");
  sliderRow(m_wiASC, verticalLayout_10, m_wiASCSlopeGlobal, "m_wiASCSlopeGlobal", horizontalLayout_72,
            "horizontalLayout_72", 32, label_69, "label_69", 109, m_wiSlopeGlobalSlider, "m_wiSlopeGlobalSlider");
  sliderRow(m_wiASC, verticalLayout_10, m_wiASCSlopeRed, "m_wiASCSlopeRed", horizontalLayout_79, "horizontalLayout_79",
            32, label_76, "label_76", 109, m_wiSlopeRedSlider, "m_wiSlopeRedSlider");
  sliderRow(m_wiASC, verticalLayout_10, m_wiASCSlopeGreen, "m_wiASCSlopeGreen", horizontalLayout_65,
            "horizontalLayout_65", 32, label_62, "label_62", 109, m_wiSlopeGreenSlider, "m_wiSlopeGreenSlider");
  sliderRow(m_wiASC, verticalLayout_10, m_wiASCSlopeBlue, "m_wiASCSlopeBlue", horizontalLayout_69,
            "horizontalLayout_69", 32, label_66, "label_66", 109, m_wiSlopeBlueSlider, "m_wiSlopeBlueSlider");
  m_wiOffsetTop = spacing(m_wiASC, verticalLayout_10, "m_wiOffsetTop", 6);
  headerRow(m_wiASC, verticalLayout_10, m_wiASCOffsetFlag, "m_wiASCOffsetFlag", horizontalLayout_74,
            "horizontalLayout_74", label_71, "label_71", widget_124, "widget_124");
  sliderRow(m_wiASC, verticalLayout_10, m_wiASCOffsetGlobal, "m_wiASCOffsetGlobal", horizontalLayout_75,
            "horizontalLayout_75", 32, label_72, "label_72", 109, m_wiOffsetGlobalSlider, "m_wiOffsetGlobalSlider");
  sliderRow(m_wiASC, verticalLayout_10, m_wiASCOffsetRed, "m_wiASCOffsetRed", horizontalLayout_77,
            "horizontalLayout_77", 32, label_74, "label_74", 109, m_wiOffsetRedSlider, "m_wiOffsetRedSlider");
  sliderRow(m_wiASC, verticalLayout_10, m_wiASCOffsetGreen, "m_wiASCOffsetGreen", horizontalLayout_66,
            "horizontalLayout_66", 32, label_63, "label_63", 109, m_wiOffsetGreenSlider, "m_wiOffsetGreenSlider");
  sliderRow(m_wiASC, verticalLayout_10, m_wiASCOffsetBlue, "m_wiASCOffsetBlue", horizontalLayout_67,
            "horizontalLayout_67", 32, label_64, "label_64", 109, m_wiOffsetBlueSlider, "m_wiOffsetBlueSlider");
  m_wiASCPowerSpaceTop = spacing(m_wiASC, verticalLayout_10, "m_wiASCPowerSpaceTop", 6);
  headerRow(m_wiASC, verticalLayout_10, m_wiASCPowerFlag, "m_wiASCPowerFlag", horizontalLayout_70,
            "horizontalLayout_70", label_67, "label_67", widget_116, "widget_116");
  sliderRow(m_wiASC, verticalLayout_10, m_wiASCPowerGlobal, "m_wiASCPowerGlobal", horizontalLayout_73,
            "horizontalLayout_73", 32, label_70, "label_70", 109, m_wiPowerGlobalSlider, "m_wiPowerGlobalSlider");
  sliderRow(m_wiASC, verticalLayout_10, m_wiASCPowerRed, "m_wiASCPowerRed", horizontalLayout_78,
            "horizontalLayout_78", 32, label_75, "label_75", 109, m_wiPowerRedSlider, "m_wiPowerRedSlider");
  sliderRow(m_wiASC, verticalLayout_10, m_wiASCPowerGreen, "m_wiASCPowerGreen", horizontalLayout_64,
            "horizontalLayout_64", 32, label_61, "label_61", 109, m_wiPowerGreenSlider, "m_wiPowerGreenSlider");
  sliderRow(m_wiASC, verticalLayout_10, m_wiASCPowerBlue, "m_wiASCPowerBlue", horizontalLayout_68,
            "horizontalLayout_68", 32, label_65, "label_65", 109, m_wiPowerBlueSlider, "m_wiPowerBlueSlider");
  m_wiASCSaturationSpaceTop = spacing(m_wiASC, verticalLayout_10, "m_wiASCSaturationSpaceTop", 6);
  headerRow(m_wiASC, verticalLayout_10, m_wiASCSaturationFlag, "m_wiASCSaturationFlag", horizontalLayout_71,
            "horizontalLayout_71", label_68, "label_68", widget_118, "widget_118");
  // The saturation group has this single row, where slope, offset and power have one global row
  // and three colour rows each.
  sliderRow(m_wiASC, verticalLayout_10, m_wiASCSaturation, "m_wiASCSaturation", horizontalLayout_63,
            "horizontalLayout_63", 32, label_60, "label_60", 109, m_wiASCSaturationSlider, "m_wiASCSaturationSlider");
  m_wiASCSpaceBtm = spacing(m_wiASC, verticalLayout_10, "m_wiASCSpaceBtm", 6);
  verticalLayout_5->addWidget(m_wiASC);
  verticalLayout->addWidget(m_wiLook);

  // Viewer Settings.
  m_wiViewerSetting = named(new QWidget(m_wiParamControl), "m_wiViewerSetting");
  // Same sum as the image sub-section: 25 + 5 + 3 * 24 + 6 is 108, here with combo box rows.
  m_wiViewerSetting->setFixedHeight(108);
  verticalLayout_4 = columnLayout(m_wiViewerSetting, "verticalLayout_4");
  m_wiViewerTitle = titleBar(m_wiViewerSetting, verticalLayout_4, "m_wiViewerTitle", horizontalLayout_4,
                             "horizontalLayout_4", 4, 16, m_btnViewerList, "m_btnViewerList", 10);
  // Starts unchecked, unlike the other section check boxes, which start checked.
  m_checkViewer = sectionCheck(m_wiViewerTitle, horizontalLayout_4, "m_checkViewer", false);
  label_4 = caption(m_wiViewerTitle, horizontalLayout_4, "label_4", 100);
  horizontalSpacer_4 = titleSpacer(horizontalLayout_4, 451);
  m_btnUpdateViewer = titleButton(m_wiViewerTitle, horizontalLayout_4, "m_btnUpdateViewer", 55);
  m_wiViewerSpaceTop = spacing(m_wiViewerSetting, verticalLayout_4, "m_wiViewerSpaceTop", 5);
  m_wiViewerMatrix = valueRow(m_wiViewerSetting, verticalLayout_4, "m_wiViewerMatrix", horizontalLayout_vmtx,
                              "horizontalLayout_vmtx", 16, label_vmtx, "label_vmtx", 133);
  m_comboViewMatrix = rowCombo(m_wiViewerMatrix, horizontalLayout_vmtx, "m_comboViewMatrix", 3);
  m_wiViewerMLUT = valueRow(m_wiViewerSetting, verticalLayout_4, "m_wiViewerMLUT", horizontalLayout_5,
                            "horizontalLayout_5", 16, label_10, "label_10", 133);
  // Seven blank entries, one for each name in the mlut array of retranslateUi.
  m_comboMlut = rowCombo(m_wiViewerMLUT, horizontalLayout_5, "m_comboMlut", 7);
  m_wiViewerAcesOdt = valueRow(m_wiViewerSetting, verticalLayout_4, "m_wiViewerAcesOdt", horizontalLayout_28,
                               "horizontalLayout_28", 16, label_11, "label_11", 133);
  // Starts without entries, and retranslateUi sets no item texts for it, so its current index is
  // -1 until other code adds some.
  m_comboAcesOdt = rowCombo(m_wiViewerAcesOdt, horizontalLayout_28, "m_comboAcesOdt", 0);
  m_wiViewerSpaceBtm = spacing(m_wiViewerSetting, verticalLayout_4, "m_wiViewerSpaceBtm", 6);
  verticalLayout->addWidget(m_wiViewerSetting);

  verticalLayout_3->addWidget(m_wiParamControl);
  // Takes up the spare height when the sections are shorter than the viewport, so they stay at the
  // top instead of spreading out.
  verticalSpacer = new QSpacerItem(20, 4, QSizePolicy::Minimum, QSizePolicy::Expanding);
  verticalLayout_3->addItem(verticalSpacer);
  // Qt needs the layout of m_wiParas in place before this call; a layout installed afterwards
  // leaves the contents invisible. It was installed when verticalLayout_3 was created.
  m_scrollAreaPara->setWidget(m_wiParas);
  verticalLayout_9->addWidget(m_scrollAreaPara);
  // Hands the parentless page over to the tab widget. The title is blank because retranslateUi
  // sets it.
  tabWidget->addTab(Original, QString());

  // Page "Look Control": the video parameter widget.
  LookControl = named(new QWidget(), "LookControl");
  verticalLayout_16 = columnLayout(LookControl, "verticalLayout_16");
  // Not to be confused with m_wiLook: that section sits on the "Original" page, while this
  // separate page holds just the video widget.
  m_videoWidget = named(new ParameterVideoWidget(LookControl), "m_videoWidget");
  verticalLayout_16->addWidget(m_videoWidget);
  tabWidget->addTab(LookControl, QString());

  // Page "User Look": empty.
  UserLook = named(new QWidget(), "UserLook");
  // Installs a layout with nothing in it, so later content can be added without further setup.
  verticalLayout_17 = columnLayout(UserLook, "verticalLayout_17");
  tabWidget->addTab(UserLook, QString());

  horizontalLayout_13->addWidget(tabWidget);
  // The splitter already took this widget as a pane when it was created. Adding it again moves it
  // to the last position and does not create a second pane.
  splitter->addWidget(layoutWidget);
  verticalLayout_7->addWidget(splitter);

  // Runs after the pages are added, because it finds the tabs by page and uses the label, button
  // and combo box members without a null check.
  retranslateUi(panel);
  // Set before signals are connected by name, so choosing the first page does not trigger such a
  // slot.
  tabWidget->setCurrentIndex(0);
  // Connects slots of the panel named on_<object name>_<signal> to the children with those names.
  // It has to stay last: an object created or named after it would not be connected.
  QMetaObject::connectSlotsByName(panel);
}

// Needs a finished setupUi, and can be called again after a language change. It writes start
// values as well as captions: the source colour space is emptied, and the ISO, exposure and
// exposure index fields get their initial texts back. A caller that runs it later has to write the
// current values again.
void Ui_CParameterSetting::retranslateUi(QWidget* panel) {
  panel->setWindowTitle(tr("CParameterSetting"));
  m_labelParamControlTitle->setText(tr("Parameter Control"));
  m_labelInput->setText(tr("Input Settings"));
  m_btnResetInput->setText(tr("Reset"));
  m_labelColorSpaceSrc->setText(tr("Material Color Space"));
  m_editColorSpaceSrc->setText(QString());
  m_labelISOShow->setText(tr("ISO Sensitivity"));
  m_editISOShow->setText(tr("800"));
  m_labelISO->setText(tr("Exposure"));
  m_editISOSlider->setText(tr("0.0"));
  m_labelExposure->setText(tr("Exposure Index"));
  m_editExposure->setText(tr("800"));
  m_labelKelvin->setText(tr("Kelvin"));
  m_wiLabelTint->setText(tr("Tint"));
  m_labelColorSpace->setText(tr("Workspace Color Space"));
  // Entries are addressed by position, so the order here fixes which index stands for which colour
  // space. Reordering them changes the meaning of an index used elsewhere.
  m_comboColorSpace->setItemText(0, tr("Q-Gamut/Linear"));
  m_comboColorSpace->setItemText(1, tr("Q-Gamut/Q-Log2"));
  m_comboColorSpace->setItemText(2, tr("ACES"));
  label_5->setText(tr("Look Control"));
  m_btnResetLookControl->setText(tr("Reset"));
  m_labelImageTitle->setText(tr("Image"));
  m_btnResetImage->setText(tr("Reset"));
  label_20->setText(tr("Saturation"));
  m_labelContrast->setText(tr("Contrast"));
  label_19->setText(tr("Brightness"));
  m_labelRGB->setText(tr("RGB"));
  m_btnResetRGB->setText(tr("Reset"));
  m_labelRGBGlobal->setText(tr("Global"));
  m_labelRGBRed->setText(tr("Red"));
  m_labelRGBGreen->setText(tr("Green"));
  m_labelRGBBlue->setText(tr("Blue"));
  m_labelLiftTitle->setText(tr("Lift/Gain/Gamma"));
  m_btnResetLift->setText(tr("Reset"));
  // Each of these lists runs in the same order: lift, gain, gamma, then slope, offset, power. Here
  // label_69 belongs to slope, label_72 to offset and label_70 to power; the label numbers do not
  // follow the display order, so check them against setupUi. The RGB sub-section has its own calls
  // above.
  for (QLabel* global : {m_labelLiftGlobal, m_labelGainGlobal, m_labelGammaGlobal, label_69, label_72, label_70})
    global->setText(tr("Global"));
  for (QLabel* red : {m_labelLiftRed, m_labelGainRed, m_labelGammaRed, label_76, label_74, label_75})
    red->setText(tr("Red"));
  for (QLabel* green : {m_labelLiftGreenTitle, m_labelGainGreen, m_labelGammaGreen, label_62, label_63, label_61})
    green->setText(tr("Green"));
  for (QLabel* blue : {m_labelLiftBlue, m_labelGainBlue, m_labelGammaBlue, label_66, label_64, label_65})
    blue->setText(tr("Blue"));
  m_labelLiftFlag->setText(tr("Lift"));
  m_labelGainFlag->setText(tr("Gain"));
  m_labelGammaFlag->setText(tr("Gamma"));
  label_18->setText(tr("ASC-CDL"));
  m_btnLoadASC->setText(tr("Load"));
  m_btnResetASC->setText(tr("Reset"));
  // Group headers of the ASC-CDL sub-section. The caption "Saturation" occurs twice: label_68 is
  // the header and label_60 the row below it.
  label_73->setText(tr("Slope"));
  label_71->setText(tr("Offset"));
  label_67->setText(tr("Power"));
  label_68->setText(tr("Saturation"));
  label_60->setText(tr("Saturation"));
  label_4->setText(tr("Viewer Settings"));
  m_btnUpdateViewer->setText(tr("Update"));
  label_vmtx->setText(tr("Gamut"));
  m_comboViewMatrix->setItemText(0, tr("REC709"));
  m_comboViewMatrix->setItemText(1, tr("Q-Gamut"));
  m_comboViewMatrix->setItemText(2, tr("ACES"));
  label_10->setText(tr("MLUT"));
  const char* const mlut[] = {"REC709", "709(800)", "QD8009G40", "QD8009G33", "Q-Log2", "Gamma2.2", "Gamma2.4"};
  // The bound 7 must equal both the length of the array and the entry count passed to rowCombo. A
  // larger bound would read past the array, and a smaller one would leave blank entries.
  for (int i = 0; i < 7; ++i) m_comboMlut->setItemText(i, tr(mlut[i]));
  label_11->setText(tr("ACES"));
  // The collapse buttons show just their arrow icon, and the check boxes below have a separate
  // label for their caption, so both kinds get an empty text.
  for (CListButton* button : {m_btnParamControlList, m_btnInputList, m_btnLookList, m_btnImageList, m_btnRGBList,
                              m_btnLiftList, m_btnASCList, m_btnViewerList})
    button->setText(QString());
  for (QCheckBox* check : {m_checkInput, m_checkLookControl, m_checkImage, m_checkRGB, m_checkLift, m_checkASC,
                           m_checkViewer})
    check->setText(QString());
  // Looks the tab up by its page instead of a fixed number, so titles stay right if tabs are
  // reordered. For a page that was removed indexOf returns -1, which setTabText ignores.
  tabWidget->setTabText(tabWidget->indexOf(Original), tr("Original"));
  tabWidget->setTabText(tabWidget->indexOf(LookControl), tr("Look Control"));
  tabWidget->setTabText(tabWidget->indexOf(UserLook), tr("User Look"));
}
