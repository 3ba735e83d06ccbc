// The CDL section: ASC CDL files read by the real engine (through the
// scripted open-file hook), the notification gate, and the group resets.
#include "CommonUi/customcontrols.h"
#include "GuiMedia.h"
#include "GuiShots.h"
#include "GuiTest.h"
#include "ParameterSetting/circle.h"
#include "Engine/Grading/cparameterCalc.h"
#include "ParameterSetting/filedialoghook.h"
#include "ParameterSetting/parametercdlwidget.h"
#include "ParameterSetting/rgbwidget.h"
#include "CommonUi/valuecontrols.h"
#include "SaveAsTests.h"
#include "cmainwindow.h"
#include "cmasterflow.h"

#include <fendrel/ColorParam.h>
#include <fendrel/Host.h>
#include <fendrel/RawDevelopment.h>

#include <QCheckBox>
#include <QFile>
#include <QFileSystemModel>
#include <QListView>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace {

// Builds a one-correction ASC CDL document. The arguments go in as raw text, so a test can pass
// too few numbers or an entity reference such as "&ext;" where three values belong.
QString cdlDocument(const QString& slope, const QString& offset, const QString& power, const QString& saturation) {
  return QStringLiteral(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<ColorDecisionList xmlns=\"urn:ASC:CDL:v1.01\">\n"
             " <ColorDecision>\n"
             "  <ColorCorrection id=\"shot1\">\n"
             "   <SOPNode><Slope>%1</Slope><Offset>%2</Offset><Power>%3</Power></SOPNode>\n"
             "   <SatNode><Saturation>%4</Saturation></SatNode>\n"
             "  </ColorCorrection>\n"
             " </ColorDecision>\n"
             "</ColorDecisionList>\n")
      .arg(slope, offset, power, saturation);
}

// Drives a ParameterCDLWidget against a real engine or none. Message boxes are collected by
// BoxHook, file choices come from the scripted open-file hook, and QSignalSpy counts the change
// notifications that the widget lets through.
class CdlTest : public guitest::TestCase {
  Q_OBJECT

 protected:
  // The widgets under test are never handed m_panel, yet engine loads work only after a test has
  // stored a RawDevelopment in it, so it has to exist before a widget is used.
  void setUp() override {
    m_requests.clear();
    m_panel = std::make_unique<saveastest::RecordingPanel>();
    m_folder = std::make_unique<QTemporaryDir>();
    QDir().mkpath(home().documents());
  }
  void tearDown() override {
    // The hook installed by load() captures this and stays installed after load() returns, so it
    // is removed here before it can be called for a finished test.
    paramdialogs::setOpenFileHook({});
    m_panel.reset();
    m_folder.reset();
  }

  // Returns the path even when the file could not be opened; a failed write shows up later as a
  // failed load.
  QString writeFixture(const QString& name, const QString& text) {
    const QString path = m_folder->path() + QLatin1Char('/') + name;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(text.toUtf8());
    return path;
  }

  // Presses Load with the hook answering path; returns the boxes shown.
  std::vector<guitest::BoxHook::Run> load(ParameterCDLWidget& cdl, const QString& path) {
    // The box hook must exist before the click, because the error box appears during the click
    // itself.
    guitest::BoxHook hook;
    paramdialogs::setOpenFileHook([this, path](const paramdialogs::OpenFileRequest& request) {
      m_requests.push_back(request);
      return path;
    });
    // A disabled section's Load is reached through the slot (as a tab would).
    if (cdl.loadButton()->isEnabled()) {
      // QAbstractButton::click() does nothing on a disabled button, which is why the other branch
      // calls the slot directly.
      cdl.loadButton()->click();
    } else {
      cdl.slotLoadASC();
    }
    return hook.runs();
  }

