/*
 * Shows a colour cube in two OpenGL views: the input view draws each lattice entry as a cell at
 * its grid position, the output view as a dot at the colour it holds. CLutView owns the one
 * lattice, which both views read while painting, along with the slice, dot and line settings. The
 * controls' slots change that state, refill the lattice if its values depend on the change, and
 * request repaints. A refill goes through the parameter panel if it offers the needed slot, else
 * the identity cube is written. Mouse motion arrives as toolkit drag events and changes the views'
 * model matrices.
 */
#include "ClipViewer/clutview.h"

#include <fendrel/ColorParam.h>
#include <fendrel/RawDevelopment.h>
#include <fendrel/ResultCodes.h>

#include <QDebug>
#include <QDoubleSpinBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMetaObject>
#include <QMimeData>
#include <QMouseEvent>
#include <QRadioButton>
#include <QSpinBox>
#include <QSurfaceFormat>

#include <boost/any.hpp>

#include <cstddef>
#include <string>

namespace {

// Three floats for each entry of the largest cube, so a change of N never needs a new buffer.
constexpr std::size_t kLatticeFloats =
    static_cast<std::size_t>(CLutView::kMaxCubeSize) * CLutView::kMaxCubeSize * CLutView::kMaxCubeSize * 3;

// Entry (i, j, k) of an N lattice: red slowest, blue fastest.
constexpr std::size_t entry(int n, int i, int j, int k) {
  // For N = 17, entry (1, 2, 3) starts at 3 * ((1 * 17 + 2) * 17 + 3) = 978. The cast comes first
  // so that the whole product is computed as std::size_t. The layout depends on N: after a change
  // of N the old contents no longer fit the indices.
  return 3 * ((static_cast<std::size_t>(i) * n + j) * n + k);
}

// The smallest scale one zoom drag applies.
constexpr float kMinZoom = 0.1f;

// Channels 1, 2 and 3 hold the red, green or blue index at line; channel 0 lets the whole cube
// through.
bool inSlice(int channel, int line, int i, int j, int k) {
  switch (channel) {
    case 1: return i == line;
    case 2: return j == line;
    case 3: return k == line;
    default: return true;
  }
}

// OpenGL 2.1 in the compatibility profile: the views draw in immediate mode.
QSurfaceFormat viewFormat() {
  QSurfaceFormat format;
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setVersion(2, 1);
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  format.setDepthBufferSize(24);
  return format;
}

}  // namespace

// ---- both views

CLutGLView::CLutGLView(QWidget* parent) : QOpenGLWidget(parent) {
  // The format has to be set before the widget's context is created, so it belongs in the
  // constructor.
  setFormat(viewFormat());
  // Each view is the drop target of the drag it starts itself; without this no drag events would
  // arrive and the cube could not be turned.
  setAcceptDrops(true);
}

CLutGLView::~CLutGLView() = default;

// The saved copies are left out: dragEnterEvent takes them anew from the pose the entered view has
// by then.
void CLutGLView::copyPose(const CLutGLView& other) {
  m_model = other.m_model;
  m_axisA = other.m_axisA;
  m_axisB = other.m_axisB;
  m_axisC = other.m_axisC;
}

// Null while no owner is set or the views are not linked, so callers have to test the result.
CLutGLView* CLutGLView::partner() const {
  if (m_owner == nullptr || !m_owner->linkViews()) return nullptr;
  CLutGLView* input = m_owner->inputView();
  CLutGLView* output = m_owner->outputView();
  return this == input ? output : input;
}

void CLutGLView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // Any modifier key held at the press makes the drag zoom, none makes it rotate. This has to be
  // set before exec, which delivers the drag events and returns only when the drag is over.
  m_zoomDrag = event->modifiers() != Qt::NoModifier;
  qDebug() << event->modifiers();
  // The toolkit's drag carries the motion to both views; the drag object
  // goes with its source.
  auto* drag = new QDrag(this);
  auto* payload = new QMimeData;
  payload->setText(QString());
  drag->setMimeData(payload);
  drag->exec(Qt::MoveAction);
}

