// The gamma library on the assembled program: documents without a name
// take their file's name and stay readable through restarts (the library is
// rewritten at every close); a Save that cannot write and an import that
// adds no gamma tell the user.
#include "KeptTests.h"

#include "CommonUi/modalhook.h"
#include "GammaEditor/BaseGammaData.h"
#include "GammaEditor/GammaData.h"
#include "GammaEditor/GammaEditor.h"
#include "GammaEditor/WexGammaData.h"
#include "cmainwindow.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidgetItem>

#include <memory>

using guitest::QuillmarSession;

namespace {

// A classic gamma without a Name element and a power-curve Wex gamma
// without a Name attribute, as another program or an older one may write
// them; and a classic gamma whose name begins with a full stop.
constexpr char kNamelessClassic[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<GammaData>\n"
    "    <Comment Comment=\"evening\"/>\n"
    "    <DataMode DataMode=\"0\"/>\n"
    "    <Configuration eotf=\"1\" ootf=\"1\" drange26=\"0\" blackClip=\"0\"/>\n"
    "    <GammaParam gain=\"1.5\" black=\"0\" contrast=\"0\" dark=\"0\" shadow=\"0\" gray=\"0\" hilight=\"0\""
    " highlightClip=\"1\" peak=\"1000\" softclip=\"0\"/>\n"
    "</GammaData>\n";
constexpr char kNamelessWex[] = "<WexGammaData Type=\"2\" Black=\"3\" Gray=\"40\" Gain=\"1\"/>\n";
constexpr char kDotName[] =
    "<GammaData><Name Name=\".dawn\"/><Comment Comment=\"dot\"/><DataMode DataMode=\"0\"/></GammaData>\n";

QuillmarSession::Options gammaSession() {
  QuillmarSession::Options options;
  options.openClip = false;
  return options;
}

QString libraryFolder(const QuillmarSession& app) {
  return app.documents() + QStringLiteral("/Tavrin/Quillmar/GammaEditor");
}

bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QStringList sortedTreeNames(const GammaEditor* editor) {
  QStringList names;
  for (int i = 0; i < editor->rootItem()->childCount(); ++i) names << editor->rootItem()->child(i)->text(0);
  names.sort();
  return names;
}

// The warnings the editor shows, and the file dialog's answers in turn.
class EditorDialogs {
 public:
  EditorDialogs() {
    commonui::setModalRunHook([this](const commonui::ModalRun& run) { shown.append(run.kind + ": " + run.text); });
    GammaEditor::setFileDialogHook([this](const GammaEditor::FileDialogRequest&) {
      return answers.isEmpty() ? QString() : answers.takeFirst();
    });
  }
  ~EditorDialogs() {
    commonui::setModalRunHook({});
    GammaEditor::setFileDialogHook({});
  }
  EditorDialogs(const EditorDialogs&) = delete;
  EditorDialogs& operator=(const EditorDialogs&) = delete;

  QStringList shown;
  QStringList answers;
};

}  // namespace

class GammaFilesTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void namelessGammasOutliveTwoRestarts() {
    QTemporaryDir keeper;
    auto app = std::make_unique<QuillmarSession>(gammaSession());
    QVERIFY(QDir().mkpath(libraryFolder(*app)));
    QVERIFY(writeFile(libraryFolder(*app) + QStringLiteral("/dusk.curve"), kNamelessClassic));
    QVERIFY(writeFile(libraryFolder(*app) + QStringLiteral("/mist.curve"), kNamelessWex));
    QVERIFY(writeFile(libraryFolder(*app) + QStringLiteral("/sunrise.curve"), kDotName));
    // The first start, then two restarts.
    for (int start = 0; start < 3; ++start) {
      const QByteArray round = QByteArray("start ") + QByteArray::number(start);
      if (start > 0) {
        app = std::make_unique<QuillmarSession>(gammaSession());
        QVERIFY2(kepttest::restoreDocuments(keeper, *app), round.constData());
      }
      QVERIFY2(app->start(), qPrintable(app->failure()));
      GammaEditor* editor = app->window()->gammaEditor();
      QVERIFY(editor != nullptr);
      QVERIFY2(sortedTreeNames(editor) == (QStringList{".dawn", "dusk", "mist"}),
               qPrintable(round + ": " + sortedTreeNames(editor).join(QLatin1Char(' '))));
      auto* dusk = qobject_cast<GammaData*>(editor->findGammaByName(QStringLiteral("dusk")));
      QVERIFY2(dusk != nullptr, round.constData());
      QCOMPARE(dusk->comment(), QStringLiteral("evening"));
      QCOMPARE(dusk->params().gain, 1.5f);
      auto* mist = qobject_cast<WexGammaData*>(editor->findGammaByName(QStringLiteral("mist")));
      QVERIFY2(mist != nullptr, round.constData());
      QCOMPARE(mist->curveType(), WexCurvePower);
      QVERIFY(editor->findGammaByName(QStringLiteral(".dawn")) != nullptr);

      kepttest::closeAndShutDown(*app);
      // Every gamma in a file that is read at the next start (no hidden
      // file), each document naming its gamma.
      const QStringList files = QDir(libraryFolder(*app)).entryList({QStringLiteral("*.curve")}, QDir::Files, QDir::Name);
      QCOMPARE(files, (QStringList{"_.dawn.curve", "dusk.curve", "mist.curve"}));
      QVERIFY(!QFile::exists(libraryFolder(*app) + QStringLiteral("/.curve")));
      QFile saved(libraryFolder(*app) + QStringLiteral("/dusk.curve"));
      QVERIFY(saved.open(QIODevice::ReadOnly));
      QVERIFY(saved.readAll().contains("Name=\"dusk\""));
      QVERIFY(kepttest::keepDocuments(*app, keeper));
    }
  }