 private slots:
  void loadsFilesThroughTheEngine() {
    guimedia::Engine engine;
    QVERIFY(engine.ok());
    // Without this object a load ends in the error box, as noEngineShowsTheErrorBox checks.
    QCOMPARE(engine.host()->GetRawDevelopment(&m_panel->development), 0);

    struct Row {
      const char* name;
      QString text;
      double gain0, lift0, gamma0, gain2, gamma2, saturation;
    };
    // The expected values follow Gain = slope / (1 - offset), Lift = offset and Gamma = 1 / power.
    // In the collection row, slope 1.5 with offset -0.1 gives 1.5 / 1.1, and powers 0.8 and 1.25
    // give Gammas 1.25 and 0.8. In the edge row, offset 1.0 would make the divisor zero, and
    // saturation 9 comes back as 5.0.
    const Row rows[] = {
        // slope 0.8 with offset 0.2 is Gain 1.0 and Lift 0.2.
        {"grade.cdl", cdlDocument("0.8 0.8 0.8", "0.2 0.2 0.2", "1 1 1", "1.2"), 1.0, 0.2, 1.0, 1.0, 1.0, 1.2},
        // an offset near 1 gives Gain 1 whatever the slope; power 0 gives a
        // Gamma at the top of its range; 0.5 power is Gamma 2.
        {"edge.cdl", cdlDocument("3 0.5 0.5", "1.0 0 0.995", "0 1 0.5", "9"), 1.0, 1.0, 2.0, 1.0, 2.0, 5.0},
        // a collection
        {"set.ccc",
         QStringLiteral("<?xml version=\"1.0\"?>\n<ColorCorrectionCollection xmlns=\"urn:ASC:CDL:v1.01\">\n"
                        " <ColorCorrection id=\"c\"><SOPNode><Slope>1.5 1 1</Slope><Offset>-0.1 0 0</Offset>"
                        "<Power>0.8 1 1.25</Power></SOPNode><SatNode><Saturation>0.5</Saturation></SatNode>"
                        "</ColorCorrection>\n</ColorCorrectionCollection>\n"),
         1.5 / 1.1, -0.1, 1.25, 1.0, 0.8, 0.5},
    };
    for (const Row& row : rows) {
      ParameterCDLWidget cdl;
      // Starting switched off and with contrast 0.3 makes two effects of a load visible: it
      // switches the section on and puts the contrast back to 0.
      cdl.setCdlEnabled(false);
      cdl.contrastControl()->setValue(0.3, false);
      QSignalSpy changed(&cdl, &ParameterCDLWidget::sigNotifyDataChange);
      const auto runs = load(cdl, writeFixture(QString::fromLatin1(row.name), row.text));
      QVERIFY2(runs.empty(), row.name);
      // A load sets many controls but must be announced once, otherwise listeners would see
      // half-loaded values.
      QCOMPARE(changed.count(), 1);
      CdlParam p;
      cdl.getParam(&p);
      QVERIFY(p.check);
      QVERIFY(cdl.contrastControl()->isEnabled());
      QCOMPARE(p.contrast, 0.0);
      QVERIFY2(qAbs(p.slope[0] - row.gain0) < 1e-6, qPrintable(QString::number(p.slope[0])));
      QVERIFY(qAbs(p.offset[0] - row.lift0) < 1e-6);
      QVERIFY2(qAbs(p.power[0] - row.gamma0) < 1e-6, qPrintable(QString::number(p.power[0])));
      QVERIFY(qAbs(p.slope[2] - row.gain2) < 1e-6);
      QVERIFY(qAbs(p.power[2] - row.gamma2) < 1e-6);
      QVERIFY(qAbs(p.saturation - row.saturation) < 1e-6);
      // Loaded values must fit the controls on all three channels, so odd input such as power 0 is
      // brought into the range here.
      for (int i = 0; i < 3; ++i) {
        QVERIFY(p.slope[i] >= 0.0 && p.slope[i] <= 4.0);
        QVERIFY(p.power[i] >= 0.001 && p.power[i] <= 2.0);
      }
      QCOMPARE(cdl.lastFile(), m_folder->path() + QLatin1Char('/') + QLatin1String(row.name));
    }

    // The panel's calculation gives the file's numbers back.
    ParameterCDLWidget cdl;
    // The engine at the top of this test is still alive and serves this load too.
    load(cdl, writeFixture(QStringLiteral("back.cdl"), cdlDocument("0.8 0.8 0.8", "0.2 0.2 0.2", "1 1 1", "1")));
    ParamSettingData values;
    cdl.getParam(&values.cinema.cdl);
    CParameterCalc calc;
    ColorParam out;
    // The calculation inverts the load: slope = Gain * (1 - Lift) = 1.0 * 0.8 = 0.8, while offset
    // stays 0.2 and power is 1 / 1.0. The result holds nine floats, three each for slope, offset
    // and power, hence the wider 1e-5 tolerance.
    calc.calcColorParamsQuiet(&out, CParameterCalc::calcMode(), values, clipMetaText());
    QVERIFY(out.cdl_enable);
    for (int i = 0; i < 3; ++i) {
      QVERIFY2(qAbs(out.asc_cdl[i] - 0.8f) < 1e-5f, qPrintable(QString::number(out.asc_cdl[i])));
      QVERIFY(qAbs(out.asc_cdl[3 + i] - 0.2f) < 1e-5f);
      QVERIFY(qAbs(out.asc_cdl[6 + i] - 1.0f) < 1e-5f);
    }
  }