void CLutGLView::dragEnterEvent(QDragEnterEvent* event) {
  // Each move is worked out from the pose saved here, not from the previous move. Rounding errors
  // do not add up over a drag, and going back to the entry point brings the old pose back.
  m_dragStart = event->position().toPoint();
  m_savedModel = m_model;
  m_savedAxisA = m_axisA;
  m_savedAxisB = m_axisB;
  m_savedAxisC = m_axisC;
  event->acceptProposedAction();
}

void CLutGLView::dragMoveEvent(QDragMoveEvent* event) {
  m_model = m_savedModel;
  m_axisA = m_savedAxisA;
  m_axisB = m_savedAxisB;
  m_axisC = m_savedAxisC;
  const QPoint offset = event->position().toPoint() - m_dragStart;
  const float dx = static_cast<float>(offset.x());
  const float dy = static_cast<float>(offset.y());
  QMatrix4x4 m;
  if (m_zoomDrag) {
    // 1 + dy / 1000, but never below kMinZoom: a long upward drag would
    // otherwise scale by zero or less, and a collapsed model could never be
    // zoomed back (every later drag starts from it).
    m.scale(qMax(kMinZoom, 1.0f + (dy / 10.0f) / 100.0f));
  } else {
    // Ten pixels make one degree, so 90 pixels sideways turn the cube by 9. Mapping the saved axis
    // A through the inverse of that turn makes the combined matrix equal to the sideways turn
    // followed by the vertical turn about the saved axis A.
    m.rotate(dx / 10.0f, m_axisB);
    m_axisA = m.inverted().mapVector(m_savedAxisA);
    m.rotate(dy / 10.0f, m_axisA);
    // Taken from the saved axis again, now through both turns, because the next drag applies its
    // motion to the model that already contains them.
    m_axisA = m.inverted().mapVector(m_savedAxisA);
  }
  QMatrix4x4 toCentre;
  toCentre.translate(0.5f, 0.5f, 0.5f);
  QMatrix4x4 fromCentre;
  fromCentre.translate(-0.5f, -0.5f, -0.5f);
  // Applied from right to left: the cube's centre (0.5, 0.5, 0.5) moves to the origin, the cube is
  // turned or scaled there and moved back, and then the earlier pose applies. Without the two
  // shifts it would swing about its corner at the origin.
  m_model = m_savedModel * toCentre * m * fromCentre;
  update();
  if (CLutGLView* other = partner()) {
    other->copyPose(*this);
    other->update();
  }
  event->acceptProposedAction();
}

void CLutGLView::dropEvent(QDropEvent* event) { event->acceptProposedAction(); }

void CLutGLView::initializeGL() {
  // The other GL methods return early while this is false, since the OpenGL functions are not
  // resolved then.
  m_glReady = initializeOpenGLFunctions();
  if (!m_glReady) {
    qWarning() << "CLutGLView: no OpenGL 2.1 functions in this context";
    return;
  }
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  m_axisA = QVector3D(1, 0, 0);
  m_axisB = QVector3D(0, 1, 0);
  m_axisC = QVector3D(0, 0, 1);
}

void CLutGLView::resizeGL(int w, int h) {
  if (!m_glReady) return;
  // Qt passes the size in device-independent pixels, the viewport needs real ones: at ratio 2, 400
  // x 300 becomes 800 x 600.
  const qreal ratio = devicePixelRatioF();
  glViewport(0, 0, static_cast<GLsizei>(w * ratio), static_cast<GLsizei>(h * ratio));
}

void CLutGLView::setUpCamera() {
  glEnable(GL_DEPTH_TEST);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  QMatrix4x4 projection;
  // A height of 0 counts as 1, which avoids a division by zero.
  const float aspect = static_cast<float>(width()) / static_cast<float>(height() > 0 ? height() : 1);
  projection.perspective(30.0f, aspect, 1.0f, 100.0f);
  // The camera is multiplied into the projection, so the model-view matrix holds the pose alone.
  // From z = 4 the cube's centre plane is 3.5 away, where 30 degrees show a height of 2 * 3.5 *
  // tan(15) = 1.88, enough for the unit cube and its axes of length 1.2.
  projection.lookAt(QVector3D(0.5f, 0.5f, 4.0f), QVector3D(0.5f, 0.5f, 0.0f), QVector3D(0.0f, 1.0f, 0.0f));
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(projection.constData());
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(m_model.constData());
}

