// Editing the current gamma in the gamma editor window: every slider, the
// peak and the clip boxes store into the gamma and register it with the
// engine at once; releasing at the old value, view and unit changes record
// nothing; the output combos and Highlight Clip gate their controls; Free
// Edit on a classic gamma and on a Wex gamma with Undo and Redo (the same
// objects come back, nothing leaks); the knot table's decimals and edits;
// pictures of the Edit view with a classic and with a Wex gamma.
#include "GammaEditor/GammaData.h"
#include "GammaEditor/GammaEditor.h"
#include "GammaEditor/GammaTree.h"
#include "GammaEditor/UiGamma.h"
#include "GammaEditor/UiZoomManager.h"
#include "GammaEditor/WexCurveEditor.h"
#include "GammaEditor/WexGammaData.h"
#include "GammaEditor/WexParameterEditor.h"
#include "GammaEditor/tests/files/FileTests.h"
#include "GuiShots.h"
#include "GuiTest.h"
#include "CommonUi/valuecontrols.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QWheelEvent>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// Records the data of every user-gamma registration as well.
class GammaRecorder : public filetest::RecordingDevelopment {
 public:
  corvel::RESULT AddUserGamma(std::wstring name, const ::CUserGamma::UserGammaConf& conf,
                              const ::CUserGamma::UserGammaData& data) override {
    lastConf = conf;
    lastData = data;
    return RecordingDevelopment::AddUserGamma(std::move(name), conf, data);
  }
  CUserGamma::UserGammaConf lastConf;
  CUserGamma::UserGammaData lastData;
};

template <typename T = QWidget>
T* part(const GammaEditor& editor, const char* name) {
  T* found = editor.findChild<T*>(QString::fromLatin1(name));
  if (found == nullptr) qFatal("no widget %s", name);
  return found;
}

QPushButton* button(const GammaEditor& editor, const char* name) { return part<QPushButton>(editor, name); }

bool undoOn(const GammaEditor& editor) { return button(editor, "m_btnUndo")->isEnabled(); }
bool redoOn(const GammaEditor& editor) { return button(editor, "m_btnRedo")->isEnabled(); }

// A classic gamma as "New Gamma" makes it.
std::shared_ptr<GammaData> newClassic(const QString& name) {
  auto gamma = std::make_shared<GammaData>(name);
  CUserGamma::UserGammaData& p = gamma->params();
  p.DataMode = 0;
  p.highlightClip = true;
  p.peak = 1000;
  gamma->conf().eotf = 1;
  gamma->conf().ootf = 1;
  gamma->conf().mode = 2;
  return gamma;
}

// An editor on a recording engine with a classic gamma and a parametric Wex
// gamma.
struct Rig {
  GammaRecorder engine;
  std::unique_ptr<GammaEditor> editor = std::make_unique<GammaEditor>();
  std::shared_ptr<GammaData> classic = newClassic(QStringLiteral("Alpha"));
  QTreeWidgetItem* classicItem = nullptr;
  QTreeWidgetItem* wexItem = nullptr;
  WexGammaData* wex = nullptr;

  // setup runs on the classic gamma before it enters the tree (and records
  // its first snapshot).
  explicit Rig(const std::function<void(GammaData&)>& setup = {}) {
    if (setup) setup(*classic);
    editor->setRawDevelopment(&engine);
    classicItem = editor->addGammaItem(editor->rootItem(), classic);
    auto w = WexGammaData::newWexGamma(QStringLiteral("Bravo"));
    wex = w.get();
    wexItem = editor->addWexItem(editor->rootItem(), w);
  }
  // Makes the classic gamma current and shows it.
  void showClassic() {
    editor->treeWidget()->setCurrentItem(classicItem);
    editor->slotCurrentGammaDataChange(classic.get());
  }
  void reset() {
    engine.userGammas.clear();
    engine.luts.clear();
  }
};

int decimalsOf(const QString& text) {
  const int dot = text.indexOf(QLatin1Char('.'));
  return dot < 0 ? 0 : static_cast<int>(text.size() - dot - 1);
}

}  // namespace

class EditTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  // Each control stores its value, registers the gamma with the engine and
  // announces it before the call returns; a new value enables Undo.
  void controlsStoreRegisterAndAnnounce() {
    struct Row {
      const char* control;
      std::function<void(GammaEditor&)> change;
      std::function<bool(const CUserGamma::UserGammaData&)> stored;
    };
    auto slider = [](const char* name, double value) {
      return [name, value](GammaEditor& e) { part<SmallWidget>(e, name)->spinBox()->setValue(value); };
    };
    const Row rows[] = {
        {"gain", slider("m_sliderGain", 2.5), [](const auto& d) { return qFuzzyCompare(d.gain, 2.5f); }},
        {"black", slider("m_sliderBlack", -3.1), [](const auto& d) { return qFuzzyCompare(d.black, -3.1f); }},
        {"contrast", slider("m_sliderContrast", 1.2), [](const auto& d) { return qFuzzyCompare(d.contrast, 1.2f); }},
        {"dark", slider("m_sliderDark", -0.7), [](const auto& d) { return qFuzzyCompare(d.dark, -0.7f); }},
        {"shadow", slider("m_sliderShadow", 4.4), [](const auto& d) { return qFuzzyCompare(d.shadow, 4.4f); }},
        {"gray", slider("m_sliderGray", -9.9), [](const auto& d) { return qFuzzyCompare(d.gray, -9.9f); }},
        {"highlight", slider("m_sliderHighlight", 3.3), [](const auto& d) { return qFuzzyCompare(d.hilight, 3.3f); }},
        {"soft clip", slider("m_sliderSoftClip", 0.8), [](const auto& d) { return qFuzzyCompare(d.softclip, 0.8f); }},
        {"peak", [](GammaEditor& e) { part<QSpinBox>(e, "m_spinPeak")->setValue(1450); },
         [](const auto& d) { return d.peak == 1450; }},
        {"black clip", [](GammaEditor& e) { part<QCheckBox>(e, "m_chkBlackClip")->setChecked(true); },
         [](const auto& d) { return d.blackClip; }},
        {"highlight clip", [](GammaEditor& e) { part<QCheckBox>(e, "m_chkHighlightClip")->setChecked(false); },
         [](const auto& d) { return !d.highlightClip; }},
    };
    for (const Row& row : rows) {
      Rig rig;
      rig.showClassic();
      QVERIFY2(!undoOn(*rig.editor), row.control);
      rig.reset();
      QSignalSpy changed(rig.editor.get(), &GammaEditor::sigGammaDataChanged);
      row.change(*rig.editor);
      QVERIFY2(row.stored(rig.classic->params()), row.control);
      QCOMPARE(rig.engine.userGammas, std::vector<std::wstring>{L"Alpha"});
      QVERIFY2(row.stored(rig.engine.lastData), row.control);
      QCOMPARE(changed.size(), 1);
      QCOMPARE(changed.at(0).at(0).toString(), QStringLiteral("Alpha"));
      QVERIFY2(rig.engine.luts.empty(), row.control);
      QVERIFY2(undoOn(*rig.editor), row.control);
      QVERIFY2(!redoOn(*rig.editor), row.control);
    }
  }

  // A slider released where it started reports its old value: nothing is
  // recorded. Released elsewhere, the change is one Undo step.
  void releaseAtTheOldValueRecordsNothing() {
    Rig rig([](GammaData& g) { g.params().gain = 1.5f; });
    rig.showClassic();
    auto* gain = part<SmallWidget>(*rig.editor, "m_sliderGain");
    QCOMPARE(gain->sliderValue(), 15);
    const int before = rig.classic->historySize();
    emit gain->slider()->sliderMoved(15);
    QVERIFY(!undoOn(*rig.editor));
    QCOMPARE(rig.classic->historySize(), before);
    emit gain->slider()->sliderMoved(40);
    QCOMPARE(rig.classic->params().gain, 4.0f);
    QVERIFY(undoOn(*rig.editor));
    QCOMPARE(rig.classic->historySize(), before + 1);

    // Undo shows the old value; a new change then drops the redo step.
    button(*rig.editor, "m_btnUndo")->click();
    QCOMPARE(rig.classic->params().gain, 1.5f);
    QCOMPARE(gain->value(), 1.5);
    QVERIFY(redoOn(*rig.editor));
    QVERIFY(!undoOn(*rig.editor));
    rig.editor->slotCtrlY();
    QCOMPARE(rig.classic->params().gain, 4.0f);
    QCOMPARE(gain->value(), 4.0);
    rig.editor->slotCtrlZ();
    gain->spinBox()->setValue(-2.0);
    QVERIFY(!redoOn(*rig.editor));
    QVERIFY(undoOn(*rig.editor));

    // A full history drops its oldest step: Undo reaches back 99 steps.
    for (int i = 0; i < 120; ++i) gain->spinBox()->setValue(-10.0 + 0.1 * i);
    QCOMPARE(rig.classic->historySize(), GammaData::kHistoryLimit);
    int undone = 0;
    while (undoOn(*rig.editor) && undone < 200) {
      button(*rig.editor, "m_btnUndo")->click();
      ++undone;
    }
    QCOMPARE(undone, GammaData::kHistoryLimit - 1);
    QCOMPARE(gain->value(), static_cast<double>(rig.classic->params().gain));
  }

  // Showing a gamma never changes it, even a value the controls round or
  // clamp; the show registers it once it is set up.
  void showingAGammaChangesNothing() {
    Rig rig([](GammaData& g) {
      g.params().gain = 0.25f;
      g.params().peak = 50;
    });
    rig.showClassic();
    QCOMPARE(rig.classic->params().gain, 0.25f);
    QCOMPARE(rig.classic->params().peak, 50);
    QVERIFY(!undoOn(*rig.editor));
    QVERIFY(!rig.engine.userGammas.empty());
    QCOMPARE(rig.engine.userGammas.back(), std::wstring(L"Alpha"));
    QCOMPARE(rig.engine.lastData.gain, 0.25f);
    // The curve view's record follows the shown gamma.
    QCOMPARE(rig.editor->viewConf(), (std::array<int, 4>{2, 1, 1, 0}));
    auto sdr = newClassic(QStringLiteral("Charlie"));
    sdr->conf().eotf = 0;
    sdr->conf().ootf = 0;
    rig.editor->treeWidget()->setCurrentItem(rig.editor->addGammaItem(rig.editor->rootItem(), sdr));
    rig.editor->slotCurrentGammaDataChange(sdr.get());
    QCOMPARE(rig.editor->viewConf(), (std::array<int, 4>{2, 0, 0, 0}));
    QVERIFY(!part(*rig.editor, "m_sliderHighlight")->isEnabled());
  }

  // View and unit toggles change what is shown, never the history.
  void viewAndUnitTogglesNeverRecord() {
    Rig rig;
    rig.showClassic();
    const int before = rig.classic->historySize();
    struct Row {
      const char* toggle;
      int mode;
      bool nits;
    };
    for (const Row& r : {Row{"m_btnLinear", 0, false}, Row{"m_btnLog", 1, false}, Row{"m_btnNits", 1, true},
                         Row{"m_btnLook", 2, true}, Row{"m_btnIRE", 2, false}}) {
      button(*rig.editor, r.toggle)->click();
      QVERIFY2(button(*rig.editor, r.toggle)->isChecked(), r.toggle);
      QCOMPARE(rig.classic->conf().mode, r.mode);
      QCOMPARE(rig.editor->viewConf()[0], r.mode);
      QCOMPARE(rig.classic->showNits(), r.nits);
      QVERIFY2(!undoOn(*rig.editor), r.toggle);
    }
    QCOMPARE(rig.classic->historySize(), before);
  }

  // The EOTF gates the Highlight slider; Highlight Clip gates the peak and
  // the soft clip; Free Edit takes the peak and the clip box away.
  void outputCombosAndClipBoxesGateTheirControls() {
    Rig rig;
    rig.showClassic();
    GammaEditor& editor = *rig.editor;
    auto* eotf = part<QComboBox>(editor, "m_cmbEOTF");
    QSignalSpy eotfs(&editor, &GammaEditor::sigGammaEotfChanged);
    struct Row {
      int index;
      bool highlight;
    };
    for (const Row& r : {Row{0, false}, Row{1, true}, Row{2, true}, Row{0, false}}) {
      eotf->setCurrentIndex(r.index);
      QCOMPARE(part(editor, "m_sliderHighlight")->isEnabled(), r.highlight);
      QCOMPARE(rig.classic->conf().eotf, r.index);
      QCOMPARE(editor.viewConf()[1], r.index);
      QCOMPARE(eotfs.last().at(0).toInt(), r.index);
    }
    QVERIFY(undoOn(editor));

    part<QComboBox>(editor, "m_cmbOOTF")->setCurrentIndex(2);
    QCOMPARE(rig.classic->conf().ootf, 2);
    QCOMPARE(editor.viewConf()[2], 2);
    QCOMPARE(rig.engine.lastConf.ootf, 2);

    auto* clip = part<QCheckBox>(editor, "m_chkHighlightClip");
    QVERIFY(clip->isChecked());
    clip->setChecked(false);
    QVERIFY(!part(editor, "m_spinPeak")->isEnabled());
    QVERIFY(!part(editor, "m_sliderSoftClip")->isEnabled());
    clip->setChecked(true);
    QVERIFY(part(editor, "m_spinPeak")->isEnabled());
    QVERIFY(part(editor, "m_sliderSoftClip")->isEnabled());
    // A partial state leaves the flag as it is.
    clip->setTristate(true);
    clip->setCheckState(Qt::PartiallyChecked);
    QVERIFY(rig.classic->params().highlightClip);

    button(editor, "m_btnFreeEdit")->click();
    QVERIFY(!part(editor, "m_spinPeak")->isEnabled());
    QVERIFY(!clip->isEnabled());
  }

  // The camera process boxes are recorded and kept, not registered.
  void cameraProcessBoxesRecordWithoutRegistering() {
    Rig rig;
    rig.showClassic();
    rig.reset();
    part<QCheckBox>(*rig.editor, "m_chkKneeOff")->click();
    QVERIFY(rig.classic->kneeOff());
    QVERIFY(undoOn(*rig.editor));
    part<QCheckBox>(*rig.editor, "m_chkCameraBlack0")->click();
    QVERIFY(!rig.classic->cameraBlack0());
    QVERIFY(rig.engine.userGammas.empty());
    rig.editor->slotCtrlZ();
    QVERIFY(rig.classic->cameraBlack0());
    QVERIFY(part<QCheckBox>(*rig.editor, "m_chkCameraBlack0")->isChecked());
  }

  // Free Edit on a parametric classic gamma keeps its knots in the table;
  // one Undo returns it to parametric.
  void freeEditOnAClassicGammaAndUndo() {
    Rig rig([](GammaData& g) { g.params().gain = 3.0f; });
    rig.showClassic();
    GammaEditor& editor = *rig.editor;
    const CUserGamma::Knots parametricKnots = rig.classic->userGamma().getKnots();
    QVERIFY(parametricKnots.size() >= 3);

    button(editor, "m_btnFreeEdit")->click();
    QCOMPARE(rig.classic->params().DataMode, 1);
    QVERIFY(!rig.classic->params().highlightClip);
    QCOMPARE(rig.classic->params().knots, parametricKnots);
    QCOMPARE(rig.engine.lastData.DataMode, 1);
    QVERIFY(!button(editor, "m_btnParam")->isEnabled());
    QVERIFY(!button(editor, "m_btnParam")->isChecked());
    QVERIFY(button(editor, "m_btnFreeEdit")->isChecked());
    QVERIFY(part(editor, "m_widgetFreeEdit")->isVisibleTo(&editor));
    QVERIFY(!part(editor, "m_widgetParam")->isVisibleTo(&editor));
    auto* table = part<QTableWidget>(editor, "m_tableWidgetFreeEdit");
    QCOMPARE(table->rowCount(), static_cast<int>(parametricKnots.size()));
    QVERIFY(undoOn(editor));

    editor.slotCtrlZ();
    QCOMPARE(rig.classic->params().DataMode, 0);
    QCOMPARE(rig.classic->params().gain, 3.0f);
    QVERIFY(button(editor, "m_btnParam")->isEnabled());
    QVERIFY(button(editor, "m_btnParam")->isChecked());
    QVERIFY(!button(editor, "m_btnFreeEdit")->isChecked());
    QVERIFY(part(editor, "m_widgetParam")->isVisibleTo(&editor));
    QVERIFY(!part(editor, "m_widgetFreeEdit")->isVisibleTo(&editor));
    QVERIFY(!undoOn(editor));
    QVERIFY(redoOn(editor));
    QCOMPARE(rig.engine.lastData.DataMode, 0);
  }

  // "In" has one decimal in the Linear view and two otherwise; "Out" two
  // in IRE and one in nits. A cell edit changes that coordinate only.
  void knotTableDecimalsAndEdits() {
    Rig rig;
    rig.showClassic();
    GammaEditor& editor = *rig.editor;
    button(editor, "m_btnFreeEdit")->click();
    auto* table = part<QTableWidget>(editor, "m_tableWidgetFreeEdit");
    struct Row {
      const char* view;
      const char* unit;
      int in, out;
    };
    for (const Row& r : {Row{"m_btnLinear", "m_btnIRE", 1, 2}, Row{"m_btnLinear", "m_btnNits", 1, 1},
                         Row{"m_btnLog", "m_btnNits", 2, 1}, Row{"m_btnLook", "m_btnIRE", 2, 2}}) {
      button(editor, r.view)->click();
      button(editor, r.unit)->click();
      QVERIFY(table->rowCount() >= 3);
      for (int row = 0; row < table->rowCount(); ++row) {
        QCOMPARE(decimalsOf(table->item(row, 0)->text()), r.in);
        QCOMPARE(decimalsOf(table->item(row, 1)->text()), r.out);
      }
    }
    // In the Look view in IRE, the middle knot's output.
    const int row = table->rowCount() / 2;
    const CUserGamma::Knots before = rig.classic->params().knots;
    const int steps = rig.classic->historySize();
    const double out = table->item(row, 1)->text().toDouble() + 5.0;
    rig.reset();
    editor.slotEditFreeTable(out, table->model()->index(row, 1));
    const CUserGamma::Knots& after = rig.classic->params().knots;
    QCOMPARE(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
      QCOMPARE(after[i].first, before[i].first);
      if (static_cast<int>(i) != row) QCOMPARE(after[i].second, before[i].second);
    }
    QVERIFY(after[row].second > before[row].second);
    QCOMPARE(rig.classic->historySize(), steps + 1);
    // Not registered until the next apply.
    QVERIFY(rig.engine.userGammas.empty());
    editor.slotGammaChange();
    QCOMPARE(table->item(row, 1)->text().toDouble(), out);
    QVERIFY(!rig.engine.userGammas.empty());

    // Selecting a row selects the knot.
    table->setCurrentCell(1, 0);
    QCOMPARE(rig.classic->selectedKnot(), 1);
  }

  // Free Edit on a Wex gamma puts a classic gamma of the same name in its
  // item; Undo brings the same Wex gamma back, Redo the same classic gamma;
  // when the editor goes, both go.
  void freeEditOnAWexGammaUndoRedo() {
    std::weak_ptr<WexGammaData> wexAlive;
    std::weak_ptr<GammaData> classicAlive;
    {
      Rig rig;
      GammaEditor& editor = *rig.editor;
      WexGammaData* wex = rig.wex;
      wexAlive = wex->weak_from_this();
      editor.treeWidget()->setCurrentItem(rig.wexItem);
      auto* curveEditor = part<WexCurveEditor>(editor, "m_wexEditor");
      QCOMPARE(curveEditor->gammaData(), wex);
      QVERIFY(!undoOn(editor));
      // Ctrl+Z at the start of a Wex gamma's history does nothing.
      editor.slotCtrlZ();
      QCOMPARE(editor.treeWidget()->currentItem(), rig.wexItem);
      QVERIFY(button(editor, "m_btnFreeEdit")->isEnabled());

      const int children = editor.rootItem()->childCount();
      button(editor, "m_btnFreeEdit")->click();
      QTreeWidgetItem* item = editor.treeWidget()->currentItem();
      QCOMPARE(item, rig.wexItem);
      QCOMPARE(item->data(0, gammaeditor::kKindRole).toInt(), 1);
      QCOMPARE(item->checkState(0), Qt::Unchecked);
      GammaData* classic = editor.currentGammaData();
      QVERIFY(classic != nullptr);
      QCOMPARE(GammaEditor::gammaDataOf(item), classic);
      QCOMPARE(classic->name(), QStringLiteral("Bravo"));
      QCOMPARE(classic->params().DataMode, 1);
      classicAlive = classic->weak_from_this();
      QCOMPARE(editor.rootItem()->childCount(), children);
      QCOMPARE(curveEditor->gammaData(), nullptr);
      QVERIFY(part(editor, "m_widgetFreeEdit")->isVisibleTo(&editor));
      QVERIFY(!part(editor, "m_wexEditor")->isVisibleTo(&editor));
      QVERIFY(undoOn(editor));
      QVERIFY(!rig.engine.userGammas.empty());
      QCOMPARE(rig.engine.userGammas.back(), std::wstring(L"Bravo"));

      // Undo: the Wex gamma, the very object, in a Wex item again.
      button(editor, "m_btnUndo")->click();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      item = editor.treeWidget()->currentItem();
      QVERIFY(item != nullptr);
      QCOMPARE(item->data(0, gammaeditor::kKindRole).toInt(), 2);
      QCOMPARE(GammaEditor::wexDataOf(item), wex);
      QCOMPARE(editor.currentGammaData(), nullptr);
      QCOMPARE(editor.rootItem()->childCount(), children);
      QCOMPARE(curveEditor->gammaData(), wex);
      QVERIFY(!wex->isFreeEdit());
      QVERIFY(!undoOn(editor));
      QVERIFY(redoOn(editor));
      QVERIFY(!classicAlive.expired());

      // Redo: the same classic gamma.
      editor.slotCtrlY();
      item = editor.treeWidget()->currentItem();
      QCOMPARE(item->data(0, gammaeditor::kKindRole).toInt(), 1);
      QCOMPARE(editor.currentGammaData(), classicAlive.lock().get());
      QCOMPARE(GammaEditor::gammaDataOf(item), classicAlive.lock().get());
      QVERIFY(undoOn(editor));

      // An edit of the classic gamma, undone twice: back to the Wex gamma.
      part<QComboBox>(editor, "m_cmbEOTF")->setCurrentIndex(2);
      editor.slotCtrlZ();
      QCOMPARE(editor.currentGammaData(), classicAlive.lock().get());
      editor.slotCtrlZ();
      QCOMPARE(GammaEditor::wexDataOf(editor.treeWidget()->currentItem()), wex);
      QVERIFY(!wexAlive.expired());
    }
    QVERIFY(wexAlive.expired());
    QVERIFY(classicAlive.expired());
  }

  // The Edit view with a classic gamma: its curve in the view, the zoom box
  // hidden at full width and shown once the wheel zoomed in.
  void editViewPictureWithAClassicGamma() {
    Rig rig;
    rig.showClassic();
    GammaEditor& editor = *rig.editor;
    const QImage shot = guitest::grabShot(&editor);
    auto* view = part<UiGamma>(editor, "m_widgetGamma");
    const QRect area(view->mapTo(&editor, QPoint(0, 0)), view->size());
    int curvePixels = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
      for (int x = area.left(); x <= area.right(); ++x) {
        if (guitest::pixelNear(shot, QPoint(x, y), QColor(128, 0, 32), 30)) ++curvePixels;
      }
    }
    QVERIFY2(curvePixels > 200, qPrintable(QString::number(curvePixels)));
    QVERIFY(editor.zoomManager()->isHidden());

    const QPointF at(view->width() / 2.0, view->height() / 2.0);
    for (int i = 0; i < 4 && editor.zoomManager()->isHidden(); ++i) {
      QWheelEvent wheel(at, view->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
      QApplication::sendEvent(view, &wheel);
    }
    QVERIFY(!editor.zoomManager()->isHidden());
    QVERIFY(view->view().width() < 1.0);
    const QImage zoomed = guitest::grabShot(&editor, QStringLiteral("zoomed"));
    const QRect box(editor.zoomManager()->mapTo(&editor, QPoint(0, 0)), editor.zoomManager()->size());
    QVERIFY(area.contains(box));
    QCOMPARE(zoomed.size(), shot.size());
  }

  // The Edit view with a Wex gamma: the Wex editors where the sliders and
  // the classic curve view were.
  void editViewPictureWithAWexGamma() {
    Rig rig;
    GammaEditor& editor = *rig.editor;
    editor.treeWidget()->setCurrentItem(rig.wexItem);
    const QImage shot = guitest::grabShot(&editor);
    QCOMPARE(shot.size(), QSize(1334, 926));
    QVERIFY(part(editor, "m_wexEditor")->isVisible());
    QVERIFY(part(editor, "m_wexParam")->isVisible());
    QVERIFY(!part(editor, "m_widgetParam")->isVisible());
    QVERIFY(!part(editor, "m_widgetGmEdit")->isVisible());
    QVERIFY(!part(editor, "m_widgetGamma")->isVisible());
    // The Wex plot takes the place of the classic view and draws the
    // gamma's curves (dark lines over the grey grid).
    auto* plot = part<WexCurveEditor>(editor, "m_wexEditor");
    const QRect area(plot->mapTo(&editor, QPoint(0, 0)), plot->size());
    QVERIFY(area.width() > 300 && area.height() > 300);
    auto dark = [](const QColor& c) { return std::max({c.red(), c.green(), c.blue()}) < 90; };
    // A lower white limit moves the drawn curve.
    rig.wex->whiteLimitChanged(60.0, true);
    const QImage lower = guitest::grabShot(&editor, QStringLiteral("lower"));
    int moved = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
      for (int x = area.left(); x <= area.right(); ++x) {
        if (dark(shot.pixelColor(x, y)) != dark(lower.pixelColor(x, y))) ++moved;
      }
    }
    QVERIFY2(moved > 300, qPrintable(QString::number(moved)));
  }
};

std::unique_ptr<QObject> makeEditTest() { return std::make_unique<EditTest>(); }

#include "EditTest.moc"
