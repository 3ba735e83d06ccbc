// The vectorscope: the panel DisplayVecscope with a Before and an After
// view (CVecscope). A view shows the chroma of the frame in the YUV plane
// (monochrome or in colour, with colour-bar or colour-checker targets, the
// skin-tone line and a 75 % zoom), or in the CIE 1931 xy or CIE 1976 u'v'
// chromaticity plane with the spectral locus, a reference gamut triangle
// and the triangle of the target colour space. The panel owns the target
// (matrix and linearisation table) the data workers place pixels with in
// the chromaticity planes; the scope calculation copies it under the
// panel's lock when a frame's calculation starts.
#pragma once

#include "ClipViewer/cscopeview.h"
#include "ClipViewer/scopedata.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <mutex>

class CustomButton;
class QPainter;
class QAction;
class QLabel;
class QMenu;
class SmallWidget;

namespace vecscope {

// One point of the spectral locus: x, y, u', v'.
struct LocusPoint {
  float x, y, u, v;
};
// The 243 locus points: along the spectral locus from the violet end to the
// red end, then along the line of purples back.
extern const std::array<LocusPoint, 243> kLocus;
// The nine target gamuts' RGB-to-XYZ matrices (row-major) and caption parts.
extern const std::array<std::array<float, 9>, 9> kGamutMatrices;
extern const std::array<const char*, 9> kGamutCaptions;
extern const std::array<const char*, 9> kGamutMenuNames;
// The ten target gammas' caption parts.
extern const std::array<const char*, 10> kGammaCaptions;
// Fills the 256-entry linearisation table of gamma 0..9; false for another
// index (the table is then left alone).
bool fillGammaTable(int gamma, float* table);
// Chromaticity (x, y) of a target matrix's red, green or blue column.
void primaryXy(const float* matrix, int channel, float& x, float& y);
// The display colour of a chromaticity-plane cell: red, green, blue 0..255
// for the count scaled by t; cells with y <= 0 (and any result that is not
// a number) are black.
void chromaticityColour(float x, float y, float t, int& red, int& green, int& blue);

}  // namespace vecscope

class CVecscope : public CScopeView {
  Q_OBJECT

 public:
  enum : int { Colour = 1, Skin = 2, Zoom75 = 4, Macbeth = 8, XY = 16, UV = 32 };

  explicit CVecscope(QWidget* parent = nullptr);
  ~CVecscope() override;

  // Any thread: copies the plane (zeros for null); queues a repaint.
  void setData(const VectorPlane* plane, int frameWidth, int frameHeight);
  void clear();
  // GUI thread.
  void setFlags(int flags);
  void setIntensity(int intensity);
  void setScale(int scale);
  void setTarget(const QString& caption, const float* matrix);
  void setCaption(const QString& caption) { m_caption = caption; }

  int flags() const { return m_flags; }
  int intensity() const { return m_intensity; }
  int scale() const { return m_scale; }
  QString targetCaption() const { return m_targetCaption; }
  const float* targetMatrix() const { return m_targetMatrix; }
  bool hasData() const;
  // The plot square of the current size.
  QRect plotRect() const;
  // The density image of the last paint with data (GUI thread).
  QImage densityImage() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void paintYuv(QPainter& painter, const QRect& plot);
  void paintChromaticity(QPainter& painter, const QRect& plot);
  void drawLocus(QPainter& painter, const QRect& plot, bool uv);
  float densityGain() const;

  int m_flags = Colour | Skin | Zoom75;
  std::unique_ptr<VectorPlane> m_plane;
  int m_rowsBy32 = 0;
  int m_intensity = 50;
  int m_scale = 30;
  QImage m_image;
  int m_frameWidth = 0;
  int m_frameHeight = 0;
  bool m_hasData = false;
  QString m_caption;
  QString m_targetCaption;
  float m_targetMatrix[9];
};

class DisplayVecscope : public CScopePanel {
  Q_OBJECT

 public:
  explicit DisplayVecscope(QWidget* parent = nullptr);
  ~DisplayVecscope() override;

  // Any thread: view 0 Before, 1 After, others ignored.
  void setData(const VectorPlane* plane, int frameWidth, int frameHeight, int view);
  void clearViews();

  // GUI thread: 1 when the Before view is in xy mode, 2 in u'v' mode, else 0.
  int vectorMode() const;
  const float* targetMatrix() const { return m_target.matrix.data(); }
  const float* targetLut() const { return m_target.lut.data(); }
  bool hdrScale() const { return m_target.hdrScale; }
  // Any thread: a copy of the target, taken under the panel's lock.
  ScopeTarget targetSnapshot() const;

