/*
 * Builds a scrollable settings form for how a picture is fitted and which aspect and area markers
 * are drawn over it, and translates its widgets into values for the rest of the program. The
 * widgets themselves hold the state: a user change reaches a slot, which may enable or disable
 * dependent controls and then emits sigAspectChanged or sigMarkerChanged without data. The
 * receiver is expected to read the values back through getMarkerSetting. Stored settings travel
 * through applyProperty and collectProperty, which keep combo choices as texts, so the item texts
 * serve as keys as well as labels.
 */
#include "ClipViewer/cviewerconfig.h"

#include "CommonUi/customcontrols.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

// The Aspect Mode items in code order.
const char* const kAspectTexts[] = {"OFF",    "4:3",    "13:9",   "14:9", "15:9",  "16:9",   "17:9",  "9:16",
                                    "1:1",    "1.43:1", "1.66:1", "1.85:1", "2:1", "2.2:1", "2.35:1", "2.39:1"};

// Selects the item whose text equals the text exactly; none when no item
// does.
void selectText(QComboBox* combo, const QString& text) {
  // findText gives -1 for an unknown text, and index -1 leaves currentText empty; getAspectMode
  // and getMarkerSetting then use their fallback values.
  combo->setCurrentIndex(combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

}  // namespace

CViewerConfig::CViewerConfig(QWidget* parent) : QWidget(parent) {
  m_scalingEnabled = true;
  buildForm();
  // A new spin box holds 0, so this range also moves the initial thickness to 1.
  spinLineThick->setRange(1, 8);
  for (QComboBox* combo : {static_cast<QComboBox*>(cmbAspect), static_cast<QComboBox*>(cmbLineIntent),
                           static_cast<QComboBox*>(cmbAspectMask), static_cast<QComboBox*>(cmbAreaSize)}) {
    adjustComboPopupHeight(combo);
  }
}

CViewerConfig::~CViewerConfig() = default;

void CViewerConfig::buildForm() {
  setObjectName(QStringLiteral("CViewerConfig"));
  resize(190, 437);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scrollArea = new QScrollArea(this);
  scrollArea->setObjectName(QStringLiteral("scrollArea"));
  scrollArea->setWidgetResizable(true);
  outer->addWidget(scrollArea);
  auto* contents = new QWidget(scrollArea);
  auto* column = new QVBoxLayout(contents);
  column->setContentsMargins(0, 0, 0, 0);
  scrollArea->setWidget(contents);

  // Each section gets its own parent widget, which matters for the radio buttons: Qt makes radios
  // with the same parent mutually exclusive. Sharing one parent would let a choice under Scaling
  // clear the On/Off choice of a marker.
  auto section = [&](const char* name, const char* title) {
    auto* widget = new QWidget(contents);
    widget->setObjectName(QLatin1String(name));
    auto* rows = new QVBoxLayout(widget);
    rows->addWidget(new QLabel(tr(title), widget));
    column->addWidget(widget);
    return std::make_pair(widget, rows);
  };
  auto combo = [](QWidget* parent, const char* name, std::initializer_list<const char*> items) {
    auto* box = new CustomComboBox(parent);
    box->setObjectName(QLatin1String(name));
    for (const char* item : items) box->addItem(tr(item));
    box->setFixedSize(70, 26);
    box->setCurrentIndex(0);
    return box;
  };
  // A width of 0 keeps the button's natural width.
  auto radio = [](QWidget* parent, const char* name, const char* text, bool checked, int width) {
    auto* button = new QRadioButton(tr(text), parent);
    button->setObjectName(QLatin1String(name));
    button->setChecked(checked);
    if (width > 0) button->setFixedWidth(width);
    return button;
  };

  {
    auto [widget, rows] = section("wScaling", "Scaling");
    rdoEntire = radio(widget, "rdoEntire", "Entire Image Fit", true, 0);
    rdoCrop = radio(widget, "rdoCrop", "Crop and Fit", false, 0);
    rows->addWidget(rdoEntire);
    rows->addWidget(rdoCrop);
  }
  {
    auto [widget, rows] = section("wAspectMode", "Aspect Mode");
    cmbAspect = new CustomComboBox(widget);
    cmbAspect->setObjectName(QStringLiteral("cmbAspect"));
    for (const char* text : kAspectTexts) cmbAspect->addItem(tr(text));
    cmbAspect->setFixedSize(70, 26);
    // The list has 16 entries, so 12 visible rows make the popup scroll unless the height
    // adjustment in the constructor changes that.
    cmbAspect->setMaxVisibleItems(12);
    cmbAspect->setCurrentIndex(0);
    rows->addWidget(cmbAspect);
  }
  {
    auto [widget, rows] = section("wAspectMarker", "Aspect Marker");
    auto* pair = new QHBoxLayout();
    rdoAspectMarkOn = radio(widget, "rdoAspectMarkOn", "On", true, 50);
    rdoAspectMarkOff = radio(widget, "rdoAspectMarkOff", "Off", false, 50);
    pair->addWidget(rdoAspectMarkOn);
    pair->addWidget(rdoAspectMarkOff);
    rows->addLayout(pair);
    auto* grid = new QGridLayout();
    grid->addWidget(new QLabel(tr("Line Thickness"), widget), 0, 0);
    spinLineThick = new QSpinBox(widget);
    spinLineThick->setObjectName(QStringLiteral("spinLineThick"));
    spinLineThick->setFixedSize(70, 26);
    grid->addWidget(spinLineThick, 0, 1);
    grid->addWidget(new QLabel(tr("Line Intensity"), widget), 1, 0);
    cmbLineIntent = combo(widget, "cmbLineIntent", {"High", "Low"});
    grid->addWidget(cmbLineIntent, 1, 1);
    rows->addLayout(grid);
  }
  {
    auto [widget, rows] = section("wAspectMask", "Aspect Mask");
    cmbAspectMask = combo(widget, "cmbAspectMask", {"Off", "Half", "Black"});
    rows->addWidget(cmbAspectMask);
  }
  {
    auto [widget, rows] = section("wArearMarker", "Area Marker");
    auto* pair = new QHBoxLayout();
    rdoAreaMarkOn = radio(widget, "rdoAreaMarkOn", "On", true, 50);
    rdoAreaMarkOff = radio(widget, "rdoAreaMarkOff", "Off", false, 50);
    pair->addWidget(rdoAreaMarkOn);
    pair->addWidget(rdoAreaMarkOff);
    rows->addLayout(pair);
    rows->addWidget(new QLabel(tr("Area Size"), widget));
    cmbAreaSize = combo(widget, "cmbAreaSize", {"80%", "90%", "92.5%", "95%"});
    rows->addWidget(cmbAreaSize);
  }
  // The expanding spacer takes the spare height, so the sections stay together at the top.
  column->addItem(new QSpacerItem(20, 201, QSizePolicy::Minimum, QSizePolicy::Expanding));

  // Connected last, so the initial selections above trigger no slots, and slots that use other
  // widgets, such as OnToggleAreaMark with cmbAreaSize, find them created. One radio of each pair
  // is enough: choosing its sibling unchecks it, which also fires toggled, so a switch gives one
  // notification instead of two.
  connect(rdoEntire, &QRadioButton::toggled, this, &CViewerConfig::OnToggledEntire);
  connect(cmbAspect, &QComboBox::currentIndexChanged, this, &CViewerConfig::OnIndexChangedAspect);
  connect(rdoAspectMarkOn, &QRadioButton::toggled, this, &CViewerConfig::OnToggleAspectMark);
  connect(cmbLineIntent, &QComboBox::currentIndexChanged, this, &CViewerConfig::OnIndexChangedLineIntent);
  connect(spinLineThick, &QSpinBox::valueChanged, this, &CViewerConfig::OnValueChangedLineThick);
  connect(cmbAspectMask, &QComboBox::currentIndexChanged, this, &CViewerConfig::OnIndexChangedAspectMask);
  connect(cmbAreaSize, &QComboBox::currentIndexChanged, this, &CViewerConfig::OnIndexChangedAreaSize);
  connect(rdoAreaMarkOn, &QRadioButton::toggled, this, &CViewerConfig::OnToggleAreaMark);
}

void CViewerConfig::OnToggledEntire(bool) { emit sigAspectChanged(); }

void CViewerConfig::OnIndexChangedAspect(int) {
  // Runs before the signal because getMarkerSetting looks at whether rdoAspectMarkOn is enabled; a
  // receiver reading the settings at once must see the new state.
  applyAspectMarkEnabling();
  emit sigAspectChanged();
}

void CViewerConfig::OnToggleAspectMark(bool) { emit sigAspectChanged(); }

void CViewerConfig::OnIndexChangedLineIntent(int) { emit sigAspectChanged(); }

void CViewerConfig::OnValueChangedLineThick(int) { emit sigAspectChanged(); }

void CViewerConfig::OnIndexChangedAspectMask(int) { emit sigAspectChanged(); }

void CViewerConfig::OnIndexChangedAreaSize(int) { emit sigMarkerChanged(); }

void CViewerConfig::OnToggleAreaMark(bool) {
  cmbAreaSize->setEnabled(rdoAreaMarkOn->isChecked());
  emit sigMarkerChanged();
}

// The marker choice is locked only when scaling is disabled and the aspect is "OFF". With scaling
// disabled and "16:9" selected it stays available. The checked state is kept while locked, so the
// earlier choice returns when the radios are enabled again.
void CViewerConfig::applyAspectMarkEnabling() {
  const bool enabled = m_scalingEnabled || cmbAspect->currentText() != QLatin1String("OFF");
  rdoAspectMarkOn->setEnabled(enabled);
  rdoAspectMarkOff->setEnabled(enabled);
}

// The code is the position in kAspectTexts: "16:9" is at index 5 and gives 5. Reordering that
// table therefore changes the codes handed out. An empty selection matches nothing and gives the
// OFF mode.
std::int32_t CViewerConfig::getAspectMode() const {
  const QString text = cmbAspect->currentText();
  for (std::int32_t code = 0; code < static_cast<std::int32_t>(std::size(kAspectTexts)); ++code) {
    if (text == QLatin1String(kAspectTexts[code])) return code;
  }
  return corvel::ASPECT_MODE_OFF;
}

void CViewerConfig::getMarkerSetting(MarkerSetting& setting, bool markersShown) const {
  if (rdoEntire->isChecked()) {
    // isEnabled is also false while a parent widget is disabled, so disabling the whole form turns
    // the aspect marker off here even if On is checked.
    if (markersShown && rdoAspectMarkOn->isEnabled() && rdoAspectMarkOn->isChecked()) {
      setting.aspectMark = true;
      setting.scaling = corvel::SCALING_MODE_ENTIRE_WITH_MARKER;
    } else {
      setting.aspectMark = false;
      setting.scaling = corvel::SCALING_MODE_ENTIRE;
    }
    // Replaces only the scaling mode; the aspectMark decided above stands, so this mode can go out
    // with the marker either on or off.
    if (!m_scalingEnabled) setting.scaling = corvel::SCALING_MODE_OFF_WITH_MARKER;
  } else {
    setting.aspectMark = false;
    setting.scaling = corvel::SCALING_MODE_CROP;
  }
  setting.aspect = getAspectMode();
  setting.intensity = cmbLineIntent->currentText() == QLatin1String("Low") ? corvel::MARKER_INTENSITY_LOW
                                                                          : corvel::MARKER_INTENSITY_HIGH;
  // toInt gives 0 for a text that is not a number, such as a field emptied during editing.
  setting.thickness = spinLineThick->text().toInt();
  const QString mask = cmbAspectMask->currentText();
  setting.mask = mask == QLatin1String("Off")     ? corvel::MARKER_MASK_OFF
                 : mask == QLatin1String("Black") ? corvel::MARKER_MASK_BLACK
                                                  : corvel::MARKER_MASK_HALF;
  // Independent of the scaling choice, unlike the aspect marker. The size below is filled in even
  // when the marker is off, and is 0 when no size is selected.
  setting.areaMark = markersShown && rdoAreaMarkOn->isChecked();
  const QString size = cmbAreaSize->currentText();
  setting.areaSize = size == QLatin1String("80%")     ? 80.0F
                     : size == QLatin1String("90%")   ? 90.0F
                     : size == QLatin1String("92.5%") ? 92.5F
                     : size == QLatin1String("95%")   ? 95.0F
                                                      : 0.0F;
}

void CViewerConfig::setScalingEnabled(bool enabled) {
  // Blocks only signals emitted by this form. The child widgets still reach its slots, so
  // dependent controls are updated, but sigAspectChanged and sigMarkerChanged stay silent; a
  // caller that needs a refresh must start it itself.
  const QSignalBlocker block(this);
  m_scalingEnabled = enabled;
  if (enabled) {
    rdoEntire->setEnabled(true);
    rdoCrop->setEnabled(true);
  } else {
    // Checking Entire first unchecks Crop before it is disabled. A previous Crop choice is not
    // restored when scaling is enabled again.
    rdoEntire->setChecked(true);
    rdoCrop->setEnabled(false);
  }
  cmbAspect->setEnabled(true);
  applyAspectMarkEnabling();
}

void CViewerConfig::applyProperty(const ViewerConfigProperty& property) {
  // Loading changes many widgets, and this keeps them from sending a notification each. The slots
  // still run, so the marker radios and the area size box follow the loaded values.
  const QSignalBlocker block(this);
  // 0 selects Entire and any other number Crop. Here and for the markers the wanted radio is
  // checked instead of the other being unchecked, since Qt ignores unchecking the selected button
  // of an exclusive group.
  if (property.Config_Scaling == 0) {
    rdoEntire->setChecked(true);
  } else {
    rdoCrop->setChecked(true);
  }
  selectText(cmbAspect, property.Config_AspectMode);
  (property.Config_AspectMark ? rdoAspectMarkOn : rdoAspectMarkOff)->setChecked(true);
  // The spin box clamps to 1..8: a stored 0 becomes 1 and a stored 12 becomes 8.
  spinLineThick->setValue(property.Config_LineThick);
  selectText(cmbLineIntent, property.Config_LineIntent);
  selectText(cmbAspectMask, property.Config_AspectMask);
  (property.Config_AreaMark ? rdoAreaMarkOn : rdoAreaMarkOff)->setChecked(true);
  selectText(cmbAreaSize, property.Config_AreaSize);
}

// Stores the checked states as they are, without regard to whether the radios are enabled, so a
// locked marker choice survives saving.
void CViewerConfig::collectProperty(ViewerConfigProperty& property) const {
  property.Config_Scaling = rdoEntire->isChecked() ? 0 : 1;
  property.Config_AspectMode = cmbAspect->currentText();
  property.Config_AspectMark = rdoAspectMarkOn->isChecked();
  property.Config_LineThick = spinLineThick->text().toInt();
  property.Config_LineIntent = cmbLineIntent->currentText();
  property.Config_AspectMask = cmbAspectMask->currentText();
  property.Config_AreaMark = rdoAreaMarkOn->isChecked();
  property.Config_AreaSize = cmbAreaSize->currentText();
}

void CViewerConfig::setPreferredWidth(int width) {
  m_preferredWidth = width;
  // Tells the enclosing layout that sizeHint has changed; otherwise it could keep using the old
  // width.
  updateGeometry();
}

QSize CViewerConfig::sizeHint() const {
  QSize hint = QWidget::sizeHint();
  // A preferred width of 0 or less leaves the natural width. Otherwise the minimum width is the
  // floor: a preference of 150 with a minimum of 190 gives 190.
  if (m_preferredWidth > 0) hint.setWidth(std::max(m_preferredWidth, minimumWidth()));
  return hint;
}
