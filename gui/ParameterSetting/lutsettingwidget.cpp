/*
 * Keeps a grading setup in m_param: work space, colour, tone curve, profile and curve tables. The
 * slots write the widgets' values there and call announce, which emits sigNotifyDataChange or
 * leaves the change pending while m_notify is false. The work space slot is the hub: it refills or
 * selects the other three combos, whose signals run their own slots in turn, and the tone curve
 * slot fetches tables from the raw engine for the curve editor. Loads run between beginBatch and
 * endBatch, so they send at most one such signal. The m_remembered values carry choices across
 * work space changes.
 */
#include "ParameterSetting/lutsettingwidget.h"

#include "CommonUi/customcontrols.h"
#include "ParameterSetting/ccurveadjustment.h"
#include "ParameterSetting/exposurewidget.h"
#include "ParameterSetting/igradingpanel.h"
#include "quillmarsettings.h"

#include <fendrel/RawDevelopment.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <cstring>
#include <string>
#include <vector>

namespace {

const QString kNoLut = QStringLiteral("NoLUT");
const QString kCustom = QStringLiteral("Custom");
const QString kAcesProxy = QStringLiteral("ACESproxy");
const QString kAcesCct = QStringLiteral("ACEScct");

// Returns -1 when nothing matches. The exact match matters because some names start with others:
// "ACEScc" must not find "ACEScct" or "ACEScc.QG1".
int lutFind(const QComboBox* combo, const QString& text) {
  return combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
}

// Makes base and result map each of the 256 levels to itself in all four channels, so entry 128
// holds 128. The edit table is left alone, as it holds the user's own curve.
void identityTables(LutCurves& curves) {
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i < 256; ++i) {
      curves.base[c][i] = i;
      curves.result[c][i] = i;
    }
}

// Sets label and combo to the new widgets. The row is a child of parent and owns both, so the
// caller must not delete them.
QWidget* makeRow(QWidget* parent, const char* rowName, QLabel*& label, const char* labelName, const QString& text,
                 CustomComboBox*& combo, const char* comboName) {
  auto* row = new QWidget(parent);
  row->setObjectName(QString::fromLatin1(rowName));
  row->setMinimumHeight(24);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 2, 0, 2);
  layout->setSpacing(0);
  label = new QLabel(text, row);
  label->setObjectName(QString::fromLatin1(labelName));
  label->setFixedWidth(133);
  combo = new CustomComboBox(row);
  combo->setObjectName(QString::fromLatin1(comboName));
  combo->setMinimumSize(60, 20);
  combo->setFixedHeight(20);
  combo->setFocusPolicy(Qt::StrongFocus);
  layout->addWidget(label);
  layout->addWidget(combo, 1);
  return row;
}

void addItems(QComboBox* combo, std::initializer_list<const char*> items) {
  for (const char* item : items) combo->addItem(QString::fromLatin1(item));
}

}  // namespace

// Decides in endBatch whether a batch really changed something. The curve tables are compared byte
// by byte, so LutCurves must stay a plain block of numbers without pointers.
bool sameLutParam(const LutParam& a, const LutParam& b) {
  return a.editCheck == b.editCheck && a.workSpace == b.workSpace && a.toneCurve == b.toneCurve &&
         a.lutColor == b.lutColor && a.profile == b.profile && a.editChannel == b.editChannel && a.knots == b.knots &&
         std::memcmp(&a.curves, &b.curves, sizeof(LutCurves)) == 0;
}