  void pathsLongerThanAThousandCharactersReachTheEngine() {
    guimedia::Engine engine;
    QVERIFY(engine.ok());
    QCOMPARE(engine.host()->GetRawDevelopment(&m_panel->development), 0);
    QString folder = m_folder->path();
    // Six folders of 180 letters plus a slash add 1086 characters, so the total passes 1000 while
    // each single name stays below the usual 255-byte limit of file systems.
    for (int i = 0; i < 6; ++i) folder += QLatin1Char('/') + QString(180, QChar(u'a' + i));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/deep.cdl");
    QVERIFY(path.size() > 1000);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(cdlDocument("0.5 0.5 0.5", "0 0 0", "1 1 1", "1").toUtf8());
    file.close();
    ParameterCDLWidget cdl;
    const auto runs = load(cdl, path);
    QVERIFY(runs.empty());
    CdlParam p;
    cdl.getParam(&p);
    // With offset 0 the Gain equals the slope, and 0.5 is exact in float and double, so an exact
    // comparison works.
    QCOMPARE(p.slope[1], static_cast<double>(0.5f));
  }

  void badFilesChangeNothing() {
    guimedia::Engine engine;
    QVERIFY(engine.ok());
    QCOMPARE(engine.host()->GetRawDevelopment(&m_panel->development), 0);
    // This text would be a valid slope triple. If the entity in entity.cdl were resolved, the load
    // would succeed and the checks below would fail.
    const QString secret = writeFixture(QStringLiteral("values.txt"), QStringLiteral("0.5 0.5 0.5"));
    // The bad inputs are unfinished XML, a slope with two numbers, an external entity and a path
    // with no file. In entity.cdl, section() drops the first line of the generated document
    // because the text before it already carries the XML declaration.
    const QString files[] = {
        writeFixture(QStringLiteral("broken.cdl"), QStringLiteral("<ColorDecisionList><ColorDecision>")),
        writeFixture(QStringLiteral("two.cdl"), cdlDocument("0.5 0.5", "0 0 0", "1 1 1", "1")),
        writeFixture(QStringLiteral("entity.cdl"),
                     QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE ColorDecisionList [\n"
                                    "<!ENTITY ext SYSTEM \"file://%1\">\n]>\n")
                             .arg(secret) +
                         cdlDocument("&ext;", "0 0 0", "1 1 1", "1").section(QLatin1Char('\n'), 1)),
        m_folder->path() + QStringLiteral("/missing.cdl"),
    };
    for (const QString& file : files) {
      ParameterCDLWidget cdl;
      // 1.1 differs from the default Gain of 1.0, so a failed load that reset the controls would
      // be noticed as well as one that changed them.
      cdl.gainGroup()->setValues(1.1, 1.1, 1.1, 1.1, false);
      CdlParam before;
      cdl.getParam(&before);
      QSignalSpy changed(&cdl, &ParameterCDLWidget::sigNotifyDataChange);
      const auto runs = load(cdl, file);
      QCOMPARE(runs.size(), std::size_t{1});
      QCOMPARE(runs[0].kind, QStringLiteral("critical"));
      QCOMPARE(runs[0].title, QStringLiteral("Error"));
      QCOMPARE(runs[0].text, QStringLiteral("Load error.Please make sure your selected file is valid."));
      QCOMPARE(changed.count(), 0);
      CdlParam after;
      cdl.getParam(&after);
      QCOMPARE(after.slope[0], before.slope[0]);
      QCOMPARE(after.slope[0], 1.1);
    }
  }

  void noEngineShowsTheErrorBox() {
    ParameterCDLWidget cdl;
    QSignalSpy changed(&cdl, &ParameterCDLWidget::sigNotifyDataChange);
    const auto runs = load(cdl, writeFixture(QStringLiteral("a.cdl"), cdlDocument("1 1 1", "0 0 0", "1 1 1", "1")));
    QCOMPARE(runs.size(), std::size_t{1});
    QCOMPARE(runs[0].title, QStringLiteral("Error"));
    QCOMPARE(changed.count(), 0);
  }

