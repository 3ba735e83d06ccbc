/*
 * Runs the grading panel: it sets up the controls, loads a clip's or playlist item's values into
 * them, and turns what they show into engine colour parameters. Switching clips or items first
 * replaces the stored pointers, then resets the controls to the clip's metadata with the cinema
 * widget's signals blocked, and an item's own values go on top. Control changes and applied resets
 * meet in slotDataChange(), which calculates the parameters, stores the values in the current item
 * and notifies the holder. The item is held by raw pointer with a weak reference to its owner, so
 * its lifetime is tested before it is written.
 */
#include "ParameterSetting/cparametersetting.h"

#include "ClipViewer/clutview.h"
#include "CommonUi/customcontrols.h"
#include "CommonUi/customstyle.h"
#include "Engine/Playlist/playlist.h"
#include "Engine/ParameterMng/parametermng.h"
#include "ParameterSetting/ccurveadjustment.h"
#include "Engine/Grading/ctemplatedata.h"
#include "ParameterSetting/lutsettingwidget.h"
#include "ParameterSetting/parametercinemawidget.h"
#include "ParameterSetting/parameterinputwidget.h"
#include "ParameterSetting/parametervideowidget.h"
#include "ParameterSetting/cuidelegate.h"
#include "ParameterSetting/templatewidget.h"
#include "CommonUi/valuecontrols.h"
#include "WindowPropertyConfig/windowconfig.h"
#include "quillmarsettings.h"
#include "capplog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDebug>
#include <QLineEdit>

#include <algorithm>