LUTSettingWidget::LUTSettingWidget(QWidget* parent) : QWidget(parent) {
  // Starts the edit curves as a straight line, where input 0 gives 0 and input 255 gives 255, so
  // the first fetch already has a neutral curve to pass on.
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i < 256; ++i) m_param.curves.edit[c][i] = static_cast<float>(i);

  setObjectName(QStringLiteral("LUTSettingWidget"));
  setWindowTitle(tr("LUTSettingWidget"));
  resize(354, 387);
  setFixedHeight(387);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  m_wiViewerWorkSpace = makeRow(this, "m_wiViewerWorkSpace", m_labWorkSpace, "m_labWorkSpace",
                                tr("Grading Color Space"), m_comboWorkSpace, "m_comboWorkSpace");
  m_wiViewerColorSpace = makeRow(this, "m_wiViewerColorSpace", m_labColorSpace, "m_labColorSpace", tr("Color"),
                                 m_comboColorSpace, "m_comboColorSpace");
  m_wiViewerLUT = makeRow(this, "m_wiViewerLUT", m_labLUT, "m_labLUT", tr("Tone Curve"), m_comboLUT, "m_comboLUT");
  m_wiViewerProfile = makeRow(this, "m_wiViewerProfile", m_labProfile, "m_labProfile", tr("Pre LUT"),
                              m_comboProfile, "m_comboProfile");
  for (QWidget* row : {m_wiViewerWorkSpace, m_wiViewerColorSpace, m_wiViewerLUT, m_wiViewerProfile})
    column->addWidget(row);
  m_wiLUT = new QWidget(this);
  m_wiLUT->setObjectName(QStringLiteral("m_wiLUT"));
  m_wiLUT->setFixedHeight(339);
  auto* grid = new QGridLayout(m_wiLUT);
  grid->setObjectName(QStringLiteral("gridLayout_2"));
  grid->setContentsMargins(40, 2, 0, 0);
  m_wiCurves = new CCurveAdjustment(m_wiLUT);
  m_wiCurves->setObjectName(QStringLiteral("m_wiCurves"));
  m_wiCurves->setFixedWidth(277);
  m_wiCurves->setMaximumSize(277, 337);
  grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 0);
  grid->addWidget(m_wiCurves, 0, 1);
  grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 2);
  column->addWidget(m_wiLUT);

  addItems(m_comboWorkSpace, {"Q-Gamut/Q-Log2", "Q-Gamut3/Q-Log3", "Q-Gamut3.Cine/Q-Log3", "Rec2020/Q-Log3", "ACEScc",
                              "ACEScct", "ACESAP0", "ACEScc.QG1", "ACESAP0.QG1", "Custom"});
  addItems(m_comboColorSpace, {"REC709", "REC709.QG1", "Q-Gamut", "Q-Gamut3", "Q-Gamut3.Cine", "REC2020",
                               "REC2020.QG1", "REC2020.NG", "P3DCI", "P3DCI.QG1", "P3D60", "P3D60.QG1", "P3D65",
                               "P3D65.QG1", "K20", "K20.QG1"});
  addItems(m_comboLUT, {"709(800)", "QD8009G40", "QD8009G33", "Q-Log2", "Q-Log3", "PQ", "HLG", "DozoDor", "LogC",
                        "REC709", "Gamma2.2", "Gamma2.4", "Gamma2.6"});

  m_extraGamuts = QuillmarSettings::boolValue(QStringLiteral("/Debug/DAvovo1"), false);
  // Without the debug setting the extra names are taken out of the filled combos again. Combo
  // positions then no longer match the full lists: "Custom" is tenth in the full work space list
  // but seventh in the shortened combo. Code that needs a fixed number must look it up by text.
  if (!m_extraGamuts) {
    const auto drop = [](QComboBox* combo, std::initializer_list<const char*> items) {
      for (const char* item : items)
        if (const int i = lutFind(combo, QString::fromLatin1(item)); i >= 0) combo->removeItem(i);
    };
    drop(m_comboWorkSpace, {"ACEScc.QG1", "ACESAP0", "ACESAP0.QG1"});
    drop(m_comboColorSpace, {"REC709.QG1", "REC2020.QG1", "REC2020.NG", "P3DCI.QG1", "P3D60.QG1", "P3D65.QG1",
                             "P3D65", "K20.QG1", "K20"});
    drop(m_comboLUT, {"LogC", "DozoDor", "709(800)"});
  }

  connect(m_comboColorSpace, SIGNAL(currentIndexChanged(int)), this, SLOT(slotIndexChangedComboColor(int)));
  connect(m_comboLUT, SIGNAL(currentIndexChanged(int)), this, SLOT(slotIndexChangedComboLUT(int)));
  connect(m_comboWorkSpace, SIGNAL(currentIndexChanged(int)), this, SLOT(slotIndexChangedComboWorkSpace(int)));
  connect(m_comboProfile, SIGNAL(currentIndexChanged(int)), this, SLOT(slotIndexChangedComboProfile(int)));
  connect(m_wiCurves, SIGNAL(sigLUTCurveChanged(void*)), this, SLOT(slotLUTCurveChanged(void*)));
  connect(m_wiCurves, SIGNAL(sigLUTCheckBoxClicked(bool)), this, SLOT(slotEditCheckBoxClicked(bool)));
  connect(m_wiCurves, SIGNAL(sigLUTRGBChannel(int)), this, SLOT(slotLUTChannelChanged(int)));

  // The combos were filled before their signals were connected, so the slots are run by hand once
  // to bring m_param and the curve editor in line with what is shown.
  slotIndexChangedComboLUT(m_comboLUT->currentIndex());
  slotIndexChangedComboWorkSpace(0);

  // The position in this list is the number that slotIndexChangedComboWorkSpace branches on: 0 to
  // 3 are the log spaces, 4 to 8 the ACES ones and 9 is "Custom". Names dropped from the combo
  // stay here, so the numbers do not shift. Reordering the list would send spaces to the wrong
  // branch.
  for (const char* name : {"Q-Gamut/Q-Log2", "Q-Gamut3/Q-Log3", "Q-Gamut3.Cine/Q-Log3", "Rec2020/Q-Log3", "ACEScc",
                           "ACEScct", "ACESAP0", "ACEScc.QG1", "ACESAP0.QG1", "Custom"})
    m_workspaceNames << QString::fromLatin1(name);
  for (const char* name : {"REC709", "REC709.QG1", "Q-Gamut", "Q-Gamut3", "Q-Gamut3.Cine", "REC2020", "REC2020.QG1",
                           "REC2020.NG", "P3DCI", "P3DCI.QG1", "P3D60", "P3D60.QG1", "P3D65", "P3D65.QG1", "K20",
                           "K20.QG1"})
    m_colourNames << QString::fromLatin1(name);
  for (QComboBox* combo : {m_comboColorSpace, m_comboProfile, m_comboWorkSpace, m_comboLUT})
    adjustComboPopupHeight(combo);
}