void CLutGLView::drawFrame() {
  glLineWidth(1.0f);
  glColor3f(1.0f, 1.0f, 1.0f);
  glBegin(GL_LINES);
  for (int axis = 0; axis < 3; ++axis) {
    // Four edges along each axis.
    for (int corner = 0; corner < 4; ++corner) {
      // The corner's two bits place the edge on the other two axes. Axis 1 with corner 2 gives u =
      // 0 on axis 2 and v = 1 on axis 0, so the edge runs from (1, 0, 0) to (1, 1, 0).
      float from[3];
      float to[3];
      const float u = (corner & 1) != 0 ? 1.0f : 0.0f;
      const float v = (corner & 2) != 0 ? 1.0f : 0.0f;
      from[axis] = 0.0f;
      to[axis] = 1.0f;
      from[(axis + 1) % 3] = to[(axis + 1) % 3] = u;
      from[(axis + 2) % 3] = to[(axis + 2) % 3] = v;
      glVertex3fv(from);
      glVertex3fv(to);
    }
  }
  glEnd();
  // The width cannot change between glBegin and glEnd, so the thick axes need a block of their
  // own. They run to 1.2 to stand out beyond the cube's edges.
  glLineWidth(3.0f);
  glBegin(GL_LINES);
  glColor3f(1.0f, 0.0f, 0.0f);
  glVertex3f(0.0f, 0.0f, 0.0f);
  glVertex3f(1.2f, 0.0f, 0.0f);
  glColor3f(0.0f, 1.0f, 0.0f);
  glVertex3f(0.0f, 0.0f, 0.0f);
  glVertex3f(0.0f, 1.2f, 0.0f);
  glColor3f(0.0f, 0.0f, 1.0f);
  glVertex3f(0.0f, 0.0f, 0.0f);
  glVertex3f(0.0f, 0.0f, 1.2f);
  glEnd();
  glLineWidth(1.0f);
}

// ---- the input view

inputViewWidget::inputViewWidget(QWidget* parent) : CLutGLView(parent) { qDebug() << "--------INPUTGL"; }

void inputViewWidget::initializeGL() {
  qDebug() << "--------INITGL";
  CLutGLView::initializeGL();
}

void inputViewWidget::paintGL() {
  if (!m_glReady || m_owner == nullptr) return;
  setUpCamera();
  const int n = m_owner->cubeSize();
  const int channel = m_owner->channel();
  const int line = m_owner->line();
  const float* lattice = m_owner->lattice();
  // N cells of side 1/N fill the unit cube: for N = 17 the last one begins at 16/17 and ends at 1.
  // The position comes from the indices alone, the lattice gives only the colour.
  const float cell = 1.0f / static_cast<float>(n);
  // Corner c of a cell: bit 0 adds a cell to x, bit 1 to y, bit 2 to z; the
  // two strips together cover the six faces.
  static constexpr std::array<std::array<int, 11>, 2> kStrips = {{{0, 1, 2, 3, 6, 7, 4, 5, 0, 1, 2},
                                                                  {0, 2, 1, 3, 5, 7, 4, 6, 0, 2, 1}}};
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      for (int k = 0; k < n; ++k) {
        // A chosen channel shows its whole slice, inner cells included. Without one, the inner
        // cells would be hidden behind the shell, so skipping them draws 17^3 - 15^3 = 1538 cells
        // instead of 4913 for N = 17.
        if (channel != 0) {
          if (!inSlice(channel, line, i, j, k)) continue;
        } else if (i > 0 && j > 0 && k > 0 && i < n - 1 && j < n - 1 && k < n - 1) {
          continue;  // only the outer shell shows
        }
        const float* rgb = lattice + entry(n, i, j, k);
        const float x = static_cast<float>(i) * cell;
        const float y = static_cast<float>(j) * cell;
        const float z = static_cast<float>(k) * cell;
        glColor3f(rgb[0], rgb[1], rgb[2]);
        // Each pair of corners after the first closes one face. The first strip makes the two z
        // and the two y faces, the second the z faces again and the two x faces; the unpaired
        // eleventh corner draws nothing.
        for (const auto& strip : kStrips) {
          glBegin(GL_QUAD_STRIP);
          for (const int c : strip) {
            glVertex3f(x + ((c & 1) != 0 ? cell : 0.0f), y + ((c & 2) != 0 ? cell : 0.0f),
                       z + ((c & 4) != 0 ? cell : 0.0f));
          }
          glEnd();
        }
      }
    }
  }
  drawFrame();
  glFlush();
}