  void cancelledDialogAndTheDialogRequest() {
    ParameterCDLWidget cdl;
    QSignalSpy changed(&cdl, &ParameterCDLWidget::sigNotifyDataChange);
    // A null path is what QFileDialog returns on cancel. It must lead to no box and no
    // notification, unlike a path that fails to load.
    const auto runs = load(cdl, QString());
    QVERIFY(runs.empty());
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m_requests.size(), std::size_t{1});
    QCOMPARE(m_requests[0].caption, QStringLiteral("Select File"));
    QCOMPARE(m_requests[0].filter, QStringLiteral("ASC-CDL (*.cdl *.ccc)"));
    QCOMPARE(m_requests[0].selectedFilter, QStringLiteral("*.cdl *.ccc"));
    QCOMPARE(m_requests[0].folder, home().documents());
    // Cancelling leaves lastFile() at the documents folder, which is also where the dialog was
    // asked to start.
    QCOMPARE(cdl.lastFile(), home().documents());
  }

  void filterListsCdlFilesInQtsDialog() {
    writeFixture(QStringLiteral("a.cdl"), QString());
    writeFixture(QStringLiteral("b.ccc"), QString());
    writeFixture(QStringLiteral("c.txt"), QString());
    QFileDialog dialog(nullptr, QStringLiteral("Select File"), m_folder->path(),
                       QString::fromLatin1(ParameterCDLWidget::kLoadFilter));
    // The list view and its model can be found as child objects only in Qt's own dialog; a native
    // one has no such widgets.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
    QVERIFY(list != nullptr);
    auto* model = qobject_cast<QFileSystemModel*>(list->model());
    QVERIFY(model != nullptr);
    // QFileSystemModel reads folders in a background thread, so the rows arrive some time after
    // the dialog is built.
    QTRY_VERIFY_WITH_TIMEOUT(model->rowCount(list->rootIndex()) >= 2, guitest::kWaitMs);
    // Gives a late row, such as c.txt, time to appear; otherwise a filter that let it through
    // could go unnoticed.
    QTest::qWait(50);
    QStringList shown;
    for (int r = 0; r < model->rowCount(list->rootIndex()); ++r) {
      const QModelIndex i = model->index(r, 0, list->rootIndex());
      // Qt's file model may either hide files that miss the filter or list them disabled, so a
      // file counts as shown only when it is enabled and its row is visible.
      if ((model->flags(i) & Qt::ItemIsEnabled) && !list->isRowHidden(r)) shown << model->fileName(i);
    }
    shown.sort();
    QCOMPARE(shown, (QStringList{"a.cdl", "b.ccc"}));
  }

  void gateAndResets() {
    ParameterCDLWidget cdl;
    QSignalSpy changed(&cdl, &ParameterCDLWidget::sigNotifyDataChange);
    CdlParam shown;
    cdl.getParam(&shown);
    cdl.setParam(shown);
    QCOMPARE(changed.count(), 0);  // the values already shown

    CdlParam p = shown;
    p.contrast = 0.25;
    p.slope[1] = 1.5;
    p.offset[2] = -0.2;
    p.power[0] = 0.7;
    // Four fields differ from what is shown, yet the widget reports one change for the whole
    // record.
    cdl.setParam(p);
    QCOMPARE(changed.count(), 1);
    p.check = false;
    cdl.setParam(p);  // only the switch
    QCOMPARE(changed.count(), 2);
    QVERIFY(!cdl.contrastControl()->isEnabled());
    // The switch stays usable while the section is off, otherwise the user could not turn it on
    // again.
    QVERIFY(cdl.enableBox()->isEnabled());
    cdl.setParam(p);
    QCOMPARE(changed.count(), 2);

    // A value beyond the range is kept as given.
    p.check = true;
    // 7.5 lies above the limit of 4.0 that file loads keep to. setParam must not clamp it, or
    // reading the values back would silently alter a stored grade.
    p.slope[0] = 7.5;
    cdl.setParam(p);
    CdlParam back;
    cdl.getParam(&back);
    QCOMPARE(back.slope[0], 7.5);

    // A wheel's reset resets its own group only, to the defaults.
    changed.clear();
    // Emitting the group's signal stands in for a press on the wheel's reset. Only the lift goes
    // back, from -0.2 to 0.0; gain 1.5, gamma 0.7 and contrast 0.25 stay.
    emit cdl.liftGroup()->sigResetRGB();
    cdl.getParam(&back);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(back.offset[2], 0.0);
    QCOMPARE(back.slope[1], 1.5);
    QCOMPARE(back.power[0], 0.7);
    QCOMPARE(back.contrast, 0.25);
    emit cdl.liftGroup()->sigResetRGB();  // nothing left to change
    QCOMPARE(changed.count(), 1);

    // Meta restores the recorded values, Reset the defaults.
    CdlParam meta;
    meta.check = true;
    meta.slope[0] = 2.0;
    meta.saturation = 0.5;
    // With false the record is only remembered for the Meta button; the shown values and the count
    // stay as they were.
    cdl.setMetaParam(&meta, false);
    QCOMPARE(changed.count(), 1);
    // Meta replaces the whole record, not just the fields set above: slope[1] falls from 1.5 to
    // 1.0 and contrast from 0.25 to 0.0.
    cdl.metaButton()->click();
    QCOMPARE(changed.count(), 2);
    cdl.getParam(&back);
    QCOMPARE(back.slope[0], 2.0);
    QCOMPARE(back.slope[1], 1.0);
    QCOMPARE(back.saturation, 0.5);
    QCOMPARE(back.contrast, 0.0);
    cdl.resetButton()->click();
    QCOMPARE(changed.count(), 3);
    cdl.getParam(&back);
    QCOMPARE(back.slope[0], 1.0);
    QCOMPARE(back.saturation, 1.0);
    // The defaults are already shown, so a second Reset has nothing to announce.
    cdl.resetButton()->click();
    QCOMPARE(changed.count(), 3);

    // Applying metadata shows it silently; the switch click announces.
    cdl.setMetaParam(&meta, true);
    QCOMPARE(changed.count(), 3);
    cdl.getParam(&back);
    QCOMPARE(back.slope[0], 2.0);
    cdl.enableBox()->click();
    QCOMPARE(changed.count(), 4);
    QVERIFY(!cdl.loadButton()->isEnabled());
    // A null record brings the slope back to its default 1.0, again without a notification, and
    // leaves the section switched off.
    cdl.setMetaParam(nullptr, true);
    cdl.getParam(&back);
    QVERIFY(!back.check);
    QCOMPARE(back.slope[0], 1.0);
    QCOMPARE(changed.count(), 4);
  }

  void circleWindowFollowsTheGroups() {
    CMasterFlow* flow = CMasterFlow::createInstance();
    auto window = std::make_unique<CMainWindow>();
    flow->setMainWindow(window.get());
    // Declared after the window, so it runs before the window is destroyed, on a failed check too.
    // The flow never keeps a pointer to a dead window, and later tests start without one.
    const auto restore = qScopeGuard([flow] { flow->setMainWindow(nullptr); });
    ParameterCDLWidget cdl;
    cdl.circleButton()->click();
    Circles* wheels = cdl.wheels();
    QVERIFY(wheels != nullptr);
    QCOMPARE(wheels->frame()->parent(), static_cast<QObject*>(window.get()));
    QVERIFY(wheels->isShownFlag());
    // Linked: a group's new values reach its wheel.
    cdl.gainGroup()->setValues(1.5, 1.5, 1.5, 1.5, false);
    QVERIFY(qAbs(wheels->m_slope->master() - 1.5) < 1e-9);
    // The second click hides the wheels but keeps the object, so the same pointer comes back and
    // the hidden wheels still follow the groups, as the lift of 0.25 shows.
    cdl.circleButton()->click();
    QVERIFY(!wheels->isShownFlag());
    QCOMPARE(cdl.wheels(), wheels);
    cdl.liftGroup()->setValues(0.25, 0.25, 0.25, 0.25, false);
    QVERIFY(qAbs(wheels->m_offset->master() - 0.25) < 1e-9);
    cdl.enableBox()->click();
    QVERIFY(!wheels->m_offset->masterWidget()->isEnabled());
    QVERIFY(!wheels->m_slope->masterWidget()->isEnabled());
  }

  // Relies on no main window being set in the flow, which is why circleWindowFollowsTheGroups
  // clears it on the way out.
  void circleWithoutMainWindowDoesNothing() {
    ParameterCDLWidget cdl;
    cdl.circleButton()->click();
    QVERIFY(cdl.wheels() == nullptr);
  }

 private:
  std::unique_ptr<saveastest::RecordingPanel> m_panel;
  std::unique_ptr<QTemporaryDir> m_folder;
  std::vector<paramdialogs::OpenFileRequest> m_requests;
};

}  // namespace

std::unique_ptr<QObject> makeCdlTest() { return std::make_unique<CdlTest>(); }

#include "CdlTest.moc"