LUTSettingWidget::~LUTSettingWidget() = default;

// With the gate closed only m_pending is left behind, for endBatch to find. It is cleared before
// the emit, so a receiver that calls back in starts with no change pending.
void LUTSettingWidget::announce() {
  m_pending = true;
  if (m_notify) {
    m_pending = false;
    emit sigNotifyDataChange();
  }
}

// Batches nest through m_batchDepth, and only the outermost one takes the snapshot and resets
// m_pending. Each call needs one matching endBatch, or the gate stays closed.
void LUTSettingWidget::beginBatch() {
  if (m_batchDepth++ == 0) {
    m_batchSnapshot = m_param;
    m_pending = false;
  }
  m_notify = false;
}

// Inner ends return early. The outermost one emits only if some slot announced a change and
// m_param differs from the snapshot, so a load that ends on the same values stays silent.
void LUTSettingWidget::endBatch() {
  if (--m_batchDepth > 0) return;
  m_notify = true;
  const bool changed = m_pending && !sameLutParam(m_batchSnapshot, m_param);
  m_pending = false;
  if (changed) emit sigNotifyDataChange();
}

// The knots live in the curve editor and are copied into m_param only here, while the slots keep
// the other fields current. That is why this getter is not const.
LutParam LUTSettingWidget::getParam() {
  m_param.knots.clear();
  for (const CCurveAdjustment::KnotList& list : m_wiCurves->knots()) {
    QList<QPointF> points;
    for (const auto& [x, y] : list) points.append(QPointF(x, y));
    m_param.knots.append(points);
  }
  return m_param;
}

// Fills base and result in m_param and returns whether the curve may be edited. A missing panel, a
// missing engine or a nonzero engine result gives straight-line tables and true. The optional
// answered flag lets the caller tell that fallback from a real answer.
bool LUTSettingWidget::fetchCurves(const QString& name, bool* answered) {
  IGradingPanel* panel = gradingPanel();
  corvel::IRawDevelopment* raw = panel != nullptr ? panel->rawDevelopment() : nullptr;
  bool editable = true;
  bool ok = false;
  if (raw != nullptr) {
    // The whole name reaches the engine, however long.
    ok = raw->GetLutCurve(name.toStdWString(), &m_param.curves.edit[0][0], &m_param.curves.base[0][0],
                          &m_param.curves.result[0][0], &editable) == 0;
  }
  if (!ok) {
    identityTables(m_param.curves);
    editable = true;
  }
  if (answered != nullptr) *answered = ok;
  return editable;
}