// ---- the output view

outViewWidget::outViewWidget(QWidget* parent) : CLutGLView(parent) {}

void outViewWidget::paintGL() {
  if (!m_glReady || m_owner == nullptr) return;
  setUpCamera();
  // Needed for the lattice lines, whose alpha comes from the spin box; the dots are drawn with
  // alpha 1 and stay opaque.
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  const int n = m_owner->cubeSize();
  const int channel = m_owner->channel();
  const int line = m_owner->line();
  const float* lattice = m_owner->lattice();
  // Size 0 (the spin box's minimum) is no valid point size: no dots then.
  if (m_owner->dotSize() > 0) {
    glPointSize(static_cast<GLfloat>(m_owner->dotSize()));
    glBegin(GL_POINTS);
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        for (int k = 0; k < n; ++k) {
          if (!inSlice(channel, line, i, j, k)) continue;
          const float* rgb = lattice + entry(n, i, j, k);
          glColor4f(rgb[0], rgb[1], rgb[2], 1.0f);
          // The same three floats serve as colour and as position, so an identity lattice shows an
          // even grid and any other one shows how the colours move.
          glVertex3fv(rgb);
        }
      }
    }
    glEnd();
  }
  drawFrame();
  const double alpha = m_owner->lineAlpha();
  // The spin box moves in steps of 0.1, so the threshold separates 0 from the first step, and
  // invisible lines cost no loop.
  if (alpha > 0.01) {
    glColor4f(1.0f, 1.0f, 1.0f, static_cast<GLfloat>(alpha));
    glBegin(GL_LINES);
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        for (int k = 0; k < n; ++k) {
          if (!inSlice(channel, line, i, j, k)) continue;
          const float* from = lattice + entry(n, i, j, k);
          // Lines go only to the next entry on each axis, so no edge is drawn twice and the last
          // index has no successor to read. The axis held by the slice is left out, as its
          // neighbour lies in another slice. The whole cube at N = 17 takes 3 * 16 * 17 * 17 =
          // 13872 lines.
          if (i < n - 1 && channel != 1) {
            glVertex3fv(from);
            glVertex3fv(lattice + entry(n, i + 1, j, k));
          }
          if (j < n - 1 && channel != 2) {
            glVertex3fv(from);
            glVertex3fv(lattice + entry(n, i, j + 1, k));
          }
          if (k < n - 1 && channel != 3) {
            glVertex3fv(from);
            glVertex3fv(lattice + entry(n, i, j, k + 1));
          }
        }
      }
    }
    glEnd();
  }
  glFlush();
}

// ---- the dock

CLutView::CLutView(QWidget* parent) : CCustomWidget(parent, -1) {
  m_gamut = 0;
  m_paramSetting = nullptr;
  m_cubeSize = kStartCubeSize;
  // Zeros beyond the identity lattice written below.
  m_lattice = std::make_unique<float[]>(kLatticeFloats);
  m_channel = 0;
  m_line = 0;
  // Relies on the cube size, the buffer and the null panel set above; without a panel it writes
  // the identity cube.
  fillLattice();
  setupUi();
  m_inputWidget->setOwner(this);
  m_outputWidget->setOwner(this);
  m_spnLineSel->setRange(0, m_cubeSize - 1);
  // The start values were set in setupUi before the slots were connected, so no slot has stored
  // them and they are read here.
  m_dotSize = m_spnDotSize->value();
  m_lineAlpha = m_spnAlpha->value();
  m_linkViews = true;
  // A check set from code does not emit clicked, so this marks the button without starting a
  // refill.
  m_gamutButtons[0]->setChecked(true);
}

CLutView::~CLutView() = default;

