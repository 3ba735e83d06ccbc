/*
 * Builds a form of line edits and combo boxes and keeps it in step with one WexGammaData in both
 * directions. A finished edit is compared with the text last written to it, and a difference
 * leaves as a signal that setGammaData has wired to the gamma's slot of the same name. The gamma's
 * pointsChanged then runs updateParameters, which rewrites the widgets and the remembered texts.
 * Those m_last strings are what keeps a mere loss of focus from counting as an edit. The dynamic
 * property viewMode decides the unit in which the D-range is both shown and read.
 */
#include "WexParameterEditor.h"

#include "GammaViewResources.h"

#include <QComboBox>
#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSpacerItem>
#include <QStyleOption>
#include <QVBoxLayout>

#include <cmath>

namespace {

QSpacerItem* indent() { return new QSpacerItem(20, 20, QSizePolicy::Fixed, QSizePolicy::Minimum); }
// Ends the rows that have no unit label, so their edits and boxes stop short of the right margin.
QSpacerItem* filler() { return new QSpacerItem(22, 20, QSizePolicy::Fixed, QSizePolicy::Minimum); }

}  // namespace

WexParameterEditor::WexParameterEditor(QWidget* parent) : QWidget(parent) {
  // The pictures below load from ":/icons" paths, so this call has to stay ahead of them; a pixmap
  // from an unregistered path is null.
  gammaeditor::initResources();
  registerGammaModelTypes();
  if (objectName().isEmpty()) setObjectName(QStringLiteral("WexParameterEditor"));
  resize(381, 439);
  auto* top = new QVBoxLayout(this);
  // A negative spacing keeps the style's default; the icon rows pass 4 to hold icon and caption
  // together. The top layout takes ownership of every row.
  auto row = [top](int spacing = -1) {
    auto* r = new QHBoxLayout();
    if (spacing >= 0) r->setSpacing(spacing);
    top->addLayout(r);
    return r;
  };
  auto label = [this](const char* name, const QString& text) {
    auto* l = new QLabel(text, this);
    l->setObjectName(QString::fromLatin1(name));
    return l;
  };
  auto picture = [this](const char* name, const char* path) {
    auto* l = new QLabel(this);
    l->setObjectName(QString::fromLatin1(name));
    l->setPixmap(QPixmap(QString::fromLatin1(path)));
    return l;
  };
  auto edit = [this](const char* name, const QString& text) {
    auto* e = new QLineEdit(text, this);
    e->setObjectName(QString::fromLatin1(name));
    return e;
  };
  auto combo = [this](const char* name) {
    auto* c = new QComboBox(this);
    c->setObjectName(QString::fromLatin1(name));
    c->setFixedHeight(20);
    return c;
  };

  QHBoxLayout* r = row();
  r->addItem(indent());
  r->addWidget(label("label", tr("Sample Curve")));
  r = row();
  r->addItem(indent());
  m_curveType = combo("curveType");
  r->addWidget(m_curveType);
  r->addItem(filler());

  r = row(4);
  QLabel* l12 = picture("label_12", ":/icons/GammaEditor/mark d_range.png");
  l12->setMinimumWidth(16);
  r->addWidget(l12);
  r->addWidget(label("label_2", tr("D-Range")));
  r = row();
  r->addItem(indent());
  m_dRange = edit("dRange", QStringLiteral("800.00"));
  r->addWidget(m_dRange);
  m_dRangeUnit = label("dRangeUnit", QStringLiteral("%"));
  m_dRangeUnit->setMinimumWidth(16);
  r->addWidget(m_dRangeUnit);

  r = row(4);
  r->addWidget(picture("label_16", ":/icons/GammaEditor/mark white limit.png"));
  r->addWidget(label("label_11", tr("White Limit")));
  r = row();
  r->addItem(indent());
  m_whiteLimit = edit("whiteLimit", QStringLiteral("109.00"));
  r->addWidget(m_whiteLimit);
  r->addWidget(label("whiteLimitUnit", QStringLiteral("%")));

  r = row(4);
  r->addWidget(picture("label_13", ":/icons/GammaEditor/mark 18gain.png"));
  r->addWidget(label("label_4", tr("18% Gray")));
  m_bVal = edit("bVal", QStringLiteral("0.41"));
  m_bVal->setMaximumWidth(50);
  r->addWidget(m_bVal);
  r->addItem(filler());
  r = row();
  r->addItem(indent());
  m_grayEdit = edit("gray", QStringLiteral("23.678"));
  r->addWidget(m_grayEdit);
  r->addWidget(label("grayUnit", QStringLiteral("%")));

  r = row(4);
  r->addWidget(picture("label_14", ":/icons/GammaEditor/mark black.png"));
  r->addWidget(label("label_5", tr("Black")));
  r = row();
  r->addItem(indent());
  m_blackEdit = edit("black", QStringLiteral("0.0000"));
  r->addWidget(m_blackEdit);
  r->addWidget(label("blackUnit", QStringLiteral("%")));

  r = row(4);
  r->addWidget(picture("label_15", ":/icons/GammaEditor/mark intial gain.png"));
  r->addWidget(label("label_6", tr("Initial Gain")));
  r = row();
  r->addItem(indent());
  m_initialGainEdit = edit("initialGain", QStringLiteral("5.0000"));
  r->addWidget(m_initialGainEdit);
  r->addItem(filler());

  r = row();
  r->addItem(indent());
  r->addWidget(label("label_7", tr("Gain")));
  r = row();
  r->addItem(indent());
  m_gain = combo("gain");
  r->addWidget(m_gain);
  r->addItem(filler());

  r = row();
  r->addItem(indent());
  r->addWidget(label("label_8", tr("Smoothing")));
  r = row();
  r->addItem(indent());
  m_smoothing = combo("smoothing");
  r->addWidget(m_smoothing);
  r->addItem(filler());
  top->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
  setWindowTitle(tr("Form"));

  // A dynamic property, not a member, holds the x axis mode. 0 shows the D-range in percent, 1
  // makes dRangeEditingFinished read f-stops.
  setProperty("viewMode", 0);
  // The item data carries the value that is sent and searched for, not the index: Power is at
  // index 0 with value 2. The boxes are filled before the connects below because the first addItem
  // moves the current index from -1 to 0, which would already emit a change.
  m_curveType->addItem(QStringLiteral("Power"), 2);
  m_curveType->addItem(QStringLiteral("Marvix"), 0);
  m_curveType->addItem(QStringLiteral("Log"), 1);
  // The data is the divisor behind each level, since every halving is about -6 dB: 8 stands for
  // 1/8, or -18 dB. updateParameters looks up the curve's base among these values.
  m_gain->addItem(QStringLiteral("0dB"), 1);
  m_gain->addItem(QStringLiteral("-6dB"), 2);
  m_gain->addItem(QStringLiteral("-12dB"), 4);
  m_gain->addItem(QStringLiteral("-18dB"), 8);
  m_smoothing->addItem(QStringLiteral("off"), 0);
  m_smoothing->addItem(QStringLiteral("narrow"), 1);
  m_smoothing->addItem(QStringLiteral("medium"), 2);
  m_smoothing->addItem(QStringLiteral("wide"), 3);
  // Each validator is owned by its edit. With one set, QLineEdit emits editingFinished only for
  // acceptable input, so a lone "-" does not reach the slots.
  for (QLineEdit* e : {m_dRange, m_whiteLimit, m_grayEdit, m_blackEdit, m_initialGainEdit, m_bVal}) {
    e->setValidator(new QDoubleValidator(e));
  }
  connect(m_dRange, &QLineEdit::editingFinished, this, &WexParameterEditor::dRangeEditingFinished);
  connect(m_whiteLimit, &QLineEdit::editingFinished, this, &WexParameterEditor::whiteLimitEditingFinished);
  connect(m_grayEdit, &QLineEdit::editingFinished, this, &WexParameterEditor::grayEditingFinished);
  connect(m_blackEdit, &QLineEdit::editingFinished, this, &WexParameterEditor::blackEditingFinished);
  connect(m_initialGainEdit, &QLineEdit::editingFinished, this, &WexParameterEditor::initialGainEditingFinished);
  connect(m_bVal, &QLineEdit::editingFinished, this, &WexParameterEditor::coeffEditingFinished);
  connect(m_gain, &QComboBox::currentIndexChanged, this, &WexParameterEditor::gainCurrentIndexChanged);
  connect(m_curveType, &QComboBox::currentIndexChanged, this, &WexParameterEditor::curveTypeCurrentIndexChanged);
  connect(m_smoothing, &QComboBox::currentIndexChanged, this, &WexParameterEditor::smoothingCurrentIndexChanged);
}