// Ignores the index and reads the combo's text, so it can also be called to refresh when the
// selection has not moved. The tone curve is remembered only in the "Custom" space with the gate
// open, which keeps picks made by code out of the memory.
void LUTSettingWidget::slotIndexChangedComboLUT(int) {
  m_param.toneCurve = m_comboLUT->currentText();
  if (m_comboWorkSpace->currentText() == tr("Custom") && m_notify) m_rememberedToneCurve = m_param.toneCurve;
  // Any profile other than "NoLUT" makes the request go out under "_THROUGH_" instead of the tone
  // curve's name.
  const QString name = m_comboProfile->currentText() != kNoLut ? QStringLiteral("_THROUGH_") : m_param.toneCurve;
  bool answered = false;
  const bool editable = fetchCurves(name, &answered);
  // Only a real answer may lock or unlock the editor. The fallback in fetchCurves reports true,
  // and using it would unlock a fixed curve whenever the engine is absent.
  if (answered && editable != m_lastEditable) {
    m_wiCurves->setEditable(editable);
    m_lastEditable = editable;
  }
  m_wiCurves->setBaseCurves(&m_param.curves.base[0][0]);
  m_wiCurves->setResultCurves(&m_param.curves.result[0][0]);
  m_wiCurves->update();
  announce();
}

// A non-null address must point to a block as large as the whole edit table, since all of it is
// copied. Null keeps the present edit curves and only fetches and redraws.
void LUTSettingWidget::slotLUTCurveChanged(void* pEditLUTAddr) {
  if (pEditLUTAddr != nullptr) std::memcpy(&m_param.curves.edit[0][0], pEditLUTAddr, sizeof(m_param.curves.edit));
  const QString name = m_comboProfile->currentIndex() >= 2 ? QStringLiteral("_THROUGH_") : m_param.toneCurve;
  fetchCurves(name, nullptr);
  m_wiCurves->setBaseCurves(&m_param.curves.base[0][0]);
  m_wiCurves->setResultCurves(&m_param.curves.result[0][0]);
  m_wiCurves->update();
  announce();
}

void LUTSettingWidget::slotIndexChangedComboColor(int) {
  m_param.lutColor = m_comboColorSpace->currentText();
  if (m_comboWorkSpace->currentText() == tr("Custom") && m_notify) m_rememberedColour = m_param.lutColor;
  announce();
}

void LUTSettingWidget::slotIndexChangedComboProfile(int index) {
  // Moving the combo fires its signal, which enters this slot again with the matching index and
  // does the work there. Going on here would do it twice.
  if (index != m_comboProfile->currentIndex()) {
    m_comboProfile->setCurrentIndex(index);
    return;
  }
  const QString text = m_comboProfile->currentText();
  if (m_notify) m_rememberedProfile = text;
  QString prefix;
  // A profile from the list of the current primaries is stored with a folder prefix. With
  // "Q-Gamut/Q-Log2" chosen m_primaries is 3, so an entry X of LookQGamut becomes "QGamut1/X",
  // while a name not in that list is stored bare. m_primaries must therefore be set before this
  // slot runs.
  if (m_primaries == 3 && m_lists.lists[lutListRecord::LookQGamut].contains(text, Qt::CaseSensitive))
    prefix = QStringLiteral("QGamut1/");
  else if (m_primaries == 4 && m_lists.lists[lutListRecord::LookQGamut3].contains(text, Qt::CaseSensitive))
    prefix = QStringLiteral("QGamut3/");
  else if (m_primaries == 5 && m_lists.lists[lutListRecord::LookQGamut3Cine].contains(text, Qt::CaseSensitive))
    prefix = QStringLiteral("QGamut3Cine/");
  m_param.profile = prefix + text;
  slotIndexChangedComboLUT(m_comboLUT->currentIndex());
  announce();
}

void LUTSettingWidget::slotEditCheckBoxClicked(bool bChecked) {
  m_param.editCheck = bChecked;
  announce();
}

void LUTSettingWidget::slotLUTDataChanged() { announce(); }

// Records the channel without announcing, so switching channels sends no change signal from here.
void LUTSettingWidget::slotLUTChannelChanged(int channel) { m_param.editChannel = channel; }

