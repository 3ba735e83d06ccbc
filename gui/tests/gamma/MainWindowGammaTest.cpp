// The main window's share of the gamma editor, on the real engine: the
// "Gamma Editor" dock and Ctrl+G, the start-up order (Wex gammas registered
// while the library is read, before the wiring; classic gammas registered
// and every gamma announced after it), the seven connections to the
// grading panel, and the library written when the window closes.
#include "ClipViewer/cclipviewer.h"
#include "CommonUi/ccustomtitlewidget.h"
#include "CommonUi/customcontrols.h"
#include "Engine/cengine.h"
#include "Engine/mediaplayer.h"
#include "FakeRawDevelopment.h"
#include "GammaEditor/GammaData.h"
#include "GammaEditor/GammaEditor.h"
#include "GammaEditor/GammaTree.h"
#include "GammaEditor/WexGammaData.h"
#include "GuiTest.h"
#include "LogCapture.h"
#include "ParameterSetting/cparametersetting.h"
#include "ParameterSetting/lutsettingwidget.h"
#include "cmainwindow.h"
#include "cmasterflow.h"
#include "quillmarapp.h"

#include <fendrel/Host.h>
#include <fendrel/RawDevelopment.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTreeWidgetItem>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Records the LUT registrations in order, each with what the probes saw at
// that moment; the engine's LUT list is empty.
class OrderRecordingDevelopment : public fakes::FakeRawDevelopment {
 public:
  struct Call {
    std::string kind;  // "1D" or "user"
    std::wstring name;
    std::int32_t type = -1;
    std::int64_t count = 0;
    float minimum = 0;
    float maximum = 0;
    bool panelWired = false;
    bool playerWired = false;
  };

  corvel::RESULT Add1DLut(std::wstring name, std::int32_t typeCode, const float* data, std::int64_t count,
                          float minimum, float maximum) override {
    if (data == nullptr) return corvel::rc::FAIL;
    record({"1D", std::move(name), typeCode, count, minimum, maximum});
    return corvel::rc::OK;
  }
  corvel::RESULT AddUserGamma(std::wstring name, const ::CUserGamma::UserGammaConf&,
                              const ::CUserGamma::UserGammaData&) override {
    record({"user", std::move(name)});
    return corvel::rc::OK;
  }
  corvel::RESULT GetLutList(std::vector<std::wstring>* names) override {
    if (names == nullptr) return corvel::rc::FAIL;
    names->clear();
    return corvel::rc::OK;
  }

  std::function<bool()> panelProbe;
  std::function<bool()> playerProbe;
  std::vector<Call> calls;

 private:
  void record(Call call) {
    call.panelWired = panelProbe && panelProbe();
    call.playerWired = playerProbe && playerProbe();
    calls.push_back(std::move(call));
  }
};

QString libraryDir(const QString& documents) { return documents + QStringLiteral("/Tavrin/Quillmar/GammaEditor/"); }

// The library folder with Wex gammas and classic gammas of these names.
bool writeLibrary(const QString& documents, const QStringList& wexNames, const QStringList& classicNames) {
  const QString dir = libraryDir(documents);
  if (!QDir().mkpath(dir)) return false;
  for (const QString& name : wexNames) {
    std::shared_ptr<WexGammaData> wex = WexGammaData::newWexGamma(name);
    if (wex == nullptr || !GammaEditor::writeWexCurve(wex.get(), dir + name + QStringLiteral(".curve"))) return false;
  }
  for (const QString& name : classicNames) {
    GammaData classic(name);
    if (!GammaEditor::writeGammaCurve(&classic, dir + name + QStringLiteral(".curve"))) return false;
  }
  return true;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

LUTSettingWidget* lutSettingsOf(CMainWindow& window) {
  return window.parameterSetting()->findChild<LUTSettingWidget*>();
}

// How often the grading panel's tone-curve list holds the name.
int listed(CMainWindow& window, const QString& name) {
  LUTSettingWidget* lut = lutSettingsOf(window);
  if (lut == nullptr) return -1;
  int n = 0;
  for (int i = 0; i < lut->m_comboLUT->count(); ++i) n += lut->m_comboLUT->itemText(i) == name ? 1 : 0;
  return n;
}

QStringList sortedTreeNames(const GammaEditor& editor) {
  QStringList names;
  for (int i = 0; i < editor.rootItem()->childCount(); ++i) names << editor.rootItem()->child(i)->text(0);
  names.sort();
  return names;
}

QStringList engineLutNames(CEngine& engine) {
  corvel::IRawDevelopment* development = nullptr;
  QStringList out;
  if (engine.localHost() == nullptr || corvel::Failed(engine.localHost()->GetRawDevelopment(&development))) return out;
  std::vector<std::wstring> names;
  development->GetLutList(&names);
  for (const std::wstring& name : names) out << QString::fromStdWString(name);
  return out;
}

// Whether the signal reaches that slot of the panel; the connection is made
// again as it was (duplicates show in the effects the rows check).
template <typename Signal, typename Slot>
bool isConnected(GammaEditor* editor, Signal signal, CParameterSetting* panel, Slot slot) {
  if (!QObject::disconnect(editor, signal, panel, slot)) return false;
  QObject::connect(editor, signal, panel, slot);
  return true;
}

bool playerConnected(GammaEditor* editor, MediaPlayer* player) {
  if (!QObject::disconnect(editor, SIGNAL(sigVisiblityChanged(bool)), player,
                           SLOT(slotGammaEditorVisiblityChanged(bool)))) {
    return false;
  }
  QObject::connect(editor, SIGNAL(sigVisiblityChanged(bool)), player, SLOT(slotGammaEditorVisiblityChanged(bool)));
  return true;
}

}  // namespace

class MainWindowGammaTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void dockAndShortcut() {
    CEngine engine;
    QVERIFY(engine.localHost() != nullptr);
    CMainWindow window;
    window.setEngine(&engine);
    GammaEditor* editor = window.gammaEditor();
    CDockContainer* dock = window.gammaEditorDock();
    QVERIFY(editor != nullptr && dock != nullptr);
    QCOMPARE(dock->widget(), editor);
    QCOMPARE(dock->windowTitle(), QStringLiteral("Gamma Editor"));
    QCOMPARE(dock->objectName(), QStringLiteral("Gamma Editor"));
    QCOMPARE(dock->titleBar()->titleLabel()->text(), QStringLiteral("Gamma Editor"));
    QCOMPARE(window.dockWidgetArea(dock), Qt::BottomDockWidgetArea);
    QCOMPARE(editor->panelId(), 10);
    // In the window's own dock (floating over the window at first).
    QVERIFY(editor->parentWidget() == dock && dock->parentWidget() == &window);
    QCOMPARE(dock->toggleViewAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+G")));
    QVERIFY(window.actions().contains(dock->toggleViewAction()));
    MediaPlayer* player = window.clipViewer() != nullptr ? window.clipViewer()->mediaPlayer() : nullptr;
    QVERIFY(player != nullptr);
    LUTSettingWidget* lut = lutSettingsOf(window);
    QVERIFY(lut != nullptr);

    window.resize(1280, 800);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window, guitest::kWaitMs));
    // Hidden at start: neither the panel nor the player works in its mode.
    QVERIFY(!dock->isVisible());
    QVERIFY(!player->gammaEditorVisible());
    QVERIFY(lut->m_comboWorkSpace->isEnabled());

    QTest::keyClick(&window, Qt::Key_G, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(dock->isVisible(), guitest::kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(editor->isShown(), guitest::kWaitMs);
    QVERIFY(player->gammaEditorVisible());
    QVERIFY(!lut->m_comboWorkSpace->isEnabled());
    QCOMPARE(editor->treeWidget()->currentItem(), editor->rootItem());

    QTest::keyClick(&window, Qt::Key_G, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(!dock->isVisible(), guitest::kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!editor->isShown(), guitest::kWaitMs);
    QVERIFY(!player->gammaEditorVisible());
    QVERIFY(lut->m_comboWorkSpace->isEnabled());
  }

  // Wex gammas reach the engine while the library is read, before any
  // signal is wired; classic gammas reach it while they are announced, with
  // the panel and the player wired.
  void startUpOrder() {
    const QStringList wexNames{QStringLiteral("Alpha1"), QStringLiteral("Bravo2")};
    const QStringList classicNames{QStringLiteral("Charlie3"), QStringLiteral("Delta4")};
    QVERIFY(writeLibrary(home().documents(), wexNames, classicNames));
    CEngine engine;
    QVERIFY(engine.localHost() != nullptr);
    OrderRecordingDevelopment recorder;
    CMainWindow window;
    GammaEditor* editor = window.gammaEditor();
    CParameterSetting* panel = window.parameterSetting();
    // Nothing is read before the window has an engine.
    QCOMPARE(editor->rootItem()->childCount(), 0);
    editor->setRawDevelopment(&recorder);
    recorder.panelProbe = [&] {
      return isConnected(editor, &GammaEditor::sigGammaAdd, panel, &CParameterSetting::slotGammaEditorGammaAdd);
    };
    recorder.playerProbe = [&] {
      MediaPlayer* player = window.clipViewer() != nullptr ? window.clipViewer()->mediaPlayer() : nullptr;
      return player != nullptr && playerConnected(editor, player);
    };
    LUTSettingWidget* lut = lutSettingsOf(window);
    QVERIFY(lut != nullptr);
    const QString selectedBefore = lut->m_comboLUT->currentText();

    window.setEngine(&engine);

    QCOMPARE(editor->rootItem()->childCount(), 4);
    QCOMPARE(recorder.calls.size(), std::size_t{4});
    QStringList wexSeen;
    QStringList classicSeen;
    for (std::size_t i = 0; i < recorder.calls.size(); ++i) {
      const OrderRecordingDevelopment::Call& call = recorder.calls[i];
      const QString name = QString::fromStdWString(call.name);
      if (call.kind == "1D") {
        // Every Wex registration comes before the first classic one.
        QVERIFY2(classicSeen.isEmpty(), qPrintable(name));
        QVERIFY2(!call.panelWired && !call.playerWired, qPrintable(name));
        QCOMPARE(call.type, 0);
        QCOMPARE(call.count, std::int64_t{GammaEditor::kWexTableLength});
        QCOMPARE(call.minimum, -0.0929032266f);
        QCOMPARE(call.maximum, 11.7985287f);
        wexSeen << name;
      } else {
        QVERIFY2(call.panelWired && call.playerWired, qPrintable(name));
        classicSeen << name;
      }
    }
    wexSeen.sort();
    classicSeen.sort();
    QCOMPARE(wexSeen, wexNames);
    QCOMPARE(classicSeen, classicNames);

    // Announced after the wiring: the panel lists each gamma once, and the
    // registrations while reading did not move its selection.
    QCOMPARE(lut->userGammaCount(), 4);
    for (const QString& name : wexNames + classicNames) QCOMPARE(listed(window, name), 1);
    QCOMPARE(lut->m_comboLUT->currentText(), selectedBefore);

    // A second engine hand-over reads and announces nothing again.
    window.setEngine(&engine);
    QCOMPARE(recorder.calls.size(), std::size_t{4});
    QCOMPARE(editor->rootItem()->childCount(), 4);
    QCOMPARE(lut->userGammaCount(), 4);
  }

  // Without a recording object the editor registers with the engine the
  // window was given.
  void startUpRegistersWithTheEngine() {
    QVERIFY(writeLibrary(home().documents(), {QStringLiteral("Echo5")}, {QStringLiteral("Foxtrot6")}));
    CEngine engine;
    QVERIFY(engine.localHost() != nullptr);
    QVERIFY(!engineLutNames(engine).contains(QStringLiteral("Echo5")));
    CMainWindow window;
    window.setEngine(&engine);
    const QStringList names = engineLutNames(engine);
    QVERIFY2(names.contains(QStringLiteral("Echo5")), qPrintable(names.join(',')));
    QVERIFY2(names.contains(QStringLiteral("Foxtrot6")), qPrintable(names.join(',')));
    QCOMPARE(listed(window, QStringLiteral("Echo5")), 1);
    QCOMPARE(listed(window, QStringLiteral("Foxtrot6")), 1);
  }

  // The program's own start-up: the editor reaches the engine through the
  // start-up singleton.
  void programStartUpReadsAndAnnouncesTheLibrary() {
    QVERIFY(writeLibrary(home().documents(), {QStringLiteral("Papa1")}, {QStringLiteral("Quebec2")}));
    struct ShutDown {
      ~ShutDown() {
        if (CMasterFlow::instance() != nullptr) quillmar::shutDown();
      }
    } guard;
    quillmar::startUp(QString());
    CMasterFlow* flow = CMasterFlow::instance();
    QVERIFY(flow != nullptr && flow->engine() != nullptr && flow->mainWindow() != nullptr);
    CMainWindow& window = *flow->mainWindow();
    QVERIFY(window.gammaEditor() != nullptr);
    QVERIFY(!window.gammaEditorDock()->isVisible());
    const QStringList names = engineLutNames(*flow->engine());
    QVERIFY2(names.contains(QStringLiteral("Papa1")) && names.contains(QStringLiteral("Quebec2")),
             qPrintable(names.join(',')));
    QCOMPARE(listed(window, QStringLiteral("Papa1")), 1);
    QCOMPARE(listed(window, QStringLiteral("Quebec2")), 1);
    MediaPlayer* player = window.clipViewer() != nullptr ? window.clipViewer()->mediaPlayer() : nullptr;
    QVERIFY(player != nullptr);
    QVERIFY(playerConnected(window.gammaEditor(), player));
  }

  // Each signal reaches its slot of the grading panel; where the panel shows
  // the effect (once, not twice), the effect is checked too.
  void eachConnectionCarriesItsSignal() {
    CEngine engine;
    CMainWindow window;
    window.setEngine(&engine);
    GammaEditor* editor = window.gammaEditor();
    CParameterSetting* panel = window.parameterSetting();
    LUTSettingWidget* lut = lutSettingsOf(window);
    QVERIFY(lut != nullptr);
    QComboBox* combo = lut->m_comboLUT;
    MediaPlayer* player = window.clipViewer()->mediaPlayer();
    QVERIFY(player != nullptr);

    struct Row {
      const char* name;
      std::function<bool()> wired;
      std::function<void()> emitIt;
      std::function<bool()> effect;
    };
    const std::vector<Row> rows{
        {"sigVisiblityChanged -> slotGammaEditorShow",
         [&] {
           return isConnected(editor, &GammaEditor::sigVisiblityChanged, panel,
                                &CParameterSetting::slotGammaEditorShow);
         },
         [&] { emit editor->sigVisiblityChanged(true); },
         [&] { return !lut->m_comboWorkSpace->isEnabled() && player->gammaEditorVisible(); }},
        {"sigGammaAdd -> slotGammaEditorGammaAdd",
         [&] {
           return isConnected(editor, &GammaEditor::sigGammaAdd, panel, &CParameterSetting::slotGammaEditorGammaAdd);
         },
         [&] { emit editor->sigGammaAdd(QStringLiteral("Golf7")); },
         [&] { return listed(window, QStringLiteral("Golf7")) == 1 && lut->userGammaCount() == 1; }},
        {"sigGammaDataChanged -> slotGammaEditorGammaDataChanged",
         [&] {
           return isConnected(editor, &GammaEditor::sigGammaDataChanged, panel,
                                &CParameterSetting::slotGammaEditorGammaDataChanged);
         },
         [&] { emit editor->sigGammaDataChanged(QStringLiteral("Hotel8")); },
         [&] { return listed(window, QStringLiteral("Hotel8")) == 1 && combo->currentText() == "Hotel8"; }},
        {"sigGammaRename -> slotGammaEidtorGammaRename",
         [&] {
           return isConnected(editor, &GammaEditor::sigGammaRename, panel,
                                &CParameterSetting::slotGammaEidtorGammaRename);
         },
         [&] { emit editor->sigGammaRename(QStringLiteral("Golf7"), QStringLiteral("India9")); },
         [&] { return listed(window, QStringLiteral("Golf7")) == 0 && listed(window, QStringLiteral("India9")) == 1; }},
        {"sigGammaDel -> slotGammaEidtorGammaDel",
         [&] {
           return isConnected(editor, &GammaEditor::sigGammaDel, panel, &CParameterSetting::slotGammaEidtorGammaDel);
         },
         [&] { emit editor->sigGammaDel(QStringLiteral("India9")); },
         [&] { return listed(window, QStringLiteral("India9")) == 0 && lut->userGammaCount() == 1; }},
        {"sigGammaEotfChanged -> slotGammaEditorEotf",
         [&] {
           return isConnected(editor, &GammaEditor::sigGammaEotfChanged, panel,
                                &CParameterSetting::slotGammaEditorEotf);
         },
         [&] { emit editor->sigGammaEotfChanged(3); }, [&] { return panel->gammaEditorEotf() == 3; }},
        {"sigDataChange -> slotDataChange",
         [&] { return isConnected(editor, &GammaEditor::sigDataChange, panel, &CParameterSetting::slotDataChange); },
         [&] { emit editor->sigDataChange(); }, nullptr},
    };
    for (const Row& row : rows) {
      QVERIFY2(row.wired(), row.name);
      row.emitIt();
      if (row.effect) QVERIFY2(row.effect(), row.name);
    }
    // The player is wired through the engine.
    QVERIFY(playerConnected(editor, player));
    emit editor->sigVisiblityChanged(false);
    QVERIFY(!player->gammaEditorVisible());
    QVERIFY(lut->m_comboWorkSpace->isEnabled());
  }

  // Closing writes the library back: a gamma added this session gets its
  // document, a stray file goes, the next start reads the gammas again.
  void closeSavesTheLibrary() {
    const QString dir = libraryDir(home().documents());
    QVERIFY(writeLibrary(home().documents(), {QStringLiteral("Juliet1")}, {QStringLiteral("Kilo2")}));
    QVERIFY(writeFile(dir + QStringLiteral("stray.txt"), "left over"));
    CEngine engine;
    {
      CMainWindow window;
      window.setEngine(&engine);
      auto added = std::make_shared<GammaData>(QStringLiteral("Lima3"));
      window.gammaEditor()->addGammaItem(window.gammaEditor()->rootItem(), added);
      window.show();
      QVERIFY(window.close());
    }
    QStringList files = QDir(dir).entryList(QDir::Files, QDir::Name);
    QCOMPARE(files, (QStringList{"Juliet1.curve", "Kilo2.curve", "Lima3.curve", "UI.xml", "group.xml"}));

    // The next start reads them back (an editor of its own: this process's
    // engine still holds the names, which the name rule counts as taken).
    GammaEditor next;
    next.loadGroupData();
    QCOMPARE(sortedTreeNames(next), (QStringList{"Juliet1", "Kilo2", "Lima3"}));
    QVERIFY(qobject_cast<WexGammaData*>(next.findGammaByName(QStringLiteral("Juliet1"))) != nullptr);
    QVERIFY(qobject_cast<GammaData*>(next.findGammaByName(QStringLiteral("Lima3"))) != nullptr);
  }

  // A document that cannot be written keeps the library as it was and the
  // failure is logged; the window still closes.
  void failedSaveIsLoggedAndLosesNothing() {
    const QString dir = libraryDir(home().documents());
    QVERIFY(writeLibrary(home().documents(), {}, {QStringLiteral("Mike1")}));
    QVERIFY(writeFile(dir + QStringLiteral("stray.txt"), "left over"));
    const QByteArray mike = readFile(dir + QStringLiteral("Mike1.curve"));
    // A folder in the way of the new gamma's document.
    QVERIFY(QDir().mkpath(dir + QStringLiteral("November2.curve")));
    testsupport::LogCapture log(2);
    CEngine engine;
    {
      CMainWindow window;
      window.setEngine(&engine);
      window.gammaEditor()->addGammaItem(window.gammaEditor()->rootItem(),
                                         std::make_shared<GammaData>(QStringLiteral("November2")));
      window.show();
      QVERIFY(window.close());
      QVERIFY(!window.isVisible());
    }
    QVERIFY2(log.Has("GammaEditor::saveGroupData failed"), log.Text().c_str());
    QCOMPARE(readFile(dir + QStringLiteral("Mike1.curve")), mike);
    QCOMPARE(readFile(dir + QStringLiteral("stray.txt")), QByteArray("left over"));
    QVERIFY(QFileInfo(dir + QStringLiteral("November2.curve")).isDir());
  }

  // A window that never had an engine never read the library, so closing
  // it leaves the folder alone.
  void closeWithoutEngineLeavesTheLibraryAlone() {
    const QString dir = libraryDir(home().documents());
    QVERIFY(writeLibrary(home().documents(), {}, {QStringLiteral("Oscar1")}));
    QVERIFY(writeFile(dir + QStringLiteral("stray.txt"), "left over"));
    const QByteArray oscar = readFile(dir + QStringLiteral("Oscar1.curve"));
    {
      CMainWindow window;
      window.show();
      QVERIFY(window.close());
    }
    QCOMPARE(QDir(dir).entryList(QDir::Files, QDir::Name), (QStringList{"Oscar1.curve", "stray.txt"}));
    QCOMPARE(readFile(dir + QStringLiteral("Oscar1.curve")), oscar);
  }
};

std::unique_ptr<QObject> makeMainWindowGammaTest() { return std::make_unique<MainWindowGammaTest>(); }

#include "MainWindowGammaTest.moc"