namespace {

// The Original tab's value widgets: range, default, step and colour code.
struct ValueSetup {
  // A pointer to member lets the tables be constexpr: they name a widget before a form object
  // exists, and configure() combines the two later.
  SmallWidget* Ui_CParameterSetting::*widget;
  double minimum;
  double maximum;
  double defaultValue;
  double step;
  // Goes to setTickInterval(), not into the numeric range.
  int colour;
};

// The form is const, but the widget it points to is still modifiable, so the range can be set
// through it.
void configure(const Ui_CParameterSetting& ui, const ValueSetup& setup) {
  SmallWidget* widget = ui.*setup.widget;
  widget->setRange(setup.minimum, setup.maximum, setup.defaultValue, setup.step);
  widget->setTickInterval(setup.colour);
}

// Image, RGB, Lift/Gain/Gamma (Global, Red, Blue, Green) and ASC-CDL
// (Global, Red, Green, Blue, saturation), in the order they are configured.
constexpr ValueSetup kImage[] = {
    {&Ui_CParameterSetting::m_wiSaturationSlider, 0, 5, 1, 0.01, 1},
    {&Ui_CParameterSetting::m_wiContrastSlider, -1, 1, 0, 0.01, 1},
    {&Ui_CParameterSetting::m_wiBrightnessSlider, -10, 10, 0, 0.1, 1},
};
// The colour code follows the channel, not the row: 1 for global, 2 for red, 3 for blue and 4 for
// green. Keep the pairing when rows are moved.
constexpr ValueSetup kRgb[] = {
    {&Ui_CParameterSetting::m_wiRGBGlobalSlider, 0, 5, 1, 0.01, 1},
    {&Ui_CParameterSetting::m_wiRGBRedSlider, 0, 5, 1, 0.01, 2},
    {&Ui_CParameterSetting::m_wiRGBBlueSlider, 0, 5, 1, 0.01, 3},
    {&Ui_CParameterSetting::m_wiRGBGreenSlider, 0, 5, 1, 0.01, 4},
};
// Each default is the neutral value of its operation: 0 for the additive lift, 1 for gain and
// gamma.
constexpr ValueSetup kLiftGainGamma[] = {
    {&Ui_CParameterSetting::m_wiLiftGlobalSlider, -1, 1, 0, 0.01, 1},
    {&Ui_CParameterSetting::m_wiLiftRedSlider, -1, 1, 0, 0.01, 2},
    {&Ui_CParameterSetting::m_wiLiftBlueSlider, -1, 1, 0, 0.01, 3},
    {&Ui_CParameterSetting::m_wiLiftGreenSlider, -1, 1, 0, 0.01, 4},
    {&Ui_CParameterSetting::m_wiGainGlobalSlider, 0, 5, 1, 0.01, 1},
    {&Ui_CParameterSetting::m_wiGainRedSlider, 0, 5, 1, 0.01, 2},
    {&Ui_CParameterSetting::m_wiGainBlueSlider, 0, 5, 1, 0.01, 3},
    {&Ui_CParameterSetting::m_wiGainGreenSlider, 0, 5, 1, 0.01, 4},
    {&Ui_CParameterSetting::m_wiGammaGlobalSlider, 0, 2, 1, 0.01, 1},
    {&Ui_CParameterSetting::m_wiGammaRedSlider, 0, 2, 1, 0.01, 2},
    {&Ui_CParameterSetting::m_wiGammaBlueSlider, 0, 2, 1, 0.01, 3},
    {&Ui_CParameterSetting::m_wiGammaGreenSlider, 0, 2, 1, 0.01, 4},
};
// Rows run red, green, blue here, unlike the tables above, so the codes read 2, 4, 3. The step is
// ten times finer than in the RGB and Lift/Gain/Gamma tables.
constexpr ValueSetup kAscCdl[] = {
    {&Ui_CParameterSetting::m_wiSlopeGlobalSlider, 0, 5, 1, 0.001, 1},
    {&Ui_CParameterSetting::m_wiSlopeRedSlider, 0, 5, 1, 0.001, 2},
    {&Ui_CParameterSetting::m_wiSlopeGreenSlider, 0, 5, 1, 0.001, 4},
    {&Ui_CParameterSetting::m_wiSlopeBlueSlider, 0, 5, 1, 0.001, 3},
    {&Ui_CParameterSetting::m_wiOffsetGlobalSlider, -0.5, 0.5, 0, 0.001, 1},
    {&Ui_CParameterSetting::m_wiOffsetRedSlider, -0.5, 0.5, 0, 0.001, 2},
    {&Ui_CParameterSetting::m_wiOffsetGreenSlider, -0.5, 0.5, 0, 0.001, 4},
    {&Ui_CParameterSetting::m_wiOffsetBlueSlider, -0.5, 0.5, 0, 0.001, 3},
    {&Ui_CParameterSetting::m_wiPowerGlobalSlider, 0, 2, 1, 0.001, 1},
    {&Ui_CParameterSetting::m_wiPowerRedSlider, 0, 2, 1, 0.001, 2},
    {&Ui_CParameterSetting::m_wiPowerGreenSlider, 0, 2, 1, 0.001, 4},
    {&Ui_CParameterSetting::m_wiPowerBlueSlider, 0, 2, 1, 0.001, 3},
    {&Ui_CParameterSetting::m_wiASCSaturationSlider, 0, 5, 1, 0.001, 1},
};

// The input side of the current parameters that the holder's default block
// receives after each recomputation.
void copyInputSide(const ColorParam& from, ColorParam& to) {
  to.input_color = from.input_color;
  to.input_gamma = from.input_gamma;
  to.ict_color = from.ict_color;
  to.ict_wb_camtype = from.ict_wb_camtype;
  to.ict_kelvin_from = from.ict_kelvin_from;
  to.ict_kelvin_to = from.ict_kelvin_to;
  to.ict_tint_from = from.ict_tint_from;
  to.ict_tint_to = from.ict_tint_to;
  to.ict_vp_enable = from.ict_vp_enable;
  to.ict_vp_kelvin = from.ict_vp_kelvin;
  to.ict_vp_blend = from.ict_vp_blend;
  to.ict_vp_meta_kelvin = from.ict_vp_meta_kelvin;
  to.ict_vp_meta_blend = from.ict_vp_meta_blend;
  to.ict_sharpness = from.ict_sharpness;
  to.ict_lut_name = from.ict_lut_name;
  to.oct_lut_enable = from.oct_lut_enable;
  to.oct_lut_name = from.oct_lut_name;
  to.hdr_enable = from.hdr_enable;
  to.hdr_in_name = from.hdr_in_name;
  to.hdr_yinv_name = from.hdr_yinv_name;
  to.hdr_out_name = from.hdr_out_name;
  // The one field that is set instead of copied: white balance stays off in the default block
  // whatever the current parameters say.
  to.ict_wb_enable = false;
}

}  // namespace

