// The gamma editor's library folder: the four documents written and read
// back, checked by xmllint against schemas written from their tables; the
// folder's load (name clashes, groups, view settings) and save (strays
// removed, nothing lost when a document cannot be written); the name rule;
// Wex gammas registered with the engine as they load.
#include "FileSchemas.h"
#include "FileSizeLimit.h"
#include "FileTests.h"
#include "GammaEditor/GammaData.h"
#include "GammaEditor/GammaEditor.h"
#include "GammaEditor/GammaTree.h"
#include "GammaEditor/GroupData.h"
#include "GammaEditor/WexCurve.h"
#include "GammaEditor/WexGammaData.h"
#include "GuiTest.h"

#include <QSignalSpy>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QPushButton>
#include <QXmlStreamReader>

#include <cmath>
#include <memory>

namespace {

// Replaces any earlier content and counts a short write as a failure. It makes no folders, so
// callers run mkpath() first. The file closes on return, so a reader that follows sees the whole
// text.
bool writeText(const QString& path, const QByteArray& text) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

// A missing file and an empty one both give an empty array; a test that compares two reads must
// first make sure the old one had content.
QByteArray readText(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Lists direct children of the root only: the Knots inside GammaKnots do not appear. A document
// that does not parse gives an empty list, so the comparison in the test fails.
QStringList childElements(const QString& path) {
  QDomDocument doc;
  QStringList names;
  if (!doc.setContent(readText(path))) return names;
  // The element variants of the calls skip the text nodes that indentation leaves between tags.
  for (QDomElement e = doc.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
    names << e.tagName();
  }
  return names;
}

// Uses the stream reader because it reports attributes as they stand in the text, while
// QDomDocument does not keep their order. It stops at the first start element, which is the root.
QStringList rootAttributeOrder(const QString& path) {
  QXmlStreamReader xml(readText(path));
  while (!xml.atEnd()) {
    if (xml.readNext() == QXmlStreamReader::StartElement) {
      QStringList names;
      // toString() copies the name, since the view belongs to the attribute and the list outlives
      // the reader.
      for (const QXmlStreamAttribute& a : xml.attributes()) names << a.name().toString();
      return names;
    }
  }
  return {};
}

// The trailing slash matters: callers append file names directly to the result.
QString documentsFolderOf(const guitest::TemporaryHome& home) {
  return home.documents() + QStringLiteral("/Tavrin/Quillmar/GammaEditor/");
}

}  // namespace

// Tests run against two places. Single documents go to m_dir and are read with loadCurveFile();
// whole-library tests use the editor's folder under home(), through loadGroupData() and
// saveGroupData(). Most tests write with one object and read with a fresh editor, so nothing can
// pass by staying in memory. Where xmllint is used, the schema judges the written text
// independently of the editor's own reader.
class FilesTest : public guitest::TestCase {
  Q_OBJECT

 protected:
  // A new recorder has empty lists, which the exact counts of registered tables and gammas depend
  // on.
  void setUp() override {
    QVERIFY(m_dir.isValid());
    m_raw = std::make_unique<filetest::RecordingDevelopment>();
  }

  // xmllint --schema with the schema written beside the document.
  void lint(const QString& document, const QString& schema) {
    // The schema goes into m_dir, not the library folder, so it cannot show up in the folder
    // listings the tests compare. Each call overwrites the last one.
    const QString xsd = m_dir.filePath(QStringLiteral("check.xsd"));
    QVERIFY(writeText(xsd, schema.toUtf8()));
    QProcess p;
    p.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--schema"), xsd, document});
    // Also false when xmllint could not be started, so the exit code below is read only from a
    // process that ran. A failed QVERIFY leaves just this helper; the test is marked failed but
    // its remaining lines still run.
    QVERIFY(p.waitForFinished());
    // xmllint exits with 0 only when the document is valid; otherwise its own error text becomes
    // the failure message.
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
  }

  // The editor gets a plain pointer to the recorder, so it must not outlive m_raw; the tests keep
  // their editors as locals. The recorder is set before any load because loading a Wex gamma
  // registers its table there.
  std::unique_ptr<GammaEditor> makeEditor() {
    auto editor = std::make_unique<GammaEditor>();
    editor->setRawDevelopment(m_raw.get());
    return editor;
  }