void CLutView::setupUi() {
  setObjectName(QStringLiteral("CLutView"));
  resize(823, 511);
  setWindowTitle(tr("Form"));
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);

  m_inputWidget = new inputViewWidget(this);
  m_inputWidget->setObjectName(QStringLiteral("m_inputWidget"));
  grid->addWidget(m_inputWidget, 0, 0);
  m_outputWidget = new outViewWidget(this);
  m_outputWidget->setObjectName(QStringLiteral("m_outputWidget"));
  grid->addWidget(m_outputWidget, 0, 1);

  m_groupBox = new QGroupBox(this);
  m_groupBox->setObjectName(QStringLiteral("groupBox"));
  m_groupBox->setFixedHeight(70);
  const auto radio = [](QWidget* parent, const char* name, const QString& text, QRect at) {
    auto* button = new QRadioButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    // The channel and gamut buttons share one parent and would otherwise exclude each other as a
    // single group. selectChannel and selectGamut clear the other buttons of their own group
    // instead.
    button->setAutoExclusive(false);
    button->setGeometry(at);
    return button;
  };
  m_btnR = radio(m_groupBox, "m_btnR", tr("R"), QRect(8, 2, 40, 20));
  m_btnG = radio(m_groupBox, "m_btnG", tr("G"), QRect(8, 24, 40, 20));
  m_btnB = radio(m_groupBox, "m_btnB", tr("B"), QRect(8, 46, 40, 20));
  auto* lineLabel = new QLabel(tr("LineSel"), m_groupBox);
  lineLabel->setObjectName(QStringLiteral("label"));
  lineLabel->setGeometry(56, 6, 60, 20);
  m_spnLineSel = new QSpinBox(m_groupBox);
  m_spnLineSel->setObjectName(QStringLiteral("m_spnLineSel"));
  m_spnLineSel->setGeometry(56, 30, 60, 24);
  static constexpr const char* kGamutNames[] = {"m_btnQG1",  "m_btnQG3",       "m_btnQG3C",
                                               "m_btnR2020", "m_btnACESproxy", "m_btnACEScct"};
  const QString gamutTexts[] = {tr("QGamut1"), tr("QGamut3"),   tr("QGamut3Cine"),
                                tr("Rec2020"), tr("ACESproxy"), tr("ACEScct")};
  for (int n = 0; n < 6; ++n) {
    // Three buttons to a column: button 4 goes to column 1, row 1, at x = 248 and y = 24.
    const int column = n / 3;
    const int row = n % 3;
    m_gamutButtons[static_cast<std::size_t>(n)] =
        radio(m_groupBox, kGamutNames[n], gamutTexts[n], QRect(128 + column * 120, 2 + row * 22, 116, 20));
  }
  grid->addWidget(m_groupBox, 1, 0);

  m_groupBox2 = new QGroupBox(this);
  m_groupBox2->setObjectName(QStringLiteral("groupBox_2"));
  const auto labelled = [this](const char* labelName, const QString& text, QWidget* control, int x) {
    auto* label = new QLabel(text, m_groupBox2);
    label->setObjectName(QString::fromLatin1(labelName));
    label->setGeometry(x, 6, 70, 20);
    control->setGeometry(x, 30, 70, 24);
  };
  m_spnDotSize = new QSpinBox(m_groupBox2);
  m_spnDotSize->setObjectName(QStringLiteral("m_spnDotSize"));
  m_spnDotSize->setRange(0, 30);
  m_spnDotSize->setValue(5);
  labelled("label_2", tr("Dot"), m_spnDotSize, 10);
  m_spnAlpha = new QDoubleSpinBox(m_groupBox2);
  m_spnAlpha->setObjectName(QStringLiteral("m_spnAlpha"));
  m_spnAlpha->setRange(0.0, 1.0);
  m_spnAlpha->setDecimals(1);
  m_spnAlpha->setSingleStep(0.1);
  m_spnAlpha->setValue(0.0);
  labelled("label_3", tr("LineLum"), m_spnAlpha, 90);
  m_spnCubeSize = new QSpinBox(m_groupBox2);
  m_spnCubeSize->setObjectName(QStringLiteral("m_spnCubeSize"));
  m_spnCubeSize->setRange(kMinCubeSize, kMaxCubeSize);
  m_spnCubeSize->setValue(kStartCubeSize);
  labelled("label_4", tr("CubeSize"), m_spnCubeSize, 170);
  grid->addWidget(m_groupBox2, 1, 1);

  // The controls stand at fixed places: each box is at least as large as
  // they need (the margin at their top left repeated at the bottom right),
  // and each view keeps room to show its cube.
  for (QGroupBox* box : {m_groupBox, m_groupBox2}) {
    // In the first box the controls run from x = 8 to 364, which gives a least width of 364 + 8 =
    // 372. The height needed is 66 + 2 = 68, so expandedTo keeps the fixed 70. The + 1 is there
    // because QRect's right and bottom lie inside the rectangle.
    const QRect controls = box->childrenRect();
    box->setMinimumSize(box->minimumSize().expandedTo(
        QSize(controls.right() + 1 + controls.left(), controls.bottom() + 1 + controls.top())));
  }
  constexpr int kLeastViewSide = 160;
  m_inputWidget->setMinimumSize(kLeastViewSide, kLeastViewSide);
  m_outputWidget->setMinimumSize(kLeastViewSide, kLeastViewSide);

  m_inputWidget->setAcceptDrops(true);
  m_outputWidget->setAcceptDrops(true);
  // Connects the on_<object name>_<signal> slots by name, so it has to follow the creation and
  // naming of the controls. Renaming an object without its slot breaks the connection at run time,
  // with no compile error.
  QMetaObject::connectSlotsByName(this);
}