// Walks the direct children only; Qt passes a disabled state down to their descendants. A null
// container is ignored, and a null skip exempts nothing.
void setChildWidgetsEnabled(QWidget* container, QObject* skip, bool enabled) {
  if (container == nullptr) return;
  for (QObject* child : container->children()) {
    // children() also returns layouts and other plain objects, so the type test has to come before
    // the static_cast.
    if (child == skip || !child->isWidgetType()) continue;
    static_cast<QWidget*>(child)->setEnabled(enabled);
  }
}

// The order matters. The form must exist before anything touches ui, the tab signal is connected
// before setupTabs() can remove a page, and the delegate receives the panel only once the controls
// hold their defaults.
CParameterSetting::CParameterSetting(QWidget* parent) : CCollectDataWidget(parent) {
  ui.setupUi(this);
  ui.tabWidget->hide();
  m_bUpdating = false;
  ui.m_wiTemplate->initTemplate(1, this);
  commonui::installCustomStyle(this);
  setupControls();
  connectOriginalTab();
  setupTabs();
  m_bEnableSDRforGVX = QuillmarSettings::boolValue(QStringLiteral("/Debug/EnableSDRforGVX"), false);
  readMetaParams(m_clipMeta, nullptr, 0);
  resetToClipDefaults(true);
  CAppLog::write(CAppLog::LOG_INFO, "cparametersetting", __LINE__, "CParameterSetting::CParameterSetting",
                 "delegate getinst");
  CUiDelegate::getInstance().setPanel(this);
  for (QComboBox* combo : {static_cast<QComboBox*>(ui.m_comboColorSpace), static_cast<QComboBox*>(ui.m_comboViewMatrix),
                           static_cast<QComboBox*>(ui.m_comboMlut), static_cast<QComboBox*>(ui.m_comboAcesOdt)})
    adjustComboPopupHeight(combo);
}

// Runs while the child widgets still exist, since QObject deletes children only after this body,
// so their expand states can still be read. The null argument means that no open property file is
// handed over.
CParameterSetting::~CParameterSetting() { saveProperty(nullptr, true); }

