// The look-file window: its start state, fields and companion names, and
// whole runs through our generator with the files read back by sha512sum,
// ffmpeg and the generator's own documented layout.
#include "LookFileTests.h"

#include "CommonUi/ccustommessagebox.h"
#include "CommonUi/ccustomtitlewidget.h"
#include "GuiShots.h"
#include "Tools/createorl.h"
#include "Tools/myedit.h"
#include "Tools/orlgenprogress.h"
#include "cmainwindow.h"

#include <grenmark/GrenmarkTesting.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstring>

using Answer = guitest::BoxHook::Answer;

namespace {

// OrlGen is one shared instance and the generator's fault setting is global, so both outlive a
// test. setUp and tearDown therefore put them back, while the folder, the box hook and the window
// are made anew for each test.
class CreateOrlTest : public guitest::TestCase {
  Q_OBJECT

 protected:
  // Makes no window: some tests need one that nothing has touched, and folderRule and
  // mainWindowAction use none of their own. Clearing the fault here keeps a leftover from an
  // earlier class out of the first test.
  void setUp() override {
    m_dir = std::make_unique<QTemporaryDir>();
    m_hook = std::make_unique<guitest::BoxHook>();
    grenmark::testing::clearFault();
  }
  void tearDown() override {
    // The order matters. A run still going is cancelled before its window goes, and events are
    // then handled while the box hook still stands, so a late message box would meet the hook and
    // not block the program. The folder goes last.
    if (OrlGen::instance()->getStatus() == OrlEnum::ORL_STATUS_RUNNING) OrlGen::instance()->cancel();
    m_dialog.reset();
    QCoreApplication::processEvents();
    grenmark::testing::clearFault();
    // Undoes the 200 ms that secondRunRefusedAfterTheBound sets. The bound belongs to the class
    // OrlGen and not to the window, so it would otherwise carry over into the next test.
    OrlGen::setWaitBound(std::chrono::milliseconds(0));
    m_hook.reset();
    m_dir.reset();
  }

  // A window whose cube dialog answers `cube` and whose folder dialog
  // answers the card folder; the cube is chosen.
  CreateORL* makeDialog(const QString& cubeName = QStringLiteral("dusk.cube"), const QByteArray& cubeText = lookfile::cubeText(17, 4913)) {
    // Set before the clicks below, because the file hook reads m_cube only when it is called.
    m_cube = m_dir->filePath(cubeName);
    lookfile::writeFile(m_cube, cubeText);
    m_dialog = std::make_unique<CreateORL>();
    m_dialog->setHooks({[this](const QString&, const QString&, const QString&) { return m_cube; },
                        [this](const QString&, const QString&) { return m_dir->filePath(QStringLiteral("card")); }});
    m_dialog->show();
    // Both paths enter through the buttons, as a user's would. The card folder is only named here
    // and not created, so a test can later take a missing PRIVATE folder as proof that nothing was
    // written.
    child<QPushButton>("m_btnSeletInput")->click();
    child<QPushButton>("m_btnSelectOutput")->click();
    return m_dialog.get();
  }

  template <typename T>
  T* child(const char* name) const {
    // Both the type and the object name must match, so the names are used exactly as the window
    // sets them. A miss ends the program, which lets callers use the result without a null check.
    T* w = m_dialog->findChild<T*>(QString::fromLatin1(name));
    if (w == nullptr) qFatal("no child %s", name);
    return w;
  }

  QString card() const { return m_dir->filePath(QStringLiteral("card")); }

  // Clicks Create ORL and waits for the end of the run.
  void runToEnd() {
    // A click that starts no run passes both waits at once, so callers must still check the panel,
    // the boxes or the files. The window's data and the generator's status are waited for
    // separately, as one may change before the other. A failed wait returns from this helper only,
    // and the calling test goes on.
    child<QPushButton>("m_btnCreateOrl")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!m_dialog->holdsRunData(), guitest::kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(OrlGen::instance()->getStatus() != OrlEnum::ORL_STATUS_RUNNING, guitest::kWaitMs);
  }

  // The ORL file's last 64 bytes against sha512sum of the bytes before them.
  void checkDigest(const QString& orl) {
    const QByteArray bytes = lookfile::readFile(orl);
    QVERIFY(bytes.size() > 64);
    // Kept beside the card folder and not in it, so the file listings of the camera folders stay
    // as the run left them.
    const QString rest = m_dir->filePath(QStringLiteral("rest.bin"));
    QVERIFY(lookfile::writeFile(rest, bytes.left(bytes.size() - 64)));
    QM_QT_REQUIRE_TOOL("sha512sum");
    const auto [code, out] = lookfile::run(QStringLiteral("sha512sum"), {rest});
    QCOMPARE(code, 0);
    // sha512sum prints the digest first, as 128 hex digits, and then the file name. The file holds
    // the same digest as 64 raw bytes, so those are turned to hex for the comparison.
    QCOMPARE(out.left(128), bytes.right(64).toHex());
  }

