// The exposure block of the input settings: material colour space, data
// range, inverse OOTF, and the exposure chosen on a slider of third-stop
// ISO values with the clip's ISO and exposure index marked above and below
// it. It holds and shows the values; the owner reads them back.
#pragma once

#include <QString>
#include <QWidget>
#include <vector>

#include <functional>

class CInputControl;
class CSettingSlider;
class CustomComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class ExposureWidget : public QWidget {
  Q_OBJECT

 public:
  // What a refresh asks of the panels around the widget, at the point where
  // it has brought the colour combo in line with the current clip:
  // sectionEnables (colour rows, source-dependent rows, look rows) enables
  // the input settings' sections (and their exposure block's colour combo);
  // bakeListChanged has the export panel rebuild its bake list. Unset
  // callbacks do nothing.
  struct Hooks {
    std::function<void(bool, bool, bool)> sectionEnables;
    std::function<void()> bakeListChanged;
  };

  explicit ExposureWidget(QWidget* parent = nullptr);
  ~ExposureWidget() override;

  void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }

  void setValues(const QString& source, const QString& selection, const QString& material, int iso, int recordedEI,
                 int exposure, bool fullRange, const QString& invOotf, bool notify);
  void refresh(bool notify);
  void setExposureIndex(const QString& selection, int value);
  int exposure() const;
  void setControlsEnabled(bool values, bool colour);

  // The stored values.
  QString sourceColour() const { return m_source; }
  QString materialSelection() const { return m_selection; }
  QString materialColour() const { return m_material; }
  int isoSensitivity() const { return m_iso; }
  int recordedExposureIndex() const { return m_recordedEI; }
  int storedExposure() const { return m_exposure; }
  bool fullRange() const { return m_fullRange; }
  QString inverseOotf() const { return m_invOotf; }

  CInputControl* m_wiInputControl;
  QLabel* m_labelColorSpaceSrc;
  CustomComboBox* m_comboColorSpace;
  QLabel* m_labelDataRange;
  QRadioButton* m_radioFull;
  QRadioButton* m_radioLegal;
  QLabel* m_labelInvOOTF;
  CustomComboBox* m_comboInvOOTF;
  QLabel* m_labelISOShow;
  QLineEdit* m_editISOShow;
  QLabel* m_labelISO;
  CSettingSlider* m_sliderExposure;
  QLineEdit* m_editISOSlider;
  QLabel* m_labelExposure;
  QLineEdit* m_editExposure;

 signals:
  void sigDataChanged();
  void sigDataRangeChanged(bool bIsFull);
  void sigColorSpaceChanged(QString text);

 public slots:
  void onSliderISOChange(int nValue);
  void onMaterialColorChange(int index);
  void onDataRangeChange(bool bFlag);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // The captions of the rows, one column: 117 px wide, or wide enough
  // for the longest caption in the font the captions are shown in.
  std::vector<QLabel*> m_captions;
  QString m_source;
  QString m_selection;
  QString m_material;
  int m_iso = 800;
  int m_recordedEI = 800;
  int m_exposure = 800;
  bool m_fullRange = true;
  QString m_invOotf = QStringLiteral("Bypass");
  Hooks m_hooks;
};