void CParameterSetting::setupControls() {
  // Collapse buttons: the Look Control sub-sections resize m_wiLook and its
  // parent, the top sections m_wiParamControl.
  for (CListButton* button : {ui.m_btnImageList, ui.m_btnASCList, ui.m_btnLiftList, ui.m_btnRGBList})
    button->setResizeTarget(ui.m_wiLook, true);
  for (CListButton* button : {ui.m_btnViewerList, ui.m_btnLookList, ui.m_btnInputList})
    button->setResizeTarget(ui.m_wiParamControl, false);

  // Colour codes.
  ui.m_sliderExposure->setTickInterval(1);
  ui.m_wiKelvinSlider->setTickInterval(5);
  ui.m_wiTintSlider->setTickInterval(6);
  for (const ValueSetup& s : kImage) (ui.*s.widget)->setTickInterval(s.colour);
  for (const ValueSetup& s : kRgb) (ui.*s.widget)->setTickInterval(s.colour);
  for (const ValueSetup& s : kLiftGainGamma) (ui.*s.widget)->setTickInterval(s.colour);
  for (const ValueSetup& s : kAscCdl) (ui.*s.widget)->setTickInterval(s.colour);

  // String-based connections are matched at run time, so renaming a signal or slot, or changing
  // its parameters, compiles but breaks the link.
  connect(ui.tabWidget, SIGNAL(currentChanged(int)), this, SLOT(slotTabIndexChange(int)));
  // The parameter widgets' change signals.
  connect(ui.m_cinemaWidget, SIGNAL(sigUserControlDataChange()), this, SLOT(slotDataChange()));
  connect(ui.m_videoWidget, SIGNAL(sigLookControlDataChange()), this, SLOT(slotDataChange()));

  // Input Settings: the clip record holds the defaults first, so Kelvin
  // starts from it.
  readMetaParams(m_clipMeta, nullptr, 0);
  ui.m_comboColorSpace->setCurrentIndex(0);
  ui.m_sliderExposure->setRange(0, 26);
  ui.m_sliderExposure->setValue(10);
  ui.m_sliderExposure->setDefaultValue(10);
  ui.m_editISOSlider->setText(QStringLiteral("0.0"));
  // A record without a positive Kelvin value falls back to 5500, so the default stays inside 2000
  // to 15000 in that case.
  ui.m_wiKelvinSlider->setRange(2000, 15000, m_clipMeta.kelvin > 0 ? m_clipMeta.kelvin : 5500, 10, true);
  ui.m_wiTintSlider->setRange(-1, 1, 0, 0.01);
  ui.m_wiInput->setControls(ui.m_sliderExposure, ui.m_editISOShow, ui.m_editExposure);

  // Image, RGB, Lift/Gain/Gamma.
  ui.m_checkImage->setChecked(true);
  for (const ValueSetup& s : kImage) configure(ui, s);
  ui.m_checkRGB->setChecked(true);
  for (const ValueSetup& s : kRgb) configure(ui, s);
  ui.m_checkLift->setChecked(true);
  for (const ValueSetup& s : kLiftGainGamma) configure(ui, s);

  // ASC-CDL: the body enabled, its title bar left alone.
  ui.m_checkASC->setChecked(true);
  ui.m_btnLoadASC->setEnabled(true);
  ui.m_btnResetASC->setEnabled(true);
  // The title bar is passed as the widget to skip; its own enabled state is therefore not changed
  // by this call.
  setChildWidgetsEnabled(ui.m_wiASC, ui.m_wiASCTitle, true);
  for (const ValueSetup& s : kAscCdl) configure(ui, s);

  // Viewer Settings: the LUT library's first scan; the combo boxes keep the
  // form's entries.
  ui.m_checkViewer->setChecked(true);
  // The library scan comes before the combo boxes below are put on their first entry.
  updateLuts();
  ui.m_comboMlut->setCurrentIndex(0);
  ui.m_comboAcesOdt->setCurrentIndex(0);
  ui.m_comboAcesOdt->setEnabled(false);
  ui.m_comboViewMatrix->setCurrentIndex(0);
  ui.m_btnUpdateViewer->hide();
}

void CParameterSetting::setupTabs() {
  static const char* const kTabTexts[] = {"Original", "Standard Control", "Advanced Control"};
  // Titles go by page index, so they must be set before the Original page can be removed.
  // Afterwards the second page would have index 0 and receive the first title. The count test also
  // covers a form with fewer pages.
  for (int i = 0; i < ui.tabWidget->count() && i < 3; ++i)
    ui.tabWidget->setTabText(i, QCoreApplication::translate("CParameterSetting", kTabTexts[i]));
  // The tab widget is connected by now: removing page 0 runs
  // slotTabIndexChange once.
  if (!QuillmarSettings::boolValue(QStringLiteral("/ParameterSetting/OriginalTabShow"), false))
    ui.tabWidget->removeTab(0);
}

// ---- the parameter widgets ----