// Only stores the panel; the lattice keeps its contents until the next fillLattice.
void CLutView::setParameterSetting(QObject* panel) { m_paramSetting = panel; }

void CLutView::updateViews() {
  m_inputWidget->update();
  m_outputWidget->update();
}

void CLutView::writeIdentity() {
  const int n = m_cubeSize;
  // Dividing by N - 1 puts the first entry at 0 and the last at exactly 1; for N = 17, index 8
  // gives 0.5. N has to be at least 2, else this divides by zero.
  const float last = static_cast<float>(n - 1);
  float* out = m_lattice.get();
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      for (int k = 0; k < n; ++k) {
        float* rgb = out + entry(n, i, j, k);
        rgb[0] = static_cast<float>(i) / last;
        rgb[1] = static_cast<float>(j) / last;
        rgb[2] = static_cast<float>(k) / last;
      }
    }
  }
}

void CLutView::fillLattice() {
  if (m_paramSetting == nullptr) {
    writeIdentity();
    return;
  }
  // The panel's recomputation fills the lattice (through fillFromEngine)
  // while the view is visible. A panel without that recomputation leaves
  // the identity lattice, never one laid out for another N.
  QObject* panel = m_paramSetting;
  if (panel->metaObject()->indexOfMethod("slotDataChange()") < 0) {
    writeIdentity();
    return;
  }
  // A direct call runs the slot before this returns, so the repaints the callers request
  // afterwards show what it wrote.
  QMetaObject::invokeMethod(panel, "slotDataChange", Qt::DirectConnection);
}

std::int32_t CLutView::fillFromEngine(corvel::IRawDevelopment* development, const ColorParam& colour) {
  // Stays the result when there is no engine; the views are repainted in either case.
  std::int32_t result = corvel::rc::FAIL;
  if (development != nullptr) {
    corvel::IRawDevelopment::PostLut post;
    // The gamut index counts from 0, this field from 1: button 0 gives 1, button 5 gives 6.
    post.space = m_gamut + 1;
    post.keep_gain = true;
    post.keep_cdl = true;
    post.keep_output = true;
    post.legal_scale = false;
    post.identity = false;
    post.format = 10;
    post.title = std::string();
    // Has to be the N the views index with. The table below is the buffer sized for the largest
    // cube, and boost::any copies post but not the buffer, so the copied pointer still leads to
    // the lattice.
    post.grid_size = m_cubeSize;
    post.table = m_lattice.get();
    result = development->ExportLook(&colour, std::wstring(), 2, boost::any(post));
  }
  updateViews();
  return result;
}