// A name the combo lacks leaves the selection as it is, so callers can ask for an entry that was
// dropped.
void LUTSettingWidget::selectText(CustomComboBox* combo, const QString& text) {
  if (const int i = lutFind(combo, text); i >= 0) combo->setCurrentIndex(i);
}

// Undoes what the work space slot appended for an ACES space. Only the last tone curve is looked
// at, so the ACES entry has to be at the end to be found.
void LUTSettingWidget::removeAcesItems() {
  const int last = m_comboLUT->count() - 1;
  if (last < 0) return;
  const QString text = m_comboLUT->itemText(last);
  if (text != kAcesProxy && text != kAcesCct) return;
  m_comboLUT->removeItem(last);
  const int colourLast = m_comboColorSpace->count() - 1;
  // Checked separately, because updateForInputColorSpace may have refilled the colour combo, and
  // its last entry is then an ordinary one that must stay.
  if (colourLast >= 0 && m_comboColorSpace->itemText(colourLast).startsWith(QStringLiteral("ACES")))
    m_comboColorSpace->removeItem(colourLast);
}

// An empty list adds nothing, not even the separator. The number must be a valid position in
// m_lists.lists.
void LUTSettingWidget::appendSeparatedList(int list) {
  const QStringList& names = m_lists.lists[static_cast<std::size_t>(list)];
  if (names.isEmpty()) return;
  m_comboProfile->insertSeparator(m_comboProfile->count());
  m_comboProfile->addItems(names);
}