void CParameterSetting::cinemaParam(CinemaParam& param) const { ui.m_cinemaWidget->getParam(&param); }

// The video widget gets the whole record, whereas the cinema widget gets only its cinema part, so
// getCurrentParam() needs both calls.
void CParameterSetting::videoParam(ParamSettingData& data) const { ui.m_videoWidget->getParam(&data); }

void CParameterSetting::setCinemaParam(const CinemaParam& param, bool noClip) {
  // A current clip's recorded CDL goes into the CDL section's controls, so
  // the panel and the viewer show the clip as the camera graded it. Without
  // a clip the section keeps what it shows; its Meta button then restores
  // the neutral values.
  ui.m_cinemaWidget->setParam(param, noClip, !noClip);
}

void CParameterSetting::lutListsUpdated() {
  if (ui.m_cinemaWidget != nullptr) ui.m_cinemaWidget->setLutLists(m_lutLists);
}

// The array parameter is really a pointer and the compiler does not check its length: callers must
// provide six elements.
void CParameterSetting::cinemaExpandState(bool state[6], bool withTemplateState) {
  ui.m_cinemaWidget->getExpandState(state, withTemplateState);
}

void CParameterSetting::setCinemaExpandState(const bool state[6], bool withTemplateState) {
  ui.m_cinemaWidget->setExpandState(state, withTemplateState);
}

// Null when the cinema widget has no input section, so callers test the result before using it.
LUTSettingWidget* CParameterSetting::lutSettings() const {
  return ui.m_cinemaWidget->m_wiInPutSeting != nullptr ? ui.m_cinemaWidget->m_wiInPutSeting->lutSettingWidget()
                                                       : nullptr;
}

// ---- layout state ----

void CParameterSetting::saveProperty(CXmlPropertyFile* file, bool withTemplateState) {
  ParameterSettingProperty record;
  // The tab is saved by its title, since its index depends on whether the Original page is
  // present: Standard Control is index 1 with that page and 0 without it.
  record.currentTab = ui.tabWidget->tabText(ui.tabWidget->currentIndex());
  record.paramReserveStatus = ui.m_wiTemplate->isExpanded();
  record.paramControlStatus = ui.m_btnParamControlList->isExpanded();
  record.settingInputStatus = ui.m_btnInputList->isExpanded();
  record.settingLookStatus = ui.m_btnLookList->isExpanded();
  record.settingImageStatus = ui.m_btnImageList->isExpanded();
  record.settingRGBStatus = ui.m_btnRGBList->isExpanded();
  record.settingLiftStatus = ui.m_btnLiftList->isExpanded();
  record.settingASCStatus = ui.m_btnASCList->isExpanded();
  record.settingViewerStatus = ui.m_btnViewerList->isExpanded();
  cinemaExpandState(record.cinema, withTemplateState);
  WindowConfig::saveParameterSettingProperty(file, record);
}

void CParameterSetting::loadProperty(CXmlPropertyFile* file, bool withTemplateState) {
  ParameterSettingProperty record;
  WindowConfig::loadParameterSettingProperty(file, record);
  // Index 0 is the fallback when the saved title matches no page, for instance because that page
  // has been removed or the titles are now in another language.
  int tab = 0;
  for (int i = 0; i < ui.tabWidget->count(); ++i) {
    if (ui.tabWidget->tabText(i) == record.currentTab) {
      tab = i;
      break;
    }
  }
  // If this changes the page, slotTabIndexChange() runs and recomputes before the expand states
  // below are restored.
  ui.tabWidget->setCurrentIndex(tab);
  ui.m_btnInputList->setExpanded(record.settingInputStatus);
  ui.m_btnImageList->setExpanded(record.settingImageStatus);
  ui.m_btnRGBList->setExpanded(record.settingRGBStatus);
  ui.m_btnASCList->setExpanded(record.settingASCStatus);
  ui.m_btnLiftList->setExpanded(record.settingLiftStatus);
  ui.m_btnLookList->setExpanded(record.settingLookStatus);
  ui.m_btnViewerList->setExpanded(record.settingViewerStatus);
  ui.m_btnParamControlList->setExpanded(record.paramControlStatus);
  ui.m_wiTemplate->setExpanded(record.paramReserveStatus);
  setCinemaExpandState(record.cinema, withTemplateState);
}