  // The companion cube: its header, N³ lines, and ffmpeg's lut3d loads it.
  void checkCompanion(const QString& path, int slot) {
    const QByteArray bytes = lookfile::readFile(path);
    QVERIFY2(bytes.startsWith("TITLE \""), qPrintable(path));
    std::vector<OrlCubeEntry> back;
    int n = 0;
    QCOMPARE(CreateORL::readCubeFile(path, back, n), 0);
    QCOMPARE(n, 17);
    // Three header lines and 17 * 17 * 17 = 4913 entries, each line ending in CR LF.
    QCOMPARE(bytes.count("\r\n"), 3 + 4913);
    // Entry (r=16, g=0, b=8) of the identity through the slot's matrix.
    const float* m = grenmark::testing::companionMatrix(slot);
    // In the array red varies slowest and blue fastest, so this is entry (16 * 17 + 0) * 17 + 8 =
    // 4632. Its input colour is 16/16 = 1, 0 and 8/16 = 0.5. Three different values make swapped
    // axes show up.
    const OrlCubeEntry& e = back[(16 * 17 + 0) * 17 + 8];
    // With green at 0 the middle column drops out: each row of the 3x3 matrix gives its first
    // value plus half its third. The tolerance leaves room for rounding in the decimal text.
    QVERIFY(qAbs(e.red - (m[0] + m[2] * 0.5f)) < 2e-6f);
    QVERIFY(qAbs(e.green - (m[3] + m[5] * 0.5f)) < 2e-6f);
    QVERIFY(qAbs(e.blue - (m[6] + m[8] * 0.5f)) < 2e-6f);
    QM_QT_REQUIRE_TOOL("ffmpeg");
    // Only the size of the result is compared: this shows that ffmpeg takes the file, while the
    // values were checked above.
    QCOMPARE(lookfile::ffmpegLut(path, QStringLiteral("0x000000")).size(), 3);
  }

 private slots:
  void startState();
  void createNeedsCubeAndName();
  void longBaseNameIsCut();
  void nameFieldRefusesOtherCharacters();
  void companionNames_data();
  void companionNames();
  void rangeButtonsExclusive();
  void folderRule_data();
  void folderRule();
  void tolbraRun();
  void tolbra2RunWritesBothFolders();
  void cubeErrors_data();
  void cubeErrors();
  void failedRunShowsError();
  void cancelReleasesEverything();
  void overwriteDeclinedChangesNothing();
  void unwritableFoldersAreListed();
  void secondRunRefusedAfterTheBound();
  void screenshots();
  void mainWindowAction();