  void setColorSpace(int gamut, int gamma, bool fromMenu);
  int currentGamut() const { return m_gamut; }
  int currentGamma() const { return m_gamma; }
  QString targetCaption() const { return m_targetCaption; }
  bool isAuto() const { return m_auto; }

  CVecscope* beforeView() const { return m_wiVecscopeView; }
  CVecscope* afterView() const { return m_wiVecscopeViewAfter; }
  QMenu* targetMenu() const { return m_targetMenu; }
  QAction* autoAction() const { return m_autoAction; }
  const QList<QAction*>& colorActions() const { return m_colorActions; }
  const QList<QAction*>& gammaActions() const { return m_gammaActions; }
  CustomButton* xyButton() const { return m_btnVecscopeXY; }
  CustomButton* uvButton() const { return m_btnVecscopeUV; }
  CustomButton* macbethButton() const { return m_checkMacbeth; }
  SmallWidget* intensityControl() const { return m_wiVecscopeIntensity; }
  // Whether the last context-menu request popped the menu up.
  bool menuRequested() const { return m_menuRequested; }

 signals:
  void sigVecscopeShow(bool shown);

 public slots:
  void onBtnVecscopeNormalClicked();
  void onBtnVecscopeColorClicked();
  void onCheckVecscopeSkin(bool checked);
  void onCheckVecscope75per(bool checked);
  void onCheckVecscopeMacbeth(bool checked);
  void onBtnVecscopeXYClicked();
  void onBtnVecscopeUVClicked();
  void onVecscopeIndentityChanged(double value);
  void onScaleIndentityChanged(double value);
  void slotModeChanged(int mode);
  void on_m_wiVecscopeViewAfter_customContextMenuRequested(QPoint pos);
  void on_m_wiVecscopeView_customContextMenuRequested(QPoint pos);
  void slotVAuto();
  void slotVColor709();
  void slotVColor2020();
  void slotVColorQG3();
  void slotVColorQG3C();
  void slotVColorP3DCI();
  void slotVColorP3D60();
  void slotVColorP3D65();
  void slotVColorDCDM();
  void slotVColorACES1();
  void slotVGammaG22();
  void slotVGammaG24();
  void slotVGammaG26();
  void slotVGammaQL2();
  void slotVGammaQL3();
  void slotVGammaAPXY();
  void slotVGammaPQ();
  void slotVGammaHLG();
  void slotVGammaQL3Live();

 protected:
  CScopeView* view(int index) const override;
  void onPanelVisibilityChanged(bool visible) override;

 private:
  void setupUi();
  void retranslateUi();
  void buildTargetMenu();
  void setFlagsOnBoth(int flags);
  void popUpMenu();

  CustomButton* m_btnVecscopeColor = nullptr;
  CustomButton* m_btnVecscopeNormal = nullptr;
  CustomButton* m_checkSkinTone = nullptr;
  CustomButton* m_check75per = nullptr;
  CustomButton* m_checkMacbeth = nullptr;
  CustomButton* m_btnVecscopeXY = nullptr;
  CustomButton* m_btnVecscopeUV = nullptr;
  QLabel* m_labelVecscopeIntensity = nullptr;
  SmallWidget* m_wiVecscopeIntensity = nullptr;
  QLabel* m_labelScaleIntensity = nullptr;
  SmallWidget* m_wiScaleIntensity = nullptr;
  CVecscope* m_wiVecscopeView = nullptr;
  CVecscope* m_wiVecscopeViewAfter = nullptr;

  // The target: written on the GUI thread under m_targetMutex.
  mutable std::mutex m_targetMutex;
  ScopeTarget m_target;
  QString m_targetCaption;
  QMenu* m_targetMenu = nullptr;
  QAction* m_autoAction = nullptr;
  bool m_auto = false;
  int m_gamut = 1;
  int m_gamma = 1;
  int m_autoGamut = 1;
  int m_autoGamma = 1;
  QMenu* m_colorMenu = nullptr;
  QMenu* m_gammaMenu = nullptr;
  QStringList m_colorNames;
  QStringList m_gammaNames;
  QList<QAction*> m_colorActions;
  QList<QAction*> m_gammaActions;
  bool m_menuRequested = false;
};