// Reads the controls, not the stored item, so the result is what the panel shows at this moment.
void CParameterSetting::getCurrentParam(ParamSettingData& data) const {
  cinemaParam(data.cinema);
  videoParam(data);
}

// ---- switches ----

ParamSettingData* CParameterSetting::itemParam() const {
  // The pointer leads into a playlist item. The flag separates an item whose owner has been
  // destroyed, which yields null, from a pointer loaded without an owner, which is returned as it
  // is. The weak reference alone could not tell these apart, as it is null in both cases.
  if (m_pItemParam != nullptr && m_itemOwned && m_itemOwner.toStrongRef() == nullptr) return nullptr;
  return m_pItemParam;
}

// Loads a clip that is not being edited as a playlist item. The reset recomputes and sends the
// change notification first; the reset notification follows only when both a clip and a holder are
// present.
void CParameterSetting::slotCurrentClipChanged(CClipDataNotifier* pClipData, ParameterDataNotifier* pParaData) {
  // The item must be let go before the reset, because the recomputation at its end would otherwise
  // write the new clip's defaults into the item edited before.
  m_pItemParam = nullptr;
  m_itemOwner.clear();
  m_itemOwned = false;
  m_pClipData = pClipData;
  m_pParaData = pParaData;
  resetToClipDefaults(true);
  if (m_pClipData != nullptr && m_pParaData != nullptr) {
    m_pParaData->notifyDataReseted();
  } else {
    ui.m_editColorSpaceSrc->setText(QCoreApplication::translate("CParameterSetting", ""));
  }
}

// Only moves the pointers to the playlist's first clip. The controls and m_clipMeta are not
// reloaded and nothing is recomputed here.
void CParameterSetting::slotCurrentPlaylistChanged(QWeakPointer<Playlist> pl, ParameterDataNotifier* pParaData) {
  const QSharedPointer<Playlist> playlist = pl.toStrongRef();
  if (playlist == nullptr) return;  // the playlist is gone: the panel stays as it is
  m_pItemParam = nullptr;
  m_itemOwner.clear();
  m_itemOwned = false;
  m_pClipData = playlist->firstClip();
  m_pParaData = pParaData;
}

void CParameterSetting::slotCurPLItemChanged(QWeakPointer<Playlist> pl, int idx, ParameterDataNotifier* pParaData) {
  const QSharedPointer<Playlist> playlist = pl.toStrongRef();
  const QSharedPointer<PlaylistItem> item = playlist != nullptr ? playlist->item(idx) : nullptr;
  if (item == nullptr) return;  // the playlist is gone or the index is not one of its items
  // Set before loading, because resetToClipDefaults() rereads the clip record only when a holder
  // is present.
  m_pParaData = pParaData;
  // No notification is asked for, so the controls change without a recomputation being requested
  // here.
  loadClipParam(item->clip, &item->paramSettingData, false);
  // Must follow loadClipParam(), which clears the owner. Set earlier, the reference would be lost
  // and itemParam() could no longer notice that the item is gone.
  m_itemOwner = item;
  m_itemOwned = true;
}

// Without a clip m_clipMeta keeps its previous content; resetToClipDefaults() handles that case by
// reading an empty record.
void CParameterSetting::readCurrentClipMeta() {
  if (m_pClipData != nullptr) readClipMeta(m_pClipData->getIClip(), m_clipMeta);
}