 private:
  std::unique_ptr<QTemporaryDir> m_dir;
  std::unique_ptr<guitest::BoxHook> m_hook;
  // Null until a test makes a window, and child() looks inside it without a check, so the window
  // must come first.
  std::unique_ptr<CreateORL> m_dialog;
  // The full path of the cube that makeDialog wrote. It is not cleared between tests, so it means
  // something only after makeDialog.
  QString m_cube;
};

// Builds the window directly, because makeDialog's clicks would already fill the cube, the name
// and the folder.
void CreateOrlTest::startState() {
  m_dialog = std::make_unique<CreateORL>();
  QCOMPARE(m_dialog->objectName(), QStringLiteral("CreateORLClass"));
  QCOMPARE(m_dialog->size(), QSize(420, 480));
  QVERIFY(!child<QPushButton>("m_btnCreateOrl")->isEnabled());
  QVERIFY(child<QPushButton>("m_btnOutputRangeLegal")->isChecked());
  QVERIFY(!child<QPushButton>("m_btnOutputRangeFull")->isChecked());
  // Index 1 is Q-Gamut3.Cine, for which the companion offered is the cube for Q-Gamut3, hence the
  // check box text below.
  QCOMPARE(child<QComboBox>("m_cmbInputColorEncoding")->currentIndex(), 1);
  QCOMPARE(child<QCheckBox>("m_chkCreateCubeForS_Gamut3")->text(), QStringLiteral("Create cube for Q-Gamut3"));
  QVERIFY(!child<QCheckBox>("m_chkCreateCubeForS_Gamut3")->isChecked());
  QCOMPARE(child<QComboBox>("m_cmbOutputColorEncoding")->currentText(), QStringLiteral("Rec.709"));
  QCOMPARE(child<QComboBox>("m_comboModel")->currentText(), QStringLiteral("TOLBRA"));
  QCOMPARE(m_dialog->outputFolder(), home().documents());
  auto* description = child<MyEdit>("m_teLookDescription");
  QVERIFY(QFontInfo(description->font()).fixedPitch());
  QCOMPARE(description->font().pointSize(), 26);
  QCOMPARE(description->lineWrapColumnOrWidth(), 25);
  QVERIFY(!child<QLineEdit>("m_leOutputOrlFile")->testAttribute(Qt::WA_InputMethodEnabled));
}

void CreateOrlTest::createNeedsCubeAndName() {
  makeDialog();
  auto* create = child<QPushButton>("m_btnCreateOrl");
  auto* name = child<QLineEdit>("m_leOutputOrlFile");
  // Choosing the cube has already filled in the name, dusk from dusk.cube, so the button starts
  // enabled and each half can be taken away in turn.
  QCOMPARE(name->text(), QStringLiteral("dusk"));
  QVERIFY(create->isEnabled());
  name->clear();  // a cube and no name: a run would write a nameless file
  QVERIFY(!create->isEnabled());
  name->setText(QStringLiteral("x"));
  QVERIFY(create->isEnabled());
  child<QLineEdit>("m_leInputCubeFile")->clear();  // a name and no cube
  QVERIFY(!create->isEnabled());
}

void CreateOrlTest::longBaseNameIsCut() {
  const QString base(70, QLatin1Char('k'));
  makeDialog(base + QStringLiteral(".cube"));
  // Only the proposed output name is cut, from 70 characters to 59. The cube field still shows the
  // whole file name without its folder, and cubePath() keeps the full path, so the right file is
  // read.
  QCOMPARE(child<QLineEdit>("m_leOutputOrlFile")->text(), QString(59, QLatin1Char('k')));
  QCOMPARE(child<QLineEdit>("m_leInputCubeFile")->text(), base + QStringLiteral(".cube"));
  QCOMPARE(m_dialog->cubePath(), m_cube);
}

void CreateOrlTest::nameFieldRefusesOtherCharacters() {
  m_dialog = std::make_unique<CreateORL>();
  m_dialog->show();
  auto* name = child<QLineEdit>("m_leOutputOrlFile");
  // Typed key by key, so that each character passes the field's own input check. The space, the
  // slash, the backslash and the star are dropped one at a time, while brackets, underscore,
  // hyphen and dot stay.
  QTest::keyClicks(name, QStringLiteral("my look/(1)_v-2.b\\*"));
  QCOMPARE(name->text(), QStringLiteral("mylook(1)_v-2.b"));
  name->clear();
  // Of 70 keys the first 59 are taken, the same limit as for a name proposed from the cube.
  QTest::keyClicks(name, QString(70, QLatin1Char('n')));
  QCOMPARE(name->text().size(), 59);
}

// The expected names follow from a limit on the whole companion name: 28 characters for TOLBRA and
// 59 for TOLBRA 2. The prefix and .cube are kept whole and the look's name is cut to fit. For
// TOLBRA that leaves 28 - 5 - 5 = 18 letters after S3Cto and 28 - 4 - 5 = 19 after S3to; for
// TOLBRA 2 it leaves 49 and 50.
void CreateOrlTest::companionNames_data() {
  QTest::addColumn<int>("model");
  QTest::addColumn<int>("encoding");
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("companion");
  QTest::addColumn<bool>("offered");
  const QString thirty(30, QLatin1Char('L'));
  // 59 characters, the most the name field accepts, and long enough to be cut under both prefixes.
  const QString sixty = QString(59, QLatin1Char('M'));
  QTest::newRow("TOLBRA, Q-Gamut3 in") << 0 << 0 << thirty << "S3Cto" + QString(18, QLatin1Char('L')) + ".cube" << true;
  QTest::newRow("TOLBRA, Q-Gamut3.Cine in") << 0 << 1 << thirty << "S3to" + QString(19, QLatin1Char('L')) + ".cube" << true;
  QTest::newRow("TOLBRA, short name") << 0 << 1 << "dusk" << "S3todusk.cube" << true;
  QTest::newRow("TOLBRA 2, Q-Gamut3 in") << 1 << 0 << sixty << "S3Cto" + QString(49, QLatin1Char('M')) + ".cube" << true;
  QTest::newRow("TOLBRA 2, Q-Gamut3.Cine in") << 1 << 1 << sixty << "S3to" + QString(50, QLatin1Char('M')) + ".cube" << true;
  // The .b belongs to the look's name and must come through into the companion's name.
  QTest::newRow("a dotted name loses its last suffix only") << 0 << 0 << "a.b" << "S3Ctoa.b.cube" << true;
  // The two ACES encodings have no companion, so the name is empty and the check box is neither
  // enabled nor checked.
  QTest::newRow("ACEScc") << 0 << 2 << "dusk" << QString() << false;
  QTest::newRow("ACEScct") << 1 << 3 << "dusk" << QString() << false;
}

void CreateOrlTest::companionNames() {
  QFETCH(int, model);
  QFETCH(int, encoding);
  QFETCH(QString, name);
  QFETCH(QString, companion);
  QFETCH(bool, offered);
  m_dialog = std::make_unique<CreateORL>();
  auto* box = child<QCheckBox>("m_chkCreateCubeForS_Gamut3");
  // Checked before the encoding is set, so the ACES rows show that the window itself takes the
  // check away again.
  box->setChecked(true);
  child<QComboBox>("m_comboModel")->setCurrentIndex(model);
  child<QLineEdit>("m_leOutputOrlFile")->setText(name);
  child<QComboBox>("m_cmbInputColorEncoding")->setCurrentIndex(encoding);
  auto* label = child<QLabel>("m_lbOutputCubeName");
  // Read from the tool tip, which must hold the complete name whatever the label shows.
  QCOMPARE(label->toolTip(), companion);
  QVERIFY(companion.size() <= (model == 0 ? 28 : 59));
  QCOMPARE(box->isEnabled(), offered);
  QCOMPARE(box->isChecked(), offered);
  if (!offered) QVERIFY(label->text().isEmpty());
  // An emptied name keeps what the label showed.
  if (offered) {
    child<QLineEdit>("m_leOutputOrlFile")->clear();
    QCOMPARE(label->toolTip(), companion);
  }
}

void CreateOrlTest::rangeButtonsExclusive() {
  m_dialog = std::make_unique<CreateORL>();
  auto* full = child<QPushButton>("m_btnOutputRangeFull");
  auto* legal = child<QPushButton>("m_btnOutputRangeLegal");
  // A new window starts with Legal checked, so this first click must also release the other
  // button.
  full->click();
  QVERIFY(full->isChecked() && !legal->isChecked());
  full->click();  // a second click keeps it checked
  QVERIFY(full->isChecked() && !legal->isChecked());
  legal->click();
  QVERIFY(!full->isChecked() && legal->isChecked());
}

// The rule under test: the path is cut before the last PRIVATE/TAVRIN in it, and the camera path
// is added to what is left. Without that pair the chosen folder itself is the card's root. Model 0
// gives one folder and model 1 gives two, each ending in a slash.
void CreateOrlTest::folderRule_data() {
  QTest::addColumn<QString>("chosen");
  QTest::addColumn<int>("model");
  QTest::addColumn<QStringList>("folders");
  QTest::newRow("inside the card") << "E:/PRIVATE/TAVRIN/PRO" << 0
                                   << QStringList{"E:/PRIVATE/TAVRIN/PRO/CAMERA/LTV5140/"};
  QTest::newRow("card root") << "/media/card" << 0 << QStringList{"/media/card/PRIVATE/TAVRIN/PRO/CAMERA/LTV5140/"};
  // The root here is /m/PRIVATE/TAVRIN/x. Cutting at the first pair would give /m and write
  // outside the chosen folder.
  QTest::newRow("last occurrence") << "/m/PRIVATE/TAVRIN/x/PRIVATE/TAVRIN" << 1
                                   << QStringList{"/m/PRIVATE/TAVRIN/x/PRIVATE/TAVRIN/PRO/CAMERA/LTV5146/",
                                                  "/m/PRIVATE/TAVRIN/x/PRIVATE/TAVRIN/PRO/CAMERA/LTV5148/"};
  // Nothing is left before the pair, and the result must still begin with exactly one slash.
  QTest::newRow("at the file system root") << "/PRIVATE/TAVRIN/PRO/CAMERA" << 0
                                           << QStringList{"/PRIVATE/TAVRIN/PRO/CAMERA/LTV5140/"};
}

void CreateOrlTest::folderRule() {
  QFETCH(QString, chosen);
  QFETCH(int, model);
  QFETCH(QStringList, folders);
  // A static function that works on the path alone, so the made-up drives and folders need not
  // exist.
  QCOMPARE(CreateORL::cameraFolders(chosen, model), folders);
}

void CreateOrlTest::tolbraRun() {
  makeDialog();
  // A folder chosen inside the card's structure leads back to its root.
  const QString inside = card() + QStringLiteral("/PRIVATE/TAVRIN/PRO");
  // Replaces the folder that makeDialog chose. It does not exist yet, so the run must create the
  // whole path.
  m_dialog->setOutputFolder(inside);
  QTest::keyClicks(child<MyEdit>("m_teLookDescription"), QStringLiteral("warm dusk"));
  child<QCheckBox>("m_chkCreateCubeForS_Gamut3")->setChecked(true);
  runToEnd();
  const QString folder = card() + QStringLiteral("/PRIVATE/TAVRIN/PRO/CAMERA/LTV5140/");
  // TOLBRA writes for one camera, so no other camera folder may appear beside this one.
  QCOMPARE(QDir(card() + QStringLiteral("/PRIVATE/TAVRIN/PRO/CAMERA")).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
           QStringList{QStringLiteral("LTV5140")});
  QStringList files = QDir(folder).entryList(QDir::Files);
  // Sorted again because the order from QDir may ignore case. This sort compares character codes,
  // which puts the capital S before the small d.
  files.sort();
  QCOMPARE(files, (QStringList{QStringLiteral("S3todusk.cube"), QStringLiteral("dusk.orl")}));
  QCOMPARE(m_dialog->progressPanel()->label()->text(), QStringLiteral("Finished"));
  QCOMPARE(m_dialog->progressPanel()->button()->text(), QStringLiteral("OK"));
  QCOMPARE(m_dialog->progressPanel()->progressBar()->value(), 100);
  // The panel says where the files are.
  QVERIFY(m_dialog->progressPanel()->whereLabel()->isVisibleTo(m_dialog->progressPanel()));
  QCOMPARE(m_dialog->progressPanel()->whereLabel()->text(),
           QStringLiteral("Written to ") + QDir::cleanPath(folder));
  // One entry, the modal progress frame, also proves that no question or error box came up.
  QVERIFY(m_hook->runs().size() == 1 && m_hook->runs()[0].kind == QStringLiteral("modalDialog"));
  QCOMPARE(m_hook->runs()[0].title, QStringLiteral("Generate ORL"));

  // The values handed to the generator. Encoding and range are the window's defaults,
  // Q-Gamut3.Cine and Legal, which the test never touches.
  const OrlGenInput& in = m_dialog->input();
  QCOMPARE(in.inputEncoding, 1);
  QCOMPARE(in.outputRange, 1);
  QCOMPARE(QByteArray(in.cameraModel), QByteArray("LTV-5140"));
  QCOMPARE(QByteArray(in.orlFileName), QByteArray("dusk.orl"));
  QCOMPARE(QByteArray(in.application), QByteArray("Quillmar"));
  QCOMPARE(QByteArray(in.applicationVersion), QByteArray("4.0"));
  QCOMPARE(QByteArray(in.description), QByteArray("warm dusk"));
  QCOMPARE(QByteArray(in.cubeFileName), QByteArray("dusk.cube"));
  QCOMPARE(in.cubeSize, 17);
  QCOMPARE(QByteArray(in.cubeNameModel1), QByteArray("S3todusk.cube"));
  // Each model has its own field for the companion's name, and the one not in use must stay empty.
  // The TOLBRA 2 run checks the reverse.
  QCOMPARE(in.cubeNameModel2[0], '\0');

  const QByteArray orl = lookfile::readFile(folder + QStringLiteral("dusk.orl"));
  // The image (fixed part, grid, metadata of the documented layout) and 64 bytes.
  const quint32 meta = quint8(orl[20]) | quint8(orl[21]) << 8 | quint8(orl[22]) << 16 | quint32(quint8(orl[23])) << 24;
  QCOMPARE(qsizetype(orl.size()), qsizetype(grenmark::kFixedPart + grenmark::kGridBytes + meta + 64));
  // The length 8 is given so that the zero byte after the seven letters is compared too.
  QVERIFY(orl.startsWith(QByteArray("GRNMORL\0", 8)));
  QCOMPARE(int(orl[10]), 0);
  // Made from a bare pointer, so it reads up to the first zero byte and thereby checks that the
  // description ends there.
  QCOMPARE(QByteArray(orl.constData() + 238), QByteArray("warm dusk"));
  checkDigest(folder + QStringLiteral("dusk.orl"));
  // Q-Gamut3.Cine in: the companion is the cube for Q-Gamut3, slot 0.
  checkCompanion(folder + QStringLiteral("S3todusk.cube"), 0);

  // OK on a finished run closes the window.
  m_dialog->progressPanel()->button()->click();
  QVERIFY(!m_dialog->isVisible());
}

void CreateOrlTest::tolbra2RunWritesBothFolders() {
  makeDialog();
  // Model, encoding and range all differ from the defaults that tolbraRun covers.
  child<QComboBox>("m_comboModel")->setCurrentIndex(1);
  child<QComboBox>("m_cmbInputColorEncoding")->setCurrentIndex(0);
  child<QCheckBox>("m_chkCreateCubeForS_Gamut3")->setChecked(true);
  child<QPushButton>("m_btnOutputRangeFull")->click();
  runToEnd();
  QCOMPARE(m_dialog->progressPanel()->label()->text(), QStringLiteral("Finished"));
  const QString base = card() + QStringLiteral("/PRIVATE/TAVRIN/PRO/CAMERA/");
  const QByteArray orl = lookfile::readFile(base + QStringLiteral("LTV5146/dusk.orl"));
  const QByteArray cube = lookfile::readFile(base + QStringLiteral("LTV5146/S3Ctodusk.cube"));
  QVERIFY(!orl.isEmpty() && !cube.isEmpty());
  // Both cameras must get the same bytes. That is why the checks below may read the ORL file from
  // one folder and the companion from the other.
  QCOMPARE(lookfile::readFile(base + QStringLiteral("LTV5148/dusk.orl")), orl);
  QCOMPARE(lookfile::readFile(base + QStringLiteral("LTV5148/S3Ctodusk.cube")), cube);
  QVERIFY(!QFileInfo::exists(base + QStringLiteral("LTV5140")));
  // Four runs: fixed part, the grid's digest block, the grid, the metadata.
  QCOMPARE(int(orl[10]), 1);
  QCOMPARE(int(orl[13]), 0);
  // Here the grid starts 64 bytes later than in a TOLBRA file, because its own digest stands
  // between it and the fixed part. That digest covers the grid alone, while the one at the end of
  // the file covers all the bytes before it.
  const QByteArray grid = orl.mid(qsizetype(grenmark::kFixedPart + 64), qsizetype(grenmark::kGridBytes));
  QCOMPARE(orl.mid(qsizetype(grenmark::kFixedPart), 64), CreateORL::sha512(grid));
  // One input serves both folders, so the model name stands for the pair and not for a single
  // camera.
  QCOMPARE(QByteArray(m_dialog->input().cameraModel), QByteArray("LTV-514X"));
  QCOMPARE(QByteArray(m_dialog->input().cubeNameModel2), QByteArray("S3Ctodusk.cube"));
  QCOMPARE(m_dialog->input().cubeNameModel1[0], '\0');
  checkDigest(base + QStringLiteral("LTV5148/dusk.orl"));
  // Q-Gamut3 in: the companion is the cube for Q-Gamut3.Cine, slot 1.
  checkCompanion(base + QStringLiteral("LTV5146/S3Ctodusk.cube"), 1);
}

// Each row departs from a good cube in one way. The first has valid text under a wrong suffix, the
// second is complete for its size, 15 * 15 * 15 = 3375, but that size is not supported, and the
// third is one entry short of 4913.
void CreateOrlTest::cubeErrors_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<QString>("message");
  QTest::newRow("1") << "dusk.txt" << lookfile::cubeText(17, 4913) << "Cube File Open Error";
  QTest::newRow("2") << "dusk.cube" << lookfile::cubeText(15, 3375) << "Unsupported Cube Size";
  QTest::newRow("3") << "dusk.cube" << lookfile::cubeText(17, 4912) << "Cube Data Error";
  QTest::newRow("4") << "dusk.cube" << lookfile::cubeText(17, 4913, false) << "Invalid Cube Format";
}

