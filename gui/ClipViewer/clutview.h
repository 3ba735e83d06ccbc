// The 3D LUT view: a diagnostic dock that shows the current grading as an
// N x N x N lattice. The input view (left) shows the unit cube cut into N^3
// cells, each in the output colour of its lattice point; the output view
// (right) draws every lattice point as a dot at its output position in RGB
// space, with optional lines between neighbours. Controls below choose the
// colour space the lattice inputs are read in, one slice, the dot size, the
// line opacity and N. Dragging in either view turns (or, with a modifier
// held at the press, zooms) both views together.
//
// Both views are OpenGL 2.1 compatibility-profile widgets drawing in
// immediate mode; their matrices come from QMatrix4x4.
#pragma once

#include "CommonUi/ccustomwidget.h"

#include <QMatrix4x4>
#include <QOpenGLFunctions_2_1>
#include <QOpenGLWidget>
#include <QPoint>
#include <QVector3D>

#include <array>
#include <cstdint>
#include <memory>

class CLutView;
class QDoubleSpinBox;
class QGroupBox;
class QRadioButton;
class QSpinBox;
struct ColorParam;

namespace corvel {
class IRawDevelopment;
}

// What both views share: the owner, the turn/zoom state and the drag that
// carries it, the viewport and the camera.
class CLutGLView : public QOpenGLWidget, protected QOpenGLFunctions_2_1 {
  Q_OBJECT

 public:
  explicit CLutGLView(QWidget* parent = nullptr);
  ~CLutGLView() override;

  void setOwner(CLutView* owner) { m_owner = owner; }
  const QMatrix4x4& model() const { return m_model; }
  bool zoomDrag() const { return m_zoomDrag; }
  // Takes another view's model matrix and axis vectors (linked views).
  void copyPose(const CLutGLView& other);
  // True once the OpenGL 2.1 functions were resolved in the widget's context.
  bool glReady() const { return m_glReady; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void initializeGL() override;
  void resizeGL(int w, int h) override;

  // Depth test, black clear, the projection (30 degrees, near 1, far 100,
  // looking from (0.5, 0.5, 4) at (0.5, 0.5, 0)) and m_model.
  void setUpCamera();
  // The 12 white edges of the unit cube and the three axes (width 3).
  void drawFrame();
  // The other view, when the views are linked.
  CLutGLView* partner() const;

  CLutView* m_owner = nullptr;
  QMatrix4x4 m_model;
  QMatrix4x4 m_savedModel;
  QVector3D m_axisA, m_axisB, m_axisC;
  QVector3D m_savedAxisA, m_savedAxisB, m_savedAxisC;
  QPoint m_dragStart;
  bool m_zoomDrag = false;
  bool m_glReady = false;
};

// The left view: the cube of cells in their lattice colours.
class inputViewWidget : public CLutGLView {
  Q_OBJECT

 public:
  explicit inputViewWidget(QWidget* parent = nullptr);

 protected:
  void initializeGL() override;
  void paintGL() override;
};

// The right view: the lattice points at their output positions.
class outViewWidget : public CLutGLView {
  Q_OBJECT

 public:
  explicit outViewWidget(QWidget* parent = nullptr);

 protected:
  void paintGL() override;
};

class CLutView : public CCustomWidget {
  Q_OBJECT

 public:
  // Lattice sizes the view offers (the engine computes at most 51).
  static constexpr int kMinCubeSize = 10;
  static constexpr int kMaxCubeSize = 50;
  static constexpr int kStartCubeSize = 33;

  explicit CLutView(QWidget* parent = nullptr);
  ~CLutView() override;

  // The grading panel (CParameterSetting), not owned; nothing is recomputed
  // here.
  void setParameterSetting(QObject* panel);
  // Bit n set disables gamut button n; a disabled selection moves to the
  // first enabled button from ACESproxy down to QGamut1.
  void setGamutMask(std::uint32_t mask);
  // Repaints both views.
  void updateViews();

  // The grading panel's recomputation fills the lattice through this call:
  // the engine writes the 3D LUT of colour for gamut code gamut() + 1 and N
  // = cubeSize() into the lattice (format 10, gains, CDL and viewer
  // settings kept), then both views repaint. The engine's result is
  // returned; on failure the lattice keeps its values.
  std::int32_t fillFromEngine(corvel::IRawDevelopment* development, const ColorParam& colour);
  // The mask for the grading panel's LUT colour text: "Q-Gamut" 0xFFFFFFFE,
  // "Q-Gamut3", "Q-Gamut3.Cine" and "REC2020" 0xFFFFFFF1, a text beginning
  // with "ACES" 0, any other 0x30.
  static std::uint32_t gamutMaskFor(const QString& lutColor);

  // Read by the grading panel for the fill, and by the views.
  int gamut() const { return m_gamut; }
  int cubeSize() const { return m_cubeSize; }
  float* lattice() { return m_lattice.get(); }
  const float* lattice() const { return m_lattice.get(); }
  int channel() const { return m_channel; }
  int line() const { return m_line; }
  std::uint32_t gamutMask() const { return m_gamutMask; }
  int dotSize() const { return m_dotSize; }
  double lineAlpha() const { return m_lineAlpha; }
  bool linkViews() const { return m_linkViews; }
  inputViewWidget* inputView() const { return m_inputWidget; }
  outViewWidget* outputView() const { return m_outputWidget; }

 public slots:
  void on_m_btnR_clicked(bool checked);
  void on_m_btnG_clicked(bool checked);
  void on_m_btnB_clicked(bool checked);
  void on_m_spnLineSel_valueChanged(int value);
  void on_m_spnDotSize_valueChanged(int value);
  void on_m_spnAlpha_valueChanged(double value);
  void on_m_spnCubeSize_valueChanged(int value);
  void on_m_btnQG1_clicked();
  void on_m_btnQG3_clicked();
  void on_m_btnQG3C_clicked();
  void on_m_btnR2020_clicked();
  void on_m_btnACESproxy_clicked();
  void on_m_btnACEScct_clicked();

 private:
  void setupUi();
  // Asks the grading panel to recompute (it fills the lattice while the
  // view is visible); without a panel, writes the identity lattice.
  void fillLattice();
  void writeIdentity();
  void selectChannel(int channel, bool checked);
  void selectGamut(int index);

  bool m_linkViews = true;
  int m_cubeSize = kStartCubeSize;
  int m_channel = 0;
  int m_line = 0;
  int m_gamut = 0;
  std::uint32_t m_gamutMask = 0;
  std::unique_ptr<float[]> m_lattice;
  int m_dotSize = 5;
  double m_lineAlpha = 0.0;
  QObject* m_paramSetting = nullptr;

  inputViewWidget* m_inputWidget = nullptr;
  outViewWidget* m_outputWidget = nullptr;
  QGroupBox* m_groupBox = nullptr;
  QGroupBox* m_groupBox2 = nullptr;
  QRadioButton* m_btnR = nullptr;
  QRadioButton* m_btnG = nullptr;
  QRadioButton* m_btnB = nullptr;
  QSpinBox* m_spnLineSel = nullptr;
  std::array<QRadioButton*, 6> m_gamutButtons{};
  QSpinBox* m_spnDotSize = nullptr;
  QDoubleSpinBox* m_spnAlpha = nullptr;
  QSpinBox* m_spnCubeSize = nullptr;
};