void LUTSettingWidget::slotIndexChangedComboWorkSpace(int index) {
  // Off while updateForInputColorSpace refills the combo, so that half-filled lists do not trigger
  // a rebuild.
  if (!m_workspaceReaction) return;
  if (index != m_comboWorkSpace->currentIndex()) {
    m_comboWorkSpace->setCurrentIndex(index);
    return;
  }
  // Inside a batch the batch keeps the announcement for its end.
  const bool outerNotify = m_batchDepth > 0 ? m_notify : true;
  // Every combo moved below runs its own slot. With the gate closed those slots update m_param but
  // neither emit nor overwrite the remembered choices, and the announce at the end reports them
  // all together.
  m_notify = false;
  m_param.workSpace = m_comboWorkSpace->currentText();
  const int w = m_workspaceNames.indexOf(m_param.workSpace);
  m_primaries = 0;

  // The ACES spaces bring their own entries, appended last and selected. For "ACEScct" w is 5, so
  // the tone curve is "ACEScct", the colour "ACES Primaries 1" and m_primaries 2. For "ACESAP0" w
  // is 6, which gives "ACESproxy", "ACES Primaries 0" and 1. Old entries go first, so repeated
  // switches do not pile them up.
  if (w == 4 || w == 6 || w == 7 || w == 8 || w == 5) {
    removeAcesItems();
    m_comboLUT->addItem(w == 5 ? kAcesCct : kAcesProxy);
    m_comboLUT->setCurrentIndex(m_comboLUT->count() - 1);
    const char* primaries = w == 4 || w == 5 ? "ACES Primaries 1"
                            : w == 6         ? "ACES Primaries 0"
                            : w == 7         ? "ACES Primaries 1.QG1"
                                             : "ACES Primaries 0.QG1";
    m_comboColorSpace->addItem(QString::fromLatin1(primaries));
    m_comboColorSpace->setCurrentIndex(m_comboColorSpace->count() - 1);
    m_primaries = w == 6 || w == 8 ? 1 : 2;
  } else {
    removeAcesItems();
    selectText(m_comboColorSpace, m_rememberedColour);
    m_comboColorSpace->setEnabled(true);
    selectText(m_comboLUT, m_rememberedToneCurve);
  }

  {
    // Blocked so that the profile slot does not run on an empty combo. Adding "NoLUT" afterwards
    // selects it and runs the slot with a valid text.
    const QSignalBlocker block(m_comboProfile);
    m_comboProfile->clear();
  }
  m_comboProfile->addItem(kNoLut);

  // In "Custom" the user picks colour and tone curve and the profile is fixed to "NoLUT". In the
  // other spaces it is the reverse: colour and tone curve are locked and the profile is open. The
  // tone curve also stays locked while the gamma editor is shown.
  if (w == 9) {
    selectText(m_comboColorSpace, m_rememberedColour);
    m_comboColorSpace->setEnabled(true);
    selectText(m_comboLUT, m_rememberedToneCurve);
    m_comboLUT->setEnabled(!m_gammaEditorShown);
    m_comboProfile->setEnabled(false);
  } else {
    m_comboColorSpace->setEnabled(false);
    m_comboLUT->setEnabled(false);
    m_comboProfile->setEnabled(true);
    const auto pick = [this](const char* colour, const char* tone) {
      selectText(m_comboColorSpace, QString::fromLatin1(colour));
      selectText(m_comboLUT, QString::fromLatin1(tone));
    };
    const QStringList& common = m_lists.lists[lutListRecord::LookCommon];
    switch (w) {
      case 0:
        pick("Q-Gamut", "Q-Log2");
        appendSeparatedList(lutListRecord::LookQGamut);
        m_comboProfile->addItems(common);
        m_primaries = 3;
        break;
      case 1:
      case 2:
        pick(w == 1 ? "Q-Gamut3" : "Q-Gamut3.Cine", "Q-Log3");
        m_comboProfile->addItem(QStringLiteral("Embedded3DLUT"));
        appendSeparatedList(w == 1 ? lutListRecord::LookQGamut3 : lutListRecord::LookQGamut3Cine);
        m_comboProfile->addItems(common);
        m_primaries = w == 1 ? 4 : 5;
        break;
      case 3:
        pick("REC2020", "Q-Log3");
        appendSeparatedList(lutListRecord::LookCommon);
        m_primaries = 6;
        break;
      default:
        break;
    }
    const QStringList& user3d = m_lists.lists[lutListRecord::User3D];
    if (m_primaries >= 3 && m_primaries <= 5) {
      // Primaries 3, 4 and 5 map to lists 8, 9 and 10. "Q-Gamut3/Q-Log3", for example, has
      // m_primaries 4 and takes list 8 + 4 - 3 = 9. One separator heads this list and the User3D
      // list together, and is left out when both are empty.
      const QStringList& own = m_lists.lists[static_cast<std::size_t>(8 + m_primaries - 3)];
      if (!own.isEmpty() || !user3d.isEmpty()) {
        m_comboProfile->insertSeparator(m_comboProfile->count());
        m_comboProfile->addItems(own);
        m_comboProfile->addItems(user3d);
      }
    } else if (!user3d.isEmpty()) {
      appendSeparatedList(lutListRecord::User3D);
    }
  }

  // Drops the folder prefix, since the combo shows bare names: "QGamut3/X" has its slash at 7, so
  // the text from 8 on is "X". Without a slash lastIndexOf gives -1 and the whole name is kept.
  const QString bare = m_rememberedProfile.mid(m_rememberedProfile.lastIndexOf(QLatin1Char('/')) + 1);
  const int found = lutFind(m_comboProfile, bare);
  if (found >= 0) {
    // Setting the index that is already current fires no signal, so the slot is called directly to
    // refresh m_param.profile and the curves. A profile the new space lacks is forgotten and
    // becomes "NoLUT".
    if (found == m_comboProfile->currentIndex())
      slotIndexChangedComboProfile(found);
    else
      m_comboProfile->setCurrentIndex(found);
  } else {
    m_rememberedProfile = kNoLut;
  }

  m_notify = outerNotify;
  // Sent even inside a batch, unlike the data change. Input class 6, the one for unrecognised
  // input, reports 0 instead of the primaries.
  emit sigWorkspaceChanged(m_inputClass == 6 ? 0 : m_primaries);
  announce();
  fitPopups();
}

void LUTSettingWidget::fitPopups() {
  for (QComboBox* combo : {m_comboColorSpace, m_comboProfile, m_comboLUT}) adjustComboPopupHeight(combo);
}