void CreateOrlTest::cubeErrors() {
  QFETCH(QString, name);
  QFETCH(QByteArray, text);
  QFETCH(QString, message);
  makeDialog(name, text);
  child<QPushButton>("m_btnCreateOrl")->click();
  // The error box is the only entry, so the cube was refused before the progress frame opened.
  QCOMPARE(m_hook->runs().size(), std::size_t{1});
  QCOMPARE(m_hook->runs()[0].kind, QStringLiteral("critical"));
  QCOMPARE(m_hook->runs()[0].title, QStringLiteral("error"));
  QCOMPARE(m_hook->runs()[0].text, message);
  QVERIFY(!m_dialog->holdsRunData());
  QVERIFY(!QFileInfo::exists(card() + QStringLiteral("/PRIVATE")));
}

void CreateOrlTest::failedRunShowsError() {
  makeDialog();
  // With this fault the run starts and then ends in an error, so the failure comes from the
  // generator and not from the cube.
  grenmark::testing::setFault({true, 0, false});
  runToEnd();
  QCOMPARE(m_dialog->progressPanel()->label()->text(), QStringLiteral("Error"));
  QCOMPARE(m_dialog->progressPanel()->button()->text(), QStringLiteral("OK"));
  QVERIFY(!QFileInfo::exists(card() + QStringLiteral("/PRIVATE")));
  // OK after a failure hides the frame and keeps the window.
  m_dialog->progressPanel()->button()->click();
  // The other half of the rule in tolbraRun: after a success OK closes the window, but after a
  // failure the user keeps it, with the fields still there for another try.
  QVERIFY(!m_dialog->modalFrame()->frame()->isVisible());
  QVERIFY(m_dialog->isVisible());
}