WexParameterEditor::~WexParameterEditor() = default;

// Null without a gamma, for a gamma that is not parametric and for a curve of another class;
// callers must test for it. The pointer is borrowed from the gamma's curve, so use it within the
// call and do not store it.
wex::ParametericCurve<double>* WexParameterEditor::parametricCurve() const {
  if (m_gamma == nullptr || !m_gamma->isParametric()) return nullptr;
  return dynamic_cast<wex::ParametericCurve<double>*>(m_gamma->curve().get());
}

// Compares texts, not numbers, because the shown text is rounded: a limit of 109.004 appears as
// "109.00", and comparing numbers would send the rounded value back when the user only tabs
// through. When the texts match, value stays untouched; text that does not parse counts as a
// change to 0.
bool WexParameterEditor::changedValue(const QLineEdit* edit, const QString& lastWritten, double* value) const {
  if (edit->text() == lastWritten) return false;
  bool ok = false;
  const double v = edit->text().toDouble(&ok);
  *value = ok ? v : 0;
  return true;
}

void WexParameterEditor::dRangeEditingFinished() {
  double v = 0;
  if (!changedValue(m_dRange, m_lastDRange, &v)) return;
  // Inverse of the log2(x / 18) in refreshDRangeText, so the signal carries percent in either
  // mode. An entry of 5.4739 stops gives 18 * 2^5.4739, about 800.
  if (property("viewMode").toInt() == 1) v = 18 * std::exp2(v);
  emit dRangeChanged(v, true);
}