// Turns the input colour space, and for RAW the camera model, into a class that decides which work
// spaces and colours are offered. Without load, an unchanged class only adjusts two popup heights.
// With load, the selection comes from p; otherwise the current work space is kept if still
// offered. A null p leaves lists and selection alone.
void LUTSettingWidget::updateForInputColorSpace(LutParam* p, bool load, bool resetEditor) {
  IGradingPanel* panel = gradingPanel();
  const QString model = panel != nullptr ? panel->currentCameraModel() : QString();
  const QString input = m_exposure != nullptr ? m_exposure->m_comboColorSpace->currentText() : QString();
  int cls = 6;
  if (input == QStringLiteral("RAW/V-QRL")) {
    cls = model == QStringLiteral("DQN") || model == QStringLiteral("QG3RAW") || model == QStringLiteral("GVX7100")
              ? 1
              : 0;
  } else if (input == QStringLiteral("Q-Gamut/Q-Log2")) {
    cls = 2;
  } else if (input == QStringLiteral("Q-Gamut3/Q-Log3") || input == QStringLiteral("Q-Gamut3.Cine/Q-Log3")) {
    cls = 3;
  } else if (QStringList{"Rec2020/Q-Log3", "ACES", "Rec2020/Q-Log3(Live)", "Rec2020/PQ", "Rec2020/HLG",
                         "Rec709(toHDR)", "Rec2020(toHDR)"}
                 .contains(input, Qt::CaseSensitive)) {
    cls = 5;
  } else if (input == QStringLiteral("ACESproxy")) {
    cls = 7;
  } else if (input == QStringLiteral("ACESproxyAP0")) {
    cls = 8;
  }
  const bool changed = cls != m_inputClass;
  m_inputClass = cls;
  if (!load && !changed) {
    adjustComboPopupHeight(m_comboColorSpace);
    adjustComboPopupHeight(m_comboWorkSpace);
    return;
  }
  beginBatch();
  if (p != nullptr) {
    m_workspaceReaction = false;
    const QString current = m_comboWorkSpace->currentText();
    if (changed) {
      m_comboWorkSpace->clear();
      m_comboColorSpace->clear();
      const bool x = m_extraGamuts;
      QStringList spaces;
      QStringList colours;
      switch (cls) {
        // Class 7 offers no colours of its own, because the work space slot appends the one that
        // belongs to "ACEScc".
        case 7:
          spaces = {"ACEScc"};
          break;
        case 2:
          spaces = {"Q-Gamut/Q-Log2", "ACEScc", "ACEScct", "Custom"};
          colours = {"REC709"};
          if (x) colours << "REC709.QG1";
          colours << "Q-Gamut";
          if (x) colours << "REC2020.NG" << "REC2020.QG1";
          colours << "P3DCI";
          if (x) colours << "P3DCI.QG1";
          colours << "P3D60";
          break;
        case 0:
        case 6:
        case 8:
          spaces = {"Q-Gamut/Q-Log2", "Q-Gamut3/Q-Log3", "Q-Gamut3.Cine/Q-Log3", "Rec2020/Q-Log3", "ACEScc",
                    "ACEScct"};
          if (cls == 0 && x) spaces << "ACEScc.QG1";
          spaces << "Custom";
          colours = {"REC709"};
          if (x) colours << "REC709.QG1";
          colours << "Q-Gamut" << "Q-Gamut3" << "Q-Gamut3.Cine" << "REC2020";
          if (x) colours << "REC2020.NG" << "REC2020.QG1";
          colours << "P3DCI";
          if (x) colours << "P3DCI.QG1";
          colours << "P3D60";
          break;
        case 5:
          spaces = {"Q-Gamut3/Q-Log3", "Q-Gamut3.Cine/Q-Log3", "Rec2020/Q-Log3", "ACEScc", "ACEScct", "Custom"};
          colours = {"REC709", "Q-Gamut3", "Q-Gamut3.Cine", "REC2020", "P3DCI"};
          if (x) colours << "P3DCI.QG1";
          colours << "P3D60";
          break;
        default:  // 1, 3
          spaces = {"Q-Gamut3/Q-Log3", "Q-Gamut3.Cine/Q-Log3", "Rec2020/Q-Log3", "ACEScc", "ACEScct", "Custom"};
          colours = {"REC709", "Q-Gamut3", "Q-Gamut3.Cine", "REC2020", "P3DCI", "P3D60"};
          if (x) colours << "P3D65" << "K20";
          break;
      }
      if (x && cls != 7 && cls != 1 && cls != 3) colours << "P3D60.QG1" << "P3D65" << "P3D65.QG1" << "K20" << "K20.QG1";
      m_comboWorkSpace->addItems(spaces);
      m_comboColorSpace->addItems(colours);
    }
    int found = lutFind(m_comboWorkSpace, load ? p->workSpace : current);
    // Say the class becomes 2 while "Rec2020/Q-Log3" is selected: neither that name nor this
    // fallback is in the new list, so index 0, "Q-Gamut/Q-Log2", is taken.
    if (found < 0) found = lutFind(m_comboWorkSpace, QStringLiteral("Q-Gamut3.Cine/Q-Log3"));
    if (found < 0) found = 0;
    if (load) {
      m_rememberedColour = p->lutColor;
      m_rememberedToneCurve = p->toneCurve;
      m_rememberedProfile = p->profile;
    }
    m_workspaceReaction = true;
    // The reaction was off during the refill, so the slot is called directly now that the lists
    // and remembered values are complete.
    slotIndexChangedComboWorkSpace(found);
  }
  if (resetEditor) m_wiCurves->resetAll(m_lastEditable);
  endBatch();
  adjustComboPopupHeight(m_comboColorSpace);
  adjustComboPopupHeight(m_comboWorkSpace);
}