void CreateOrlTest::cancelReleasesEverything() {
  makeDialog();
  // This fault holds the run until it is cancelled, so the checks below cannot lose a race against
  // a quick finish.
  grenmark::testing::setFault({false, 0, true});
  child<QPushButton>("m_btnCreateOrl")->click();
  QVERIFY(m_dialog->holdsRunData());
  QCOMPARE(m_dialog->progressPanel()->button()->text(), QStringLiteral("Cancel"));
  QVERIFY(m_dialog->modalFrame()->frame()->isVisible());
  m_dialog->progressPanel()->button()->click();
  // The frame goes at once, but the run's data may go only when the worker has stopped using it,
  // hence the waits that follow.
  QVERIFY(!m_dialog->modalFrame()->frame()->isVisible());
  QTRY_VERIFY_WITH_TIMEOUT(!m_dialog->holdsRunData(), guitest::kWaitMs);
  QTRY_COMPARE_WITH_TIMEOUT(OrlGen::instance()->getStatus(), int(OrlEnum::ORL_STATUS_CANCELED), guitest::kWaitMs);
  QVERIFY(m_dialog->isVisible());
  QVERIFY(!QFileInfo::exists(card() + QStringLiteral("/PRIVATE")));
}

void CreateOrlTest::overwriteDeclinedChangesNothing() {
  makeDialog();
  const QString folder = card() + QStringLiteral("/PRIVATE/TAVRIN/PRO/CAMERA/LTV5140/");
  QVERIFY(QDir().mkpath(folder));
  QVERIFY(lookfile::writeFile(folder + QStringLiteral("dusk.orl"), "old look"));
  // Queued before the click, because the question is asked and answered while click() is still
  // running.
  m_hook->push(Answer::Reject);
  child<QPushButton>("m_btnCreateOrl")->click();
  QCOMPARE(m_hook->runs().size(), std::size_t{1});
  QCOMPARE(m_hook->runs()[0].kind, QStringLiteral("question"));
  QCOMPARE(m_hook->runs()[0].title, QStringLiteral("overwrite file?"));
  QCOMPARE(m_hook->runs()[0].text, QStringLiteral("dusk.orl already exists. Do you want to overwrite it?"));
  QVERIFY(!m_dialog->holdsRunData());
  QVERIFY(OrlGen::instance()->getStatus() != OrlEnum::ORL_STATUS_RUNNING);
  QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("dusk.orl")});
  QCOMPARE(lookfile::readFile(folder + QStringLiteral("dusk.orl")), QByteArray("old look"));

  // The companion is asked about on its own; yes to both replaces both.
  child<QCheckBox>("m_chkCreateCubeForS_Gamut3")->setChecked(true);
  QVERIFY(lookfile::writeFile(folder + QStringLiteral("S3todusk.cube"), "old cube"));
  // One answer for each existing file, the ORL file first. A single no stops the whole run, even
  // after a yes to the other file.
  m_hook->push(Answer::Accept);
  m_hook->push(Answer::Reject);
  child<QPushButton>("m_btnCreateOrl")->click();
  // The hook's list keeps growing through the test: one question from the first click and two from
  // this one, so the companion's question has index 2.
  QCOMPARE(m_hook->runs().size(), std::size_t{3});
  QCOMPARE(m_hook->runs()[2].text, QStringLiteral("S3todusk.cube already exists. Do you want to overwrite it?"));
  QVERIFY(!m_dialog->holdsRunData());
  QCOMPARE(lookfile::readFile(folder + QStringLiteral("S3todusk.cube")), QByteArray("old cube"));
  m_hook->push(Answer::Accept);
  m_hook->push(Answer::Accept);
  runToEnd();
  QVERIFY(lookfile::readFile(folder + QStringLiteral("dusk.orl")).startsWith("GRNMORL"));
  QVERIFY(lookfile::readFile(folder + QStringLiteral("S3todusk.cube")).startsWith("TITLE"));
}