// With null params only the clip, its record and the item pointer change, and the controls keep
// their values. Otherwise the caller must keep params alive, or register an owner afterwards as
// slotCurPLItemChanged() does.
void CParameterSetting::loadClipParam(CClipDataNotifier* clip, ParamSettingData* params, bool notify) {
  m_pClipData = clip;
  m_pItemParam = params;
  m_itemOwner.clear();
  m_itemOwned = false;
  readCurrentClipMeta();
  if (params == nullptr) return;
  // Only the cinema part reaches the controls: first the clip's defaults,
  // then the item's own values over them, without notifications.
  const bool blocked = ui.m_cinemaWidget->blockSignals(true);
  CinemaTemplateData item;
  item.param = params->cinema;
  // This call blocks and restores the signals as well. It finds them already blocked and restores
  // that state, so they are still blocked when the item's values go in. Passing false leaves the
  // holder's parameters alone and skips the recomputation.
  resetToClipDefaults(false);
  ui.m_cinemaWidget->setTemplateData(&item);
  // Restores the state found on entry, which need not be unblocked if a caller had blocked the
  // signals already.
  ui.m_cinemaWidget->blockSignals(blocked);
  if (notify) slotDataChange();
}

// With apply set, the holder's parameters are prepared, the controls are loaded and a
// recomputation ends the call. Without it only the controls change, which loadClipParam() uses as
// the base for an item's own values.
void CParameterSetting::resetToClipDefaults(bool apply) {
  if (m_pClipData != nullptr && m_pParaData != nullptr) readCurrentClipMeta();
  if (apply && m_pParaData != nullptr) {
    ColorParam& current = m_pParaData->currentParam();
    current.input_color = 1;
    current.input_gamma = 1;
    current.ict_color = 1;
    current.ict_lut_enable = false;
    current.ict_lut_data_enable = false;
    // A clip that records no ISO keeps unit gains (no division by zero).
    const float gain = m_clipMeta.iso > 0 ? static_cast<float>(m_clipMeta.exposureIndex) /
                                                static_cast<float>(m_clipMeta.iso)
                                          : 1.0f;
    // The three channels share one gain, so exposure shifts brightness without a colour cast: an
    // index of 1600 over an ISO of 800 gives 2.0.
    current.ict_gain0 = gain;
    current.ict_gain1 = gain;
    current.ict_gain2 = gain;
    for (int i = 0; i < 3; ++i) {
      // The ten CDL numbers lie flat: slope at 0 to 2, offset at 3 to 5, power at 6 to 8 and
      // saturation at 9. For i = 1 the loop fills 1, 4 and 7.
      current.asc_cdl[i] = m_clipMeta.cdlSlope[i];
      current.asc_cdl[3 + i] = m_clipMeta.cdlOffset[i];
      current.asc_cdl[6 + i] = m_clipMeta.cdlPower[i];
    }
    current.asc_cdl[9] = m_clipMeta.cdlSaturation;
    current.oct_lut_enable = ui.m_checkViewer->isChecked();
    current.oct_lut_name = L"DEFAULT";
    current.hdr_enable = false;
  }
  resetOriginalTabToClip();
  ParamSettingData defaults;
  // Starts from what the controls show, so a field that paramFromMeta() leaves alone keeps its
  // present value.
  cinemaParam(defaults.cinema);
  defaults.cinema.cdl.check = true;
  bool noClip = false;
  if (m_pClipData == nullptr) {
    // Replaces the record of the previous clip, which would otherwise supply the defaults although
    // no clip is current.
    readMetaParams(m_clipMeta, nullptr, 0);
    noClip = true;
  }
  paramFromMeta(m_clipMeta, defaults);
  // Loading the defaults recomputes nothing by itself: the reset ends with
  // its own recomputation.
  const bool blocked = ui.m_cinemaWidget->blockSignals(true);
  setCinemaParam(defaults.cinema, noClip);
  ui.m_cinemaWidget->blockSignals(blocked);
  // Has to come last, since it reads the values back from the controls that were loaded just
  // above.
  if (apply) slotDataChange();
}