  // Removed with its contents when the test object goes.
  QTemporaryDir m_dir;
  std::unique_ptr<filetest::RecordingDevelopment> m_raw;

 private slots:
  // Writes a classic gamma, checks its text and structure, then loads it into a new editor. The
  // numbers all differ, so two attributes swapped between writer and reader would show in the
  // fields compared.
  void classicDocumentRoundTrip() {
    QM_QT_REQUIRE_TOOL("xmllint");
    // Quotes and angle brackets in the comment check that the writer escapes them inside an
    // attribute value.
    GammaData gamma(QStringLiteral("Classic1"), QStringLiteral("a \"quoted\" <note>"));
    CUserGamma::UserGammaData& p = gamma.params();
    p.gain = 1.5f;
    p.black = -0.25f;
    p.contrast = 2.0f;
    p.dark = 0.5f;
    p.shadow = -1.0f;
    p.gray = 0.75f;
    p.hilight = 3.0f;
    p.highlightClip = true;
    p.peak = 400;
    p.softclip = -2.0f;
    // Held with the parameters, but the schema expects it under Configuration; the check after
    // loading shows that it finds its way back.
    p.blackClip = true;
    gamma.conf().eotf = 1;
    gamma.conf().ootf = 2;
    gamma.conf().drange26 = true;
    gamma.setBlackClipOff(true);
    gamma.setCameraBlack0(false);
    const QString path = m_dir.filePath(QStringLiteral("Classic1.curve"));
    QVERIFY(GammaEditor::writeGammaCurve(&gamma, path));
    // Classic documents carry no XML declaration, while Wex documents must start with one.
    QVERIFY(!readText(path).startsWith("<?xml"));
    lint(path, filetest::gammaSchema());
    // The list ends in GammaParam because this gamma is held as parameters; a knot gamma ends in
    // GammaKnots instead.
    QCOMPARE(childElements(path), (QStringList{"Name", "Comment", "DataMode", "Configuration", "CameraProcess",
                                               "GammaParam"}));

    auto editor = makeEditor();
    QVERIFY(editor->loadCurveFile(path));
    auto* back = qobject_cast<GammaData*>(editor->findGammaByName(QStringLiteral("Classic1")));
    QVERIFY(back != nullptr);
    QCOMPARE(back->comment(), gamma.comment());
    QCOMPARE(back->params().gain, 1.5f);
    QCOMPARE(back->params().black, -0.25f);
    QCOMPARE(back->params().hilight, 3.0f);
    QCOMPARE(back->params().peak, 400);
    QCOMPARE(back->params().softclip, -2.0f);
    QVERIFY(back->params().highlightClip);
    QVERIFY(back->params().blackClip);
    QCOMPARE(back->conf().eotf, 1);
    QCOMPARE(back->conf().ootf, 2);
    QVERIFY(!back->conf().drange26);  // the extended range is never set
    // Never set by this test: loading itself leaves the mode at 2.
    QCOMPARE(back->conf().mode, 2);
    QVERIFY(back->blackClipOff());
    QVERIFY(!back->cameraBlack0());
    QVERIFY(!back->gammaFix());
    // A loaded classic gamma is marked as kind 1 in the tree and starts unchecked.
    const QTreeWidgetItem* item = editor->rootItem()->child(0);
    QCOMPARE(item->data(0, gammaeditor::kKindRole).toInt(), 1);
    QCOMPARE(item->checkState(0), Qt::Unchecked);
  }