// The generator itself succeeds here and only the saving fails. The run must still end in Error.
void CreateOrlTest::unwritableFoldersAreListed() {
  makeDialog();
  child<QComboBox>("m_comboModel")->setCurrentIndex(1);
  child<QCheckBox>("m_chkCreateCubeForS_Gamut3")->setChecked(true);
  // Both camera folders are taken by plain files: no folder, no file there.
  const QString base = card() + QStringLiteral("/PRIVATE/TAVRIN/PRO/CAMERA/");
  QVERIFY(QDir().mkpath(base));
  QVERIFY(lookfile::writeFile(base + QStringLiteral("LTV5146"), "x"));
  QVERIFY(lookfile::writeFile(base + QStringLiteral("LTV5148"), "x"));
  runToEnd();
  // The progress frame comes first, then one box for the cubes and one for the ORL files. Each box
  // lists the failed paths for both cameras, one per line, so the user is not stopped once per
  // file.
  QCOMPARE(m_hook->runs().size(), std::size_t{3});
  QCOMPARE(m_hook->runs()[1].kind, QStringLiteral("critical"));
  QCOMPARE(m_hook->runs()[1].title, QStringLiteral("error"));
  // The encoding was left at Q-Gamut3.Cine, so the companion's name begins with S3to.
  QCOMPARE(m_hook->runs()[1].text, QStringLiteral("Save cube file error:") + base + QStringLiteral("LTV5146/S3todusk.cube\n") + base +
                                       QStringLiteral("LTV5148/S3todusk.cube"));
  QCOMPARE(m_hook->runs()[2].text,
           QStringLiteral("Save orl file error:") + base + QStringLiteral("LTV5146/dusk.orl\n") + base + QStringLiteral("LTV5148/dusk.orl"));
  QCOMPARE(m_dialog->progressPanel()->label()->text(), QStringLiteral("Error"));
  // The plain file that stood in the way must not be replaced or removed.
  QCOMPARE(lookfile::readFile(base + QStringLiteral("LTV5146")), QByteArray("x"));
}