  void failedSaveAndEmptyImportAreShown() {
    QuillmarSession app(gammaSession());
    QVERIFY2(app.start(), qPrintable(app.failure()));
    GammaEditor* editor = app.window()->gammaEditor();
    EditorDialogs dialogs;
    editor->newGamma();
    auto* save = editor->findChild<QAbstractButton*>(QStringLiteral("m_btnSaveGamma"));
    auto* import = editor->findChild<QAbstractButton*>(QStringLiteral("m_btnImportGamma"));
    QVERIFY(save != nullptr && import != nullptr);
    QVERIFY(save->isEnabled());
    const QString here = app.home().path();
    const QString loadError = QStringLiteral("warning: Load error.Please make sure your selected file is valid.");

    // A folder that does not exist cannot take the file: the user is told.
    const QString nowhere = here + QStringLiteral("/no such folder/NewGamma.curve");
    dialogs.answers = {nowhere};
    save->click();
    QCOMPARE(dialogs.shown.size(), 1);
    QVERIFY2(dialogs.shown[0].startsWith(QStringLiteral("warning: Save error.")), qPrintable(dialogs.shown[0]));
    QVERIFY(dialogs.shown[0].contains(nowhere));
    QVERIFY(!QFile::exists(nowhere));
    // A save that writes shows nothing.
    dialogs.shown.clear();
    const QString saved = here + QStringLiteral("/NewGamma.curve");
    dialogs.answers = {saved};
    save->click();
    QCOMPARE(dialogs.shown, QStringList());
    QVERIFY(QFile::exists(saved));

    // Imports that add no gamma: an empty camera gamma file, a Wex document
    // of a curve kind that does not exist; then one that adds a gamma.
    QVERIFY(writeFile(here + QStringLiteral("/empty.ce2"), QByteArray()));
    QVERIFY(writeFile(here + QStringLiteral("/seven.curve"), "<WexGammaData Name=\"Seven\" Type=\"7\"/>"));
    struct Import {
      QString file;
      bool added;
    };
    for (const Import& step : {Import{QStringLiteral("empty.ce2"), false}, Import{QStringLiteral("seven.curve"), false},
                               Import{QStringLiteral("NewGamma.curve"), true}}) {
      dialogs.shown.clear();
      const int before = editor->rootItem()->childCount();
      dialogs.answers = {here + QLatin1Char('/') + step.file};
      import->click();
      QCOMPARE(editor->rootItem()->childCount(), before + (step.added ? 1 : 0));
      QCOMPARE(dialogs.shown, step.added ? QStringList() : QStringList{loadError});
    }
  }
};

std::unique_ptr<QObject> makeGammaFilesTest() { return std::make_unique<GammaFilesTest>(); }

#include "GammaFilesTest.moc"