  // Covers the other branch of the schema's choice. A Wex gamma converted by toGammaData() has
  // DataMode 1, so the writer must put out knots in place of parameters.
  void knotDocumentRoundTrip() {
    QM_QT_REQUIRE_TOOL("xmllint");
    std::shared_ptr<WexGammaData> wex = WexGammaData::newWexGamma(QStringLiteral("Knotty"));
    wex->rebuildPoints();
    std::shared_ptr<GammaData> classic = wex->toGammaData();
    QVERIFY(classic != nullptr);
    QCOMPARE(classic->params().DataMode, 1);
    const QString path = m_dir.filePath(QStringLiteral("Knotty.curve"));
    QVERIFY(GammaEditor::writeGammaCurve(classic.get(), path));
    lint(path, filetest::gammaSchema());
    const QStringList elements = childElements(path);
    QCOMPARE(elements.last(), QStringLiteral("GammaKnots"));
    QVERIFY(!elements.contains(QStringLiteral("GammaParam")));

    QDomDocument doc;
    QVERIFY(doc.setContent(readText(path)));
    // The count comes from the written text, so the loaded gamma is measured against the document
    // and not against the object that made it.
    const int written = doc.elementsByTagName(QStringLiteral("Knots")).size();
    QVERIFY(written >= 2);
    auto editor = makeEditor();
    QVERIFY(editor->loadCurveFile(path));
    auto* back = qobject_cast<GammaData*>(editor->findGammaByName(QStringLiteral("Knotty")));
    QVERIFY(back != nullptr);
    QCOMPARE(back->params().DataMode, 1);
    QCOMPARE(static_cast<int>(back->params().knots.size()), written);
    // The curve was fed with the knots as written (view mode 2).
    const QDomNodeList nodes = doc.elementsByTagName(QStringLiteral("Knots"));
    const CUserGamma::Knots& fed = back->userGamma().getKnots();
    // At least as many, not equal: the curve may hold more knots than the document lists.
    QVERIFY(static_cast<int>(fed.size()) >= written);
    const QDomElement last = nodes.at(written - 1).toElement();
    // The last knot stands for the rest: together with the equal count it shows that the list was
    // read to its end and in order.
    QCOMPARE(back->params().knots.back().first, last.attribute(QStringLiteral("in")).toDouble());
    QCOMPARE(back->params().knots.back().second, last.attribute(QStringLiteral("out")).toDouble());
  }