// Sent in percent as typed, while the curve's own field is a fraction: 109.00 here, 1.09 there.
void WexParameterEditor::whiteLimitEditingFinished() {
  double v = 0;
  if (changedValue(m_whiteLimit, m_lastWhiteLimit, &v)) emit whiteLimitChanged(v, true);
}

void WexParameterEditor::grayEditingFinished() {
  double v = 0;
  if (changedValue(m_grayEdit, m_lastGray, &v)) emit grayChanged(v, true);
}

void WexParameterEditor::blackEditingFinished() {
  double v = 0;
  if (changedValue(m_blackEdit, m_lastBlack, &v)) emit blackChanged(v, true);
}

// Initial gain is a plain factor, with no percent scaling here or in updateParameters.
void WexParameterEditor::initialGainEditingFinished() {
  double v = 0;
  if (changedValue(m_initialGainEdit, m_lastInitialGain, &v)) emit initialGainChanged(v, true);
}

void WexParameterEditor::coeffEditingFinished() {
  double v = 0;
  if (changedValue(m_bVal, m_lastExponent, &v)) emit coeffChanged(v);
}

// An index of -1 has no item data and would go out as 0. updateParameters therefore blocks the
// box's signals, and setGammaData drops the receivers before it clears the box.
void WexParameterEditor::gainCurrentIndexChanged(int index) {
  emit gainChanged(static_cast<double>(m_gain->itemData(index).toInt()));
}

void WexParameterEditor::smoothingCurrentIndexChanged(int index) {
  emit smoothingChanged(static_cast<wex::CurveSmoothing>(m_smoothing->itemData(index).toInt()));
}