// The whole load is one batch, and null is ignored. The remembered values must be in place before
// the work space slot runs, because it picks colour, tone curve and profile from them. An unknown
// work space falls back to the first entry.
void LUTSettingWidget::setParam(const LutParam* p) {
  if (p == nullptr) return;
  beginBatch();
  m_wiCurves->slotCheckBoxClicked(p->editCheck);
  m_wiCurves->selectChannel(p->editChannel);
  std::vector<CCurveAdjustment::KnotList> lists;
  for (const QList<QPointF>& points : p->knots) {
    CCurveAdjustment::KnotList list;
    for (const QPointF& point : points) list.emplace_back(point.x(), point.y());
    lists.push_back(std::move(list));
  }
  m_wiCurves->setKnots(lists);
  int found = lutFind(m_comboWorkSpace, p->workSpace);
  if (found < 0) found = 0;
  m_rememberedColour = p->lutColor;
  m_rememberedToneCurve = p->toneCurve;
  m_rememberedProfile = p->profile;
  slotIndexChangedComboWorkSpace(found);
  m_wiCurves->update();
  endBatch();
}

// The first user curve brings a separator with it, and m_userGammaCount tells removeUserGamma when
// that separator is due to go.
void LUTSettingWidget::addUserGamma(const QString& name) {
  if (m_userGammaCount == 0) m_comboLUT->insertSeparator(m_comboLUT->count());
  m_comboLUT->addItem(name);
  ++m_userGammaCount;
}

void LUTSettingWidget::updateUserGamma(const QString& name) {
  const int i = lutFind(m_comboLUT, name);
  if (i < 0) {
    addUserGamma(name);
    selectText(m_comboLUT, name);
  } else if (i == m_comboLUT->currentIndex()) {
    slotIndexChangedComboLUT(i);
  } else {
    m_comboLUT->setCurrentIndex(i);
  }
}

// When the count reaches zero one more item is removed, the last in the combo. This relies on the
// separator from addUserGamma being at the end by then.
void LUTSettingWidget::removeUserGamma(const QString& name) {
  const int i = lutFind(m_comboLUT, name);
  if (i < 0 || m_userGammaCount == 0) return;
  m_comboLUT->removeItem(i);
  if (--m_userGammaCount == 0 && m_comboLUT->count() > 0) m_comboLUT->removeItem(m_comboLUT->count() - 1);
}

void LUTSettingWidget::renameUserGamma(const QString& oldName, const QString& newName) {
  const int i = lutFind(m_comboLUT, oldName);
  if (i < 0) return;
  m_comboLUT->setItemText(i, newName);
  // Changing an item's text does not change the index, so the slot is run by hand to carry a new
  // name into m_param.toneCurve.
  slotIndexChangedComboLUT(m_comboLUT->currentIndex());
}

// Showing the editor moves to "Custom", if the combo offers it, and locks both combos. The flag is
// set first because the work space slot reads it, and later passes through that slot then keep the
// tone curve locked. Hiding unlocks both but does not return to the earlier work space.
void LUTSettingWidget::setGammaEditorShown(bool shown) {
  m_gammaEditorShown = shown;
  if (shown) {
    selectText(m_comboWorkSpace, kCustom);
    m_comboWorkSpace->setEnabled(false);
    m_comboLUT->setEnabled(false);
  } else {
    m_comboWorkSpace->setEnabled(true);
    m_comboLUT->setEnabled(true);
  }
}