void CreateOrlTest::secondRunRefusedAfterTheBound() {
  makeDialog();
  grenmark::testing::setFault({false, 0, true});
  child<QPushButton>("m_btnCreateOrl")->click();
  // Waits until the first run has really reported progress, so that the second start meets a run
  // under way.
  QTRY_COMPARE_WITH_TIMEOUT(m_dialog->progressPanel()->label()->text(), QStringLiteral("1%"), guitest::kWaitMs);
  // The second start waits for the earlier run up to this bound and then gives up. A short bound
  // keeps the test quick; tearDown sets it back.
  OrlGen::setWaitBound(std::chrono::milliseconds(200));
  // The frame is modal; the slot stands for a second start while the first
  // run stays at 2.
  m_dialog->slotBtnCreateOrlClicked();
  QCOMPARE(m_dialog->progressPanel()->label()->text(), QStringLiteral("Error"));
  QCOMPARE(m_dialog->progressPanel()->button()->text(), QStringLiteral("OK"));
  // The first run's data stays until that run ends.
  QVERIFY(m_dialog->holdsRunData());
  QCOMPARE(OrlGen::instance()->getStatus(), int(OrlEnum::ORL_STATUS_RUNNING));
  // Called directly, because the panel's button now reads OK and no longer offers Cancel for the
  // first run, which is still going.
  m_dialog->slotGenOrlCancel();
  QTRY_VERIFY_WITH_TIMEOUT(!m_dialog->holdsRunData(), guitest::kWaitMs);
  QVERIFY(!QFileInfo::exists(card() + QStringLiteral("/PRIVATE")));
}