// Here the 0 that results from index -1 would read as Marvix, so clearing this box while a gamma
// is connected would change its curve type.
void WexParameterEditor::curveTypeCurrentIndexChanged(int index) {
  emit curveTypeChanged(static_cast<WexCurveType>(m_curveType->itemData(index).toInt()));
}

// Alters only how the D-range is displayed; nothing is emitted to the gamma. The property must be
// set before the refresh, which reads it to choose the unit.
void WexParameterEditor::curveViewModeChanged(CurveViewMode mode) {
  setProperty("viewMode", static_cast<int>(mode));
  if (mode == wex::ViewLinear) m_dRangeUnit->setText(QStringLiteral("%"));
  if (mode == wex::ViewFStops) m_dRangeUnit->setText(QStringLiteral("FStop"));
  refreshDRangeText();
}

// Rewrites both the edit and its remembered text, so a change of unit is not mistaken for user
// input.
void WexParameterEditor::refreshDRangeText() {
  const wex::ParametericCurve<double>* curve = parametricCurve();
  if (curve == nullptr) return;
  const double x = curve->dRange * 100;
  // A dRange of 8.0 becomes x = 800, shown as "800.00" in percent or as log2(800 / 18) = "5.4739"
  // in f-stops; 18 % is the zero of the stop scale.
  m_lastDRange = property("viewMode").toInt() == 0 ? QString::number(x, 'f', 2)
                                                   : QString::number(std::log2(x / 18), 'f', 4);
  m_dRange->setText(m_lastDRange);
}

// Runs on each pointsChanged of the gamma. Every edit's remembered text is stored along with the
// text shown; updating one without the other would make the next editingFinished emit a false
// change. setText itself does not emit editingFinished, so the rewrite cannot loop.
void WexParameterEditor::updateParameters() {
  const wex::ParametericCurve<double>* curve = parametricCurve();
  if (curve == nullptr) {
    m_bVal->hide();
    return;
  }
  const auto select = [](QComboBox* box, int value) {
    // Without the block, selecting an item would send the gamma's own value back to it as a user
    // change. The earlier block state is restored, not simply cleared.
    const bool blocked = box->blockSignals(true);
    // Clearing first leaves the box empty when the value has no item, instead of showing the
    // previous choice.
    box->setCurrentIndex(-1);
    const int index = box->findData(value);
    if (index >= 0) box->setCurrentIndex(index);
    box->blockSignals(blocked);
  };
  select(m_curveType, static_cast<int>(m_gamma->curveType()));
  select(m_gain, static_cast<int>(curve->base));
  select(m_smoothing, m_gamma->smoothing());
  refreshDRangeText();
  m_lastWhiteLimit = QString::number(curve->whiteLimit * 100, 'f', 2);
  m_whiteLimit->setText(m_lastWhiteLimit);
  // The second of the pair is the one shown: 0.23678 becomes "23.678".
  m_lastGray = QString::number(curve->grayPoint.second * 100, 'f', 3);
  m_grayEdit->setText(m_lastGray);
  m_lastBlack = QString::number(curve->blackPoint.second * 100, 'f', 4);
  m_blackEdit->setText(m_lastBlack);
  m_lastInitialGain = QString::number(m_gamma->initialGain(), 'f', 4);
  m_initialGainEdit->setText(m_lastInitialGain);
  const int type = static_cast<int>(m_gamma->curveType());
  // Gray can be edited for Log (1) and Power (2), not for Marvix (0).
  m_grayEdit->setEnabled(type == 1 || type == 2);
  // The exponent edit depends on the class of the curve object, not on the type number.
  const bool power = dynamic_cast<const wex::PowerCurve<double>*>(curve) != nullptr;
  m_bVal->setVisible(power);
  m_bVal->setEnabled(power);
  m_lastExponent = QString::number(curve->coefficient(), 'f', 2);
  m_bVal->setText(m_lastExponent);
}