  // Follows one parametric Wex gamma from its document through the editor to the engine, then adds
  // a classic gamma to show that the two kinds reach the engine by different calls.
  void wexDocumentRoundTripAndRegistration() {
    QM_QT_REQUIRE_TOOL("xmllint");
    std::shared_ptr<WexGammaData> wex = WexGammaData::newWexGamma(QStringLiteral("Mx"));
    wex->setComment(QStringLiteral("marvix"));
    wex->setKneeOff(true);
    const QString path = m_dir.filePath(QStringLiteral("Mx.curve"));
    QVERIFY(GammaEditor::writeWexCurve(wex.get(), path));
    QVERIFY(readText(path).startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    lint(path, filetest::wexSchema());
    // Order is compared here because the schema ignores it.
    QCOMPARE(rootAttributeOrder(path),
             (QStringList{"Name", "Type", "Comment", "DRange", "WhiteLimit", "Black", "Gray", "Coeff", "Gain",
                          "InitialGain", "Smoothing", "BlackClipOff", "GammaFix", "KneeOff", "CameraBlack0"}));
    QDomDocument doc;
    QVERIFY(doc.setContent(readText(path)));
    // Type is stored as a number: 0 is the value that reads back as WexCurveMarvix below.
    QCOMPARE(doc.documentElement().attribute(QStringLiteral("Type")), QStringLiteral("0"));
    QCOMPARE(doc.documentElement().attribute(QStringLiteral("InitialGain")), QStringLiteral("5"));

    auto editor = makeEditor();
    QVERIFY(editor->loadCurveFile(path));
    WexGammaData* back = editor->wexDataOf(editor->rootItem()->child(0));
    QVERIFY(back != nullptr);
    QCOMPARE(back->name(), QStringLiteral("Mx"));
    QCOMPARE(back->comment(), QStringLiteral("marvix"));
    QCOMPARE(back->curveType(), WexCurveMarvix);
    QVERIFY(back->kneeOff());
    // The local variable wex does not hide the namespace: a name before :: is looked up among
    // namespaces and types only. The cast gives null for another kind of curve, hence the check
    // before use.
    const auto* a = dynamic_cast<const wex::ParametericCurve<double>*>(wex->curve().get());
    const auto* b = dynamic_cast<const wex::ParametericCurve<double>*>(back->curve().get());
    QVERIFY(a != nullptr && b != nullptr);
    QCOMPARE(b->dRange, a->dRange);
    // White limit and coefficient are compared with a tolerance, as they have been through decimal
    // text.
    QVERIFY(std::fabs(b->whiteLimit - a->whiteLimit) < 1e-6);
    QVERIFY(std::fabs(b->coefficient() - a->coefficient()) < 1e-5);
    // Loading registered the table with the engine.
    QCOMPARE(m_raw->luts.size(), std::size_t{1});
    QCOMPARE(m_raw->luts[0].name, std::wstring(L"Mx"));
    QCOMPARE(m_raw->luts[0].type, 0);
    // One value for each 16-bit code: 2 to the power 16 is 65536.
    QCOMPARE(m_raw->luts[0].count, std::int64_t{65536});
    QCOMPARE(m_raw->luts[0].minimum, -0.0929032266f);
    QCOMPARE(m_raw->luts[0].maximum, 11.7985287f);
    // Loading a Wex gamma must not go through AddUserGamma as well.
    QVERIFY(m_raw->userGammas.empty());

    // Classic gammas reach AddUserGamma, both kinds are announced.
    auto classic = std::make_shared<GammaData>(QStringLiteral("Cl"));
    editor->addGammaItem(editor->rootItem(), classic);
    // The spy starts after the classic gamma was added, so it counts the announcements alone: one
    // for Mx and one for Cl. Only Cl appears in userGammas.
    QSignalSpy added(editor.get(), &GammaEditor::sigGammaAdd);
    editor->announceUserGammas();
    QCOMPARE(m_raw->userGammas, (std::vector<std::wstring>{L"Cl"}));
    QCOMPARE(added.size(), 2);
  }

  // Covers the Wex curve kept as points, the values filled in for missing attributes, and which
  // files loadCurveFile() accepts. One editor serves all three parts, so the later ones look
  // gammas up by name or compare the child count.
  void wexPointsAndDefaults() {
    QM_QT_REQUIRE_TOOL("xmllint");
    const WexGammaData::PointList points{{0.0, 0.0}, {20.0, 40.0}, {800.0, 109.0}};
    std::shared_ptr<WexGammaData> custom = WexGammaData::wexGammaFromPoints(QStringLiteral("Pts"), points);
    const QString path = m_dir.filePath(QStringLiteral("Pts.curve"));
    QVERIFY(GammaEditor::writeWexCurve(custom.get(), path));
    lint(path, filetest::wexSchema());
    // A curve of points has no parameters to store, so the optional attributes must be absent, not
    // written as zeros.
    QCOMPARE(rootAttributeOrder(path), (QStringList{"Name", "Type", "Comment"}));
    auto editor = makeEditor();
    QVERIFY(editor->loadCurveFile(path));
    WexGammaData* back = editor->wexDataOf(editor->rootItem()->child(0));
    QVERIFY(back != nullptr);
    QCOMPARE(back->curveType(), WexCurveOther);
    QCOMPARE(back->curvePoints(), points);

    // Missing DRange, WhiteLimit and InitialGain read as 800, 109 and 5.
    const QString defaults = m_dir.filePath(QStringLiteral("Def.curve"));
    QVERIFY(writeText(defaults, filetest::kDefaultsFixture));
    QVERIFY(editor->loadCurveFile(defaults));
    WexGammaData* def = qobject_cast<WexGammaData*>(editor->findGammaByName(QStringLiteral("Def")));
    QVERIFY(def != nullptr);
    const auto* curve = dynamic_cast<const wex::ParametericCurve<double>*>(def->curve().get());
    QVERIFY(curve != nullptr);
    // The curve holds these values divided by 100: 800 becomes 8.0 and 109 becomes 1.09.
    // InitialGain is kept as it is, 5.
    QCOMPARE(curve->dRange, 8.0);
    QVERIFY(std::fabs(curve->whiteLimit - 1.09) < 1e-9);
    QCOMPARE(def->initialGain(), 5.0);

    // Type 7 counts as read and adds nothing; other roots and broken or
    // declared documents are refused.
    const int before = editor->rootItem()->childCount();
    struct Row {
      const char* file;
      QByteArray text;
      bool result;
    };
    // The result tells whether the file was understood, not whether a gamma was added: seven.curve
    // answers true and still adds nothing.
    const Row rows[] = {
        {"seven.curve", filetest::kSevenFixture, true},
        {"other.curve", "<Other/>", false},
        {"broken.curve", "<GammaData><Name", false},
        {"dtd.curve", filetest::kDtdFixture, false},
    };
    for (const Row& row : rows) {
      const QString file = m_dir.filePath(QLatin1String(row.file));
      QVERIFY(writeText(file, row.text));
      QCOMPARE(editor->loadCurveFile(file), row.result);
    }
    QVERIFY(!editor->loadCurveFile(m_dir.filePath(QStringLiteral("missing.curve"))));
    QCOMPARE(editor->rootItem()->childCount(), before);
  }

  // Each writer is tried with no gamma, with an empty path and with a path whose folder does not
  // exist. All must answer false, so the writers do not create missing folders.
  void writersRefuseWhatTheyCannotWrite() {
    std::shared_ptr<WexGammaData> wex = WexGammaData::newWexGamma(QStringLiteral("W"));
    GammaData classic(QStringLiteral("C"));
    const QString nowhere = m_dir.filePath(QStringLiteral("missing/folder/x.curve"));
    QVERIFY(!GammaEditor::writeWexCurve(nullptr, m_dir.filePath(QStringLiteral("a.curve"))));
    QVERIFY(!GammaEditor::writeWexCurve(wex.get(), QString()));
    QVERIFY(!GammaEditor::writeWexCurve(wex.get(), nowhere));
    QVERIFY(!GammaEditor::writeGammaCurve(nullptr, m_dir.filePath(QStringLiteral("b.curve"))));
    QVERIFY(!GammaEditor::writeGammaCurve(&classic, QString()));
    QVERIFY(!GammaEditor::writeGammaCurve(&classic, nowhere));
    // A refused null gamma must not leave an empty file behind, which a later load would find.
    QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("a.curve"))));
    QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("b.curve"))));
  }

  // Each row gives the names already in the tree, the wanted name and the name expected back.
  // Numbering starts at (2) and goes on to the first free number.
  void nameRule_data() {
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("free") << QStringList{} << "MyGamma" << "MyGamma";
    QTest::newRow("taken") << QStringList{"MyGamma"} << "MyGamma" << "MyGamma(2)";
    QTest::newRow("twice") << QStringList{"MyGamma", "MyGamma(2)"} << "MyGamma" << "MyGamma(3)";
    // Fourteen letters are cut to twelve, the longest name given out here.
    QTest::newRow("long") << QStringList{} << "ABCDEFGHIJKLMN" << "ABCDEFGHIJKL";
    // The first twelve letters are taken, so the stem shrinks to eight to make room for a number:
    // ABCDEFGH(2).
    QTest::newRow("long taken") << QStringList{"ABCDEFGHIJKL"} << "ABCDEFGHIJKLMN" << "ABCDEFGH(2)";
    QTest::newRow("numbered free") << QStringList{} << "Gamma(2)" << "Gamma(2)";
    // The number already in the name is raised; a second one is not appended, so the result is not
    // Gamma(2)(2).
    QTest::newRow("numbered taken") << QStringList{"Gamma(2)"} << "Gamma(2)" << "Gamma(3)";
    // At fourteen characters the text is too long. Its number is dropped and the stem cut to
    // eight, and as Longerna is free, no new number follows.
    QTest::newRow("long stem") << QStringList{} << "Longername1(3)" << "Longerna";
    QTest::newRow("blank") << QStringList{} << "a b" << "a_b";
    // The tree is empty here; the name is taken by the engine's own LUT list, which nameRule()
    // scripts.
    QTest::newRow("engine name") << QStringList{} << "EngineLut" << "EngineLut(2)";
  }
  void nameRule() {
    QFETCH(QStringList, taken);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // Set for every row, but only the last one asks for this name.
    m_raw->lutNames = {L"EngineLut"};
    auto editor = makeEditor();
    for (const QString& name : taken) editor->addGammaItem(editor->rootItem(), std::make_shared<GammaData>(name));
    QCOMPARE(editor->makeUniqueName(text), expected);
  }

  // Two files hold the same gamma name, and each comment records its file name, so the test can
  // tell which gamma was renamed.
  void libraryLoadsClashesGroupsAndView() {
    const QString folder = documentsFolderOf(home());
    QVERIFY(QDir().mkpath(folder));
    for (const char* file : {"a.curve", "b.curve"}) {
      GammaData gamma(QStringLiteral("Same"), QString::fromLatin1(file));
      QVERIFY(GammaEditor::writeGammaCurve(&gamma, folder + QLatin1String(file)));
    }
    QVERIFY(writeText(folder + "group.xml", filetest::kGroupFixture));
    QVERIFY(writeText(folder + "UI.xml", filetest::kUiLogNits));

    auto editor = makeEditor();
    editor->loadGroupData();
    QStringList names = filetest::treeNames(*editor);
    // Sorted because the order of the tree's items is not part of what is tested.
    names.sort();
    QCOMPARE(names, (QStringList{"Same", "Same(2)"}));
    // a.curve keeps the name and b.curve takes the number.
    QCOMPARE(editor->findGammaByName(QStringLiteral("Same"))->comment(), QStringLiteral("a.curve"));
    QCOMPARE(editor->findGammaByName(QStringLiteral("Same(2)"))->comment(), QStringLiteral("b.curve"));

    const QList<GroupData*> groups = editor->groups();
    QCOMPARE(groups.size(), 2);
    // Finds G1 by name, so the order of the groups is left open.
    GroupData* g1 = groups[0]->name() == QLatin1String("G1") ? groups[0] : groups[1];
    QCOMPARE(g1->comment(), QStringLiteral("first"));
    // Group items are matched by the names left after the clash is settled: Same(2) in group.xml
    // finds the gamma from b.curve, although that document itself says Same.
    QCOMPARE(g1->gamma(0), editor->findGammaByName(QStringLiteral("Same")));
    QCOMPARE(g1->gamma(1), editor->findGammaByName(QStringLiteral("Same(2)")));
    // Place 2 names a gamma that does not exist, and 3 and 4 are not mentioned. The items with
    // Index 5 and -1 must not land in any place either.
    for (int place = 2; place < 5; ++place) QCOMPARE(g1->gamma(place), nullptr);

    QVERIFY(editor->logButton()->isChecked());
    QVERIFY(!editor->linearButton()->isChecked());
    QVERIFY(!editor->lookButton()->isChecked());
    QVERIFY(editor->nitsButton()->isChecked());
    QVERIFY(!editor->ireButton()->isChecked());
    QCOMPARE(editor->viewConf()[0], 1);

    // View modes other than 0-2 read as the look view.
    QVERIFY(writeText(folder + "UI.xml", filetest::kUiUnknownView));
    // A second editor reads the changed file, so no button state carries over from the first.
    auto other = makeEditor();
    other->loadGroupData();
    QCOMPARE(other->viewConf()[0], 2);
    QVERIFY(other->lookButton()->isChecked());
    QVERIFY(other->ireButton()->isChecked());
  }

  // A document without a name names its gamma after its file; a name that
  // would make a hidden file is saved under a visible one (numbered when
  // another gamma has that file name); the library reads back whole.
  void namelessAndDotNamesStayReadable() {
    const QString folder = documentsFolderOf(home());
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(writeText(folder + "plain.curve", "<GammaData/>"));
    QVERIFY(writeText(folder + "wexy.curve", R"(<WexGammaData Type="2" Black="3" Gray="40" Gain="1"/>)"));
    // The name is present but empty, which counts as missing; the file name steps in, and the name
    // rule turns its blank into an underscore.
    QVERIFY(writeText(folder + "no name.curve", R"(<GammaData><Name Name=""/></GammaData>)"));
    QVERIFY(writeText(folder + "a.curve", R"(<GammaData><Name Name=".x"/></GammaData>)"));
    // Chosen to clash with the previous one: .x is saved with an underscore in front, which is
    // exactly this gamma's file name.
    QVERIFY(writeText(folder + "b.curve", R"(<GammaData><Name Name="_.x"/></GammaData>)"));
    const QStringList expected{".x", "_.x", "no_name", "plain", "wexy"};
    auto editor = makeEditor();
    editor->loadGroupData();
    QStringList names = filetest::treeNames(*editor);
    names.sort();
    QCOMPARE(names, expected);
    QVERIFY(qobject_cast<WexGammaData*>(editor->findGammaByName(QStringLiteral("wexy"))) != nullptr);
    QVERIFY(editor->saveGroupData());
    // Two gammas want _.x.curve, so one file is numbered. The files a.curve, b.curve and "no
    // name.curve" are gone, since no gamma is saved under those names. The numbered file sorts
    // first because an opening bracket comes before a dot.
    QCOMPARE(QDir(folder).entryList({QStringLiteral("*.curve")}, QDir::Files | QDir::Hidden, QDir::Name),
             (QStringList{"_.x(2).curve", "_.x.curve", "no_name.curve", "plain.curve", "wexy.curve"}));

    auto back = makeEditor();
    back->loadGroupData();
    names = filetest::treeNames(*back);
    names.sort();
    // Only file names were changed by the save; the documents still carry the real names, so .x
    // comes back as .x.
    QCOMPARE(names, expected);
  }

  // Starts with three files the editor did not write. A complete save removes stray.curve and
  // notes.txt, whatever their extension, but leaves the dot file alone.
  void saveWritesTheLibraryAndRemovesStrays() {
    QM_QT_REQUIRE_TOOL("xmllint");
    const QString folder = documentsFolderOf(home());
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(writeText(folder + "stray.curve", "<GammaData/>"));
    QVERIFY(writeText(folder + "notes.txt", "x"));
    QVERIFY(writeText(folder + ".hidden", "kept"));

    auto editor = makeEditor();
    auto classic = std::make_shared<GammaData>(QStringLiteral("C1"));
    std::shared_ptr<WexGammaData> wex = WexGammaData::newWexGamma(QStringLiteral("W1"));
    editor->addGammaItem(editor->rootItem(), classic);
    editor->addWexItem(editor->rootItem(), wex);
    auto group = std::make_unique<GroupData>();
    group->setName(QStringLiteral("G"));
    group->setGamma(0, classic.get());
    // Place 3 with 1 and 2 left empty shows that the place itself is stored, not the position in
    // the list.
    group->setGamma(3, wex.get());
    editor->appendGroup(std::move(group));
    editor->logButton()->setChecked(true);
    QVERIFY(editor->saveGroupData());

    QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    // Hidden files are listed too, to prove that .hidden stays. The sort is case-sensitive, so
    // group.xml comes after the names in capitals.
    QCOMPARE(files, (QStringList{".hidden", "C1.curve", "UI.xml", "W1.curve", "group.xml"}));
    lint(folder + "group.xml", filetest::groupSchema());
    lint(folder + "UI.xml", filetest::uiSchema());
    lint(folder + "C1.curve", filetest::gammaSchema());
    lint(folder + "W1.curve", filetest::wexSchema());

    // Reads the saved folder back with a fresh editor, so the group's links must come from the
    // names in group.xml and the view from UI.xml.
    auto back = makeEditor();
    back->loadGroupData();
    QCOMPARE(back->groups().size(), 1);
    QCOMPARE(back->groups()[0]->gamma(0), back->findGammaByName(QStringLiteral("C1")));
    QCOMPARE(back->groups()[0]->gamma(3), back->findGammaByName(QStringLiteral("W1")));
    QVERIFY(back->logButton()->isChecked());
  }

  // A document that cannot be written (a folder holds its name) loses
  // nothing: the others are written, the old files stay, false is answered.
  void saveWithOneUnwritableDocumentLosesNothing() {
    const QString folder = documentsFolderOf(home());
    auto editor = makeEditor();
    auto first = std::make_shared<GammaData>(QStringLiteral("C1"), QStringLiteral("old"));
    editor->addGammaItem(editor->rootItem(), first);
    // The test makes no folder itself, so one must exist after this save or the writeText() below
    // fails.
    QVERIFY(editor->saveGroupData());
    const QByteArray oldUi = readText(folder + "UI.xml");

    // The editor does not reload, so to it this file is a stray that a complete save would remove.
    QVERIFY(writeText(folder + "Renamed.curve", "<GammaData><Name Name=\"Renamed\"/></GammaData>"));
    // A folder under the name of the gamma added next makes that one document impossible to write.
    QVERIFY(QDir(folder).mkdir(QStringLiteral("B1.curve")));
    first->setComment(QStringLiteral("new"));
    editor->addGammaItem(editor->rootItem(), std::make_shared<GammaData>(QStringLiteral("B1")));
    // Changes the view so that UI.xml must differ from oldUi, which shows that saving goes on
    // after the failure.
    editor->nitsButton()->setChecked(true);
    QVERIFY(!editor->saveGroupData());

    QVERIFY(QFileInfo(folder + "B1.curve").isDir());
    QVERIFY(QFileInfo::exists(folder + "Renamed.curve"));  // not removed after a failed save
    QVERIFY(readText(folder + "C1.curve").contains("Comment=\"new\""));
    QVERIFY(readText(folder + "UI.xml") != oldUi);
    // Looks for temporary files that a failed write might have left, hidden ones included.
    const QStringList leftovers = QDir(folder).entryList({QStringLiteral("*.tmp.*")}, QDir::Files | QDir::Hidden);
    QVERIFY2(leftovers.isEmpty(), qPrintable(leftovers.join(u',')));
  }

  // With the file size held below one new document (the long comment), that
  // document keeps its previous version byte for byte; the smaller ones are
  // written, and a stray file stays.
  void saveKeepsThePreviousVersionOfADocumentThatCannotBeWritten() {
    const QString folder = documentsFolderOf(home());
    auto editor = makeEditor();
    auto big = std::make_shared<GammaData>(QStringLiteral("Big"), QStringLiteral("short"));
    auto small = std::make_shared<GammaData>(QStringLiteral("Small"), QStringLiteral("one"));
    editor->addGammaItem(editor->rootItem(), big);
    editor->addGammaItem(editor->rootItem(), small);
    QVERIFY(editor->saveGroupData());
    const QByteArray oldBig = readText(folder + "Big.curve");
    // Without this, a file missing both times would compare as equal below.
    QVERIFY(!oldBig.isEmpty());
    QVERIFY(writeText(folder + "stray.txt", "x"));

    // 4000 characters put Big.curve well above the limit of 2000 bytes, while the other documents
    // stay below it.
    big->setComment(QString(4000, u'c'));
    small->setComment(QStringLiteral("two"));
    // Starts as true so that the check below can pass only through the answer of the save.
    bool saved = true;
    {
      // The limit lasts for this block only; the checks and the final save run without it.
      const testsupport::FileSizeLimit limit(2000);
      saved = editor->saveGroupData();
    }
    QVERIFY(!saved);
    // The old text must still be there in full: neither cut off at the limit nor emptied before
    // the new one was complete.
    QCOMPARE(readText(folder + "Big.curve"), oldBig);
    QVERIFY(readText(folder + "Small.curve").contains("Comment=\"two\""));
    QVERIFY(QFileInfo::exists(folder + "stray.txt"));

    // The next save that can write everything completes the folder.
    QVERIFY(editor->saveGroupData());
    QVERIFY(readText(folder + "Big.curve").contains(QByteArray(4000, 'c')));
    QVERIFY(!QFileInfo::exists(folder + "stray.txt"));
  }
};

// Hands the test out as a plain QObject, so the class can stay inside this source file. Because it
// has Q_OBJECT here and not in a header, the moc output is included below, after the class.
std::unique_ptr<QObject> makeFilesTest() { return std::make_unique<FilesTest>(); }

#include "FilesTest.moc"
