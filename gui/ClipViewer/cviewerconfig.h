// The overlay settings panel beside the viewer's picture: scaling into the
// fixed output sizes, aspect marker (lines, intensity, thickness), aspect
// mask and area marker. It draws nothing; every change is signalled and the
// viewer reads the whole state as one MarkerSetting.
#pragma once

#include "WindowPropertyConfig/clipviewerproperty.h"
#include "ClipViewer/markersetting.h"

#include <QWidget>

#include <cstdint>

class CustomComboBox;
class QRadioButton;
class QSpinBox;

class CViewerConfig : public QWidget {
  Q_OBJECT

 public:
  explicit CViewerConfig(QWidget* parent = nullptr);
  ~CViewerConfig() override;

  // Fills every field from the controls; markersShown is the caller's
  // master switch for the markers.
  void getMarkerSetting(MarkerSetting& setting, bool markersShown) const;
  // The ASPECT_MODE code of the current aspect text (0 for "OFF" and any
  // unknown text).
  std::int32_t getAspectMode() const;
  // True exactly for the full-frame output sizes.
  void setScalingEnabled(bool enabled);
  bool isScalingEnabled() const { return m_scalingEnabled; }
  void applyProperty(const ViewerConfigProperty& property);
  // The width the panel asks for (its horizontal size policy is fixed, so
  // the splitter gives it this width; at least the minimum width).
  void setPreferredWidth(int width);
  QSize sizeHint() const override;
  void collectProperty(ViewerConfigProperty& property) const;

 signals:
  void sigAspectChanged();
  void sigMarkerChanged();

 private slots:
  void OnToggledEntire(bool);
  void OnIndexChangedAspect(int);
  void OnToggleAspectMark(bool);
  void OnIndexChangedLineIntent(int);
  void OnValueChangedLineThick(int);
  void OnIndexChangedAspectMask(int);
  void OnIndexChangedAreaSize(int);
  void OnToggleAreaMark(bool);

 private:
  void buildForm();
  void applyAspectMarkEnabling();

  bool m_scalingEnabled = true;
  int m_preferredWidth = 0;  // 0: the form's own
  QRadioButton* rdoEntire = nullptr;
  QRadioButton* rdoCrop = nullptr;
  CustomComboBox* cmbAspect = nullptr;
  QRadioButton* rdoAspectMarkOn = nullptr;
  QRadioButton* rdoAspectMarkOff = nullptr;
  QSpinBox* spinLineThick = nullptr;
  CustomComboBox* cmbLineIntent = nullptr;
  CustomComboBox* cmbAspectMask = nullptr;
  QRadioButton* rdoAreaMarkOn = nullptr;
  QRadioButton* rdoAreaMarkOff = nullptr;
  CustomComboBox* cmbAreaSize = nullptr;
};