// A null receiver removes every listener of these signals, including any connected from outside
// this class. The internal widget connections made in the constructor stay.
void WexParameterEditor::disconnectAll() {
  disconnect(this, &WexParameterEditor::curveTypeChanged, nullptr, nullptr);
  disconnect(this, &WexParameterEditor::dRangeChanged, nullptr, nullptr);
  disconnect(this, &WexParameterEditor::whiteLimitChanged, nullptr, nullptr);
  disconnect(this, &WexParameterEditor::grayChanged, nullptr, nullptr);
  disconnect(this, &WexParameterEditor::blackChanged, nullptr, nullptr);
  disconnect(this, &WexParameterEditor::initialGainChanged, nullptr, nullptr);
  disconnect(this, &WexParameterEditor::gainChanged, nullptr, nullptr);
  disconnect(this, &WexParameterEditor::coeffChanged, nullptr, nullptr);
  disconnect(this, &WexParameterEditor::smoothingChanged, nullptr, nullptr);
}

// Old links are cut before m_gamma changes, so the previous gamma hears nothing of what follows,
// and setting the same gamma twice does not double its connections. A parametric gamma is only
// connected here; the widgets fill when updateParameters next runs.
void WexParameterEditor::setGammaData(WexGammaData* gamma) {
  disconnectAll();
  // m_gamma is a QPointer and reads null once the old gamma is destroyed; Qt has then removed the
  // connection already.
  if (m_gamma != nullptr) disconnect(m_gamma, &WexGammaData::pointsChanged, this, &WexParameterEditor::updateParameters);
  m_gamma = gamma;
  if (gamma != nullptr && gamma->isParametric()) {
    using Slot = void (WexGammaData::*)(wex::T, bool);
    using Slot1 = void (WexGammaData::*)(wex::T);
    connect(this, &WexParameterEditor::curveTypeChanged, gamma, &WexGammaData::curveTypeChanged);
    // The casts select one overload of each slot, with or without the commit flag, to match the
    // signal's arguments.
    connect(this, &WexParameterEditor::dRangeChanged, gamma, static_cast<Slot>(&WexGammaData::dRangeChanged));
    connect(this, &WexParameterEditor::whiteLimitChanged, gamma, static_cast<Slot>(&WexGammaData::whiteLimitChanged));
    connect(this, &WexParameterEditor::grayChanged, gamma, static_cast<Slot>(&WexGammaData::grayChanged));
    connect(this, &WexParameterEditor::blackChanged, gamma, static_cast<Slot>(&WexGammaData::blackChanged));
    connect(this, &WexParameterEditor::initialGainChanged, gamma,
            static_cast<Slot>(&WexGammaData::initialGainChanged));
    connect(this, &WexParameterEditor::gainChanged, gamma, static_cast<Slot1>(&WexGammaData::gainChanged));
    connect(this, &WexParameterEditor::coeffChanged, gamma, static_cast<Slot1>(&WexGammaData::coeffChanged));
    connect(this, &WexParameterEditor::smoothingChanged, gamma, &WexGammaData::smoothingChanged);
    connect(gamma, &WexGammaData::pointsChanged, this, &WexParameterEditor::updateParameters);
    setEnabled(true);
    return;
  }
  // Reached for null and for a gamma that is not parametric. The index changes below still emit,
  // but disconnectAll has left them without a receiver.
  m_curveType->setCurrentIndex(-1);
  for (QLineEdit* e : {m_dRange, m_whiteLimit, m_blackEdit, m_bVal, m_grayEdit, m_initialGainEdit}) e->clear();
  m_gain->setCurrentIndex(-1);
  m_smoothing->setCurrentIndex(-1);
  setEnabled(false);
}

// A plain QWidget subclass does not draw its style sheet background by itself; drawing PE_Widget
// makes it do so.
void WexParameterEditor::paintEvent(QPaintEvent*) {
  QStyleOption option;
  option.initFrom(this);
  QPainter painter(this);
  style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