// ---- recomputation ----

void CParameterSetting::slotDataChange() {
  // While the flag is set, a change signal ends here, so nothing is calculated, stored or
  // announced.
  if (m_bUpdating) return;
  ParamSettingData values;
  getCurrentParam(values);
  ColorParam scratch;
  scratch.ict_lut_name.clear();
  scratch.oct_lut_name.clear();
  scratch.hdr_in_name.clear();
  scratch.hdr_yinv_name.clear();
  scratch.hdr_out_name.clear();
  // Without a holder the result goes into a local block, so the LUT view can still be drawn from
  // the panel's values.
  ColorParam* target = m_pParaData != nullptr ? &m_pParaData->currentParam() : &scratch;
  calcColorParams(target, calcMode(), values, m_clipMeta);
  // Runs after the calculation so that the default block gets the new input values, not those of
  // the previous pass.
  if (m_pParaData != nullptr) copyInputSide(*target, m_pParaData->defaultParam());
  // A hidden view is skipped, which saves the fill but means that its content does not follow
  // changes made in the meantime.
  if (m_lutView != nullptr && m_lutView->isVisible()) {
    m_lutView->setGamutMask(CLutView::gamutMaskFor(values.cinema.input.lut.lutColor));
    m_lutView->fillFromEngine(rawDevelopment(), *target);
  }
  if (m_pParaData != nullptr) {
    // Fetched through itemParam(), not m_pItemParam, so nothing is written once the owning
    // playlist item has been destroyed.
    if (ParamSettingData* item = itemParam(); item != nullptr) {
      item->cinema = values.cinema;
      item->look = values.look;
      item->cdl = values.cdl;
      item->viewer = values.viewer;
    }
    // Sent after the item is updated, so a listener that reads the item finds the same values as
    // in the holder's parameters.
    m_pParaData->notifyDataChanged();
  }
}

// The index is not needed, because slotDataChange() asks calcMode() again on each run. The colour
// wheels are closed before that.
void CParameterSetting::slotTabIndexChange(int nIndex) {
  (void)nIndex;
  ui.m_cinemaWidget->closeCircles();
  slotDataChange();
}

// The recomputation runs even when there is no LUT section to tell about the editor.
void CParameterSetting::slotGammaEditorShow(bool bShow) {
  if (LUTSettingWidget* lut = lutSettings()) lut->setGammaEditorShown(bShow);
  slotDataChange();
}

// Passes the new gamma on without recomputing, unlike showing or hiding the editor; without a LUT
// section the call has no effect.
void CParameterSetting::slotGammaEditorGammaAdd(QString strGamma) {
  if (LUTSettingWidget* lut = lutSettings()) lut->addUserGamma(strGamma);
}

// Requests no recomputation itself, so one follows only if the LUT section's update leads to a
// change signal.
void CParameterSetting::slotGammaEditorGammaDataChanged(QString strGamma) {
  if (LUTSettingWidget* lut = lutSettings()) lut->updateUserGamma(strGamma);
}

// The old name comes first and the new one second; both are strings, so the compiler would not
// notice a swap.
void CParameterSetting::slotGammaEidtorGammaRename(QString strOld, QString strNew) {
  if (LUTSettingWidget* lut = lutSettings()) lut->renameUserGamma(strOld, strNew);
}

// The gamma is identified by its name alone, so the editor and the LUT section have to agree on
// names after each rename.
void CParameterSetting::slotGammaEidtorGammaDel(QString strGamma) {
  if (LUTSettingWidget* lut = lutSettings()) lut->removeUserGamma(strGamma);
}

// Nothing in the panel depends on the gamma editor's EOTF choice.
// The editor's EOTF choice is kept; nothing in the panel's calculation uses it.
void CParameterSetting::slotGammaEditorEotf(int iEotf) { m_gammaEditorEotf = iEotf; }