void CreateOrlTest::screenshots() {
  makeDialog();
  child<QCheckBox>("m_chkCreateCubeForS_Gamut3")->setChecked(true);
  QTest::keyClicks(child<MyEdit>("m_teLookDescription"), QStringLiteral("warm dusk"));
  const QImage shot = guitest::grabShot(m_dialog.get(), QStringLiteral("CreateORL"));
  QCOMPARE(shot.size(), QSize(420, 480));
  // The progress panel on its dark ground.
  OrlGenProgress* panel = m_dialog->progressPanel();
  // Set on the panel directly, so the picture shows a fixed 42 and does not depend on how fast a
  // run goes.
  panel->showProgress(42);
  const QImage progress = guitest::grabShot(panel, QStringLiteral("OrlGenProgress"));
  // Two pixels in from opposite corners, clear of the label, the bar and the button, so both
  // should show the bare ground.
  for (QPoint at : {QPoint(2, 2), QPoint(progress.width() - 3, progress.height() - 3)}) {
    QVERIFY2(guitest::pixelNear(progress, at, QColor(38, 38, 38), 2), qPrintable(guitest::describePixel(progress, at)));
  }
  QCOMPARE(panel->label()->text(), QStringLiteral("42%"));
  QCOMPARE(panel->progressBar()->height(), 4);
  QCOMPARE(panel->button()->size(), QSize(65, 26));
}

void CreateOrlTest::mainWindowAction() {
  CMainWindow window;
  window.show();
  CreateORL* tool = window.createOrl();
  QVERIFY(tool != nullptr);
  // Without a parent, Qt does not close the tool along with the main window. The main window has
  // to do that itself, which the last check of this test covers.
  QVERIFY(tool->parent() == nullptr);
  QCOMPARE(tool->windowTitle(), QStringLiteral("ORL Generator"));
  QVERIFY(tool->windowFlags().testFlag(Qt::WindowCloseButtonHint));
  QVERIFY(!tool->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
  QVERIFY(!tool->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  QVERIFY(!tool->isVisible());
  QCOMPARE(window.createOrlAction()->text(), QStringLiteral("Create ORL"));
  window.createOrlAction()->trigger();
  QVERIFY(tool->isVisible());
  window.createOrlAction()->trigger();  // already shown: raised, still the one window
  QVERIFY(tool->isVisible());
  // Closed while the tool is still showing; a tool left open would stay on screen without its main
  // window.
  QVERIFY(window.close());
  QVERIFY(!tool->isVisible());
}

}  // namespace

// The class is local to this source, so the test program can reach it only through this maker. The
// moc file is included below because a class with Q_OBJECT in a source file needs its generated
// code in the same unit.
std::unique_ptr<QObject> makeCreateOrlTest() { return std::make_unique<CreateOrlTest>(); }

#include "CreateOrlTest.moc"