std::uint32_t CLutView::gamutMaskFor(const QString& lutColor) {
  // A set bit n disables gamut button n. This mask leaves only button 0, 0xFFFFFFF1 leaves buttons
  // 1 to 3, 0 leaves all six, and 0x30, for names not listed, disables 4 and 5.
  if (lutColor == QLatin1String("Q-Gamut")) return 0xFFFFFFFEu;
  if (lutColor == QLatin1String("Q-Gamut3") || lutColor == QLatin1String("Q-Gamut3.Cine") ||
      lutColor == QLatin1String("REC2020")) {
    return 0xFFFFFFF1u;
  }
  if (lutColor.startsWith(QLatin1String("ACES"), Qt::CaseSensitive)) return 0;
  return 0x30u;
}

void CLutView::setGamutMask(std::uint32_t mask) {
  m_gamutMask = mask;
  for (int n = 0; n < 6; ++n) m_gamutButtons[static_cast<std::size_t>(n)]->setEnabled((mask & (1u << n)) == 0);
  if ((mask & (1u << m_gamut)) == 0) return;
  // The current gamut is now disabled, so the search goes down to the highest enabled one: mask
  // 0x30 with gamut 5 selects 3. As setChecked emits no clicked, selectGamut is called by hand.
  for (int n = 4; n >= 0; --n) {
    if (m_gamutButtons[static_cast<std::size_t>(n)]->isEnabled()) {
      m_gamutButtons[static_cast<std::size_t>(n)]->setChecked(true);
      selectGamut(n);
      return;
    }
  }
}

void CLutView::selectGamut(int index) {
  for (int n = 0; n < 6; ++n) {
    if (n != index) m_gamutButtons[static_cast<std::size_t>(n)]->setChecked(false);
  }
  // Set before the refill, because fillFromEngine reads it for the space it asks for.
  m_gamut = index;
  fillLattice();
  updateViews();
}

void CLutView::selectChannel(int channel, bool checked) {
  QRadioButton* buttons[] = {m_btnR, m_btnG, m_btnB};
  // With auto-exclusion off, a click on the checked button unchecks it and arrives as false, which
  // brings the whole cube back.
  if (checked) {
    for (int n = 0; n < 3; ++n) {
      if (n != channel - 1) buttons[n]->setChecked(false);
    }
    m_channel = channel;
  } else {
    m_channel = 0;
  }
  updateViews();
}

void CLutView::on_m_btnR_clicked(bool checked) { selectChannel(1, checked); }
void CLutView::on_m_btnG_clicked(bool checked) { selectChannel(2, checked); }
void CLutView::on_m_btnB_clicked(bool checked) { selectChannel(3, checked); }

void CLutView::on_m_spnLineSel_valueChanged(int value) {
  // The line only picks what is drawn, so the lattice stays as it is and a repaint is enough.
  m_line = value;
  updateViews();
}

void CLutView::on_m_spnDotSize_valueChanged(int value) {
  m_dotSize = value;
  updateViews();
}

void CLutView::on_m_spnAlpha_valueChanged(double value) {
  m_lineAlpha = value;
  // Only the output view draws the lattice lines, so the input view needs no repaint.
  m_outputWidget->update();
}

void CLutView::on_m_spnCubeSize_valueChanged(int value) {
  // The lattice buffer holds kMaxCubeSize^3 entries.
  m_cubeSize = qBound(kMinCubeSize, value, kMaxCubeSize);
  if (m_line >= m_cubeSize) m_line = m_cubeSize - 1;
  fillLattice();
  updateViews();
  m_spnLineSel->setRange(0, m_cubeSize - 1);
}

// These indices follow the order of kGamutNames and of the mask bits, so all three have to change
// together.
void CLutView::on_m_btnQG1_clicked() { selectGamut(0); }
void CLutView::on_m_btnQG3_clicked() { selectGamut(1); }
void CLutView::on_m_btnQG3C_clicked() { selectGamut(2); }
void CLutView::on_m_btnR2020_clicked() { selectGamut(3); }
void CLutView::on_m_btnACESproxy_clicked() { selectGamut(4); }
void CLutView::on_m_btnACEScct_clicked() { selectGamut(5); }
