// Catalogue runs on their worker thread over the fake engine: the PDF read
// back by pdfinfo, pdftotext, pdfimages, qpdf and pdftoppm, the CSV by
// python's csv module; progress, cancel and the failures that must not read
// as success.
#include "CatalogueTests.h"

#include "ClipBrowser/cclipbrowser.h"
#include "Engine/cengine.h"
#include "GuiShots.h"
#include "LogCapture.h"
#include "Tools/gencatalogconfigdlg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <atomic>
#include <csignal>

#include <sys/resource.h>

namespace {

using catalogue::CatalogueHost;
using catalogue::ClipPlan;
using catalogue::FakeTree;
using catalogue::RunReport;

const QStringList kKeys = {QStringLiteral("Start"), QStringLiteral("Duration"), QStringLiteral("Camera"),
                           QStringLiteral("Resolution"), QStringLiteral("Scene")};

ClipPlan clipNamed(const std::wstring& name) {
  ClipPlan plan;
  plan.name = name;
  plan.rows = {{L"Start", L"00:00:10:00"}, {L"Duration", L"00:00:02:00"}, {L"Camera", L"Cam A"},
               {L"Resolution", L"1920x1080"}, {L"Scene", L"12"}};
  plan.startFrame = 240;
  return plan;
}

// The fake tree of the catalogue tests: a root without clips, A001 with four
// clips and B002 with three.
void fillSevenClips(FakeTree& tree) {
  const QString a = tree.addFolder(QStringLiteral("A001"));
  const QString b = tree.addFolder(QStringLiteral("B002"));
  for (int i = 1; i <= 4; ++i) tree.addClip(a, clipNamed(L"A001C00" + std::to_wstring(i)));
  for (int i = 1; i <= 3; ++i) tree.addClip(b, clipNamed(L"B002C00" + std::to_wstring(i)));
}

// The files of a folder, the temporary ones of a run included.
QStringList entries(const QString& folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QImage renderPage(const QString& pdf, int page, const QString& folder) {
  const QString prefix = folder + QStringLiteral("/page");
  int exitCode = -1;
  catalogue::runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"),
                                                  QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                                  QString::number(page), pdf, prefix},
                     &exitCode);
  if (exitCode != 0) {
    qWarning("pdftoppm exit %d", exitCode);
    return QImage();
  }
  for (const QString& name : QDir(folder).entryList({QStringLiteral("page-*.png")})) {
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("page-0*(\\d+)\\.png")).match(name);
    if (m.hasMatch() && m.captured(1).toInt() == page) return QImage(folder + QLatin1Char('/') + name);
  }
  qWarning("no page %d among %s", page, qPrintable(QDir(folder).entryList().join(QLatin1Char(' '))));
  return QImage();
}

// pdftotext's reading of a PDF, ligatures spelt out (NFKC).
QString pdfText(const QString& pdf) {
  return catalogue::runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")})
      .normalized(QString::NormalizationForm_KC);
}

bool near(const QImage& image, int x, int y, int r, int g, int b, int tolerance = 8) {
  return guitest::pixelNear(image, QPoint(x, y), QColor(r, g, b), tolerance);
}

class CatalogueRunThreadedTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void pdfOfAFakeTree_data() {
    QTest::addColumn<int>("layout");
    QTest::addColumn<int>("stillsPerBlock");
    QTest::addColumn<QString>("card");
    QTest::newRow("one still") << 0 << 1 << QStringLiteral("Card");
    // A card name the font draws with ligatures.
    QTest::newRow("three stills") << 1 << 3 << QStringLiteral("Offline_final_flat");
  }

  void pdfOfAFakeTree() {
    QM_QT_REQUIRE_TOOL("pdfinfo");
    QM_QT_REQUIRE_TOOL("pdftotext");
    QM_QT_REQUIRE_TOOL("pdfimages");
    QM_QT_REQUIRE_TOOL("qpdf");
    QFETCH(int, layout);
    QFETCH(int, stillsPerBlock);
    QFETCH(QString, card);
    catalogue::EngineOverrideGuard guard;
    CatalogueHost host;
    FakeTree tree(card);
    fillSevenClips(tree);
    tree.install(host);
    catalogConfig config;
    config.metaKeys = kKeys;
    config.layout = layout;
    config.title = QStringLiteral("Day 3 cards");
    config.pdfPath = tree.dir.path() + QStringLiteral("/catalogue.pdf");
    RunReport report;
    QVERIFY(catalogue::runCatalogue(1, tree.root, config, report));
    QCOMPARE(report.exitCode, 0);

    const QString info = catalogue::runTool(QStringLiteral("pdfinfo"), {config.pdfPath});
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n"))), qPrintable(info));
    // Qt writes the A4 media box in whole points.
    QVERIFY2(info.contains(QStringLiteral("595 x 842 pts (A4)")), qPrintable(info));
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Creator:\\s+Tavrin\\n"))), qPrintable(info));

    // The PDF's text as a reader copies it: the font draws "ff", "fi" and
    // "fl" as ligatures, which pdftotext gives back as one character each
    // (a temporary folder's random name can hold them).
    const QString text = pdfText(config.pdfPath);
    for (const QString& needle : {QStringLiteral("Page:1"), QStringLiteral("Page:2"), QStringLiteral("Day 3 cards"),
                                  QStringLiteral("Generated by Quillmar Version 5.2.0.06040"), tree.root,
                                  QStringLiteral("Cam A"), QStringLiteral("00:00:10:00")}) {
      QVERIFY2(text.contains(needle), qPrintable(needle + QStringLiteral(" missing in:\n") + text));
    }
    QVERIFY(!text.contains(QStringLiteral("Page:3")));
    for (const QString& folder : {QStringLiteral("A001"), QStringLiteral("B002")}) {
      const int count = folder == QStringLiteral("A001") ? 4 : 3;
      for (int i = 1; i <= count; ++i) {
        const QString name = folder + QStringLiteral("C00") + QString::number(i);
        QVERIFY2(text.contains(name), qPrintable(name));
        QVERIFY2(text.contains(tree.root + QLatin1Char('/') + folder + QLatin1Char('/') + name), qPrintable(name));
      }
    }
    // The footer's date in the C locale: an English month name.
    QVERIFY(text.contains(QRegularExpression(
        QStringLiteral("(January|February|March|April|May|June|July|August|September|October|November|December)/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d"))));

    const QString images = catalogue::runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), config.pdfPath});
    int stills = 0;
    for (const QString& line : images.split(QLatin1Char('\n'))) {
      const QStringList f = line.simplified().split(QLatin1Char(' '));
      if (f.size() < 5 || f[2] != QStringLiteral("image")) continue;
      ++stills;
      QVERIFY2(f[3].toInt() <= 450 && f[4].toInt() <= 238, qPrintable(line));
    }
    QCOMPARE(stills, 7 * stillsPerBlock);
    QCOMPARE(host.created.load(), 7 * stillsPerBlock);
    QCOMPARE(host.deleted.load(), 7 * stillsPerBlock);

    int qpdfExit = -1;
    catalogue::runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), config.pdfPath}, &qpdfExit);
    QCOMPARE(qpdfExit, 0);
    QCOMPARE(entries(tree.dir.path()), QStringList{QStringLiteral("catalogue.pdf")});

    // Progress: the root counts and reports no clips; every folder ends with
    // its final (n, name).
    QCOMPARE(report.totalCount, QList<int>{3});
    QCOMPARE(report.totalProgress, (QList<int>{0, 1, 2}));
    QCOMPARE(report.subCount, (QList<int>{0, 4, 3}));
    const QList<std::pair<int, QString>> expected = {
        {0, QString()},           {0, QStringLiteral("A001C001")}, {1, QStringLiteral("A001C002")},
        {2, QStringLiteral("A001C003")}, {3, QStringLiteral("A001C004")}, {4, QStringLiteral("A001C004")},
        {0, QStringLiteral("B002C001")}, {1, QStringLiteral("B002C002")}, {2, QStringLiteral("B002C003")},
        {3, QStringLiteral("B002C003")}};
    QCOMPARE(report.subProgress, expected);
  }

  // Page pixels at 300 dpi: the grey bar on every block, the title box, the
  // still's black box around the fitted gradient; six blocks on page 2.
  void pagePixels() {
    QM_QT_REQUIRE_TOOL("pdftoppm");
    catalogue::EngineOverrideGuard guard;
    CatalogueHost host;
    FakeTree tree;
    const QString a = tree.addFolder(QStringLiteral("A001"));
    for (int i = 1; i <= 12; ++i) tree.addClip(a, clipNamed(L"A001C" + std::to_wstring(100 + i)));
    tree.install(host);
    catalogConfig config;
    config.metaKeys = kKeys;
    config.title = QStringLiteral("Pixels");
    config.pdfPath = tree.dir.path() + QStringLiteral("/pixels.pdf");
    RunReport report;
    QVERIFY(catalogue::runCatalogue(1, tree.root, config, report));
    QCOMPARE(report.exitCode, 0);
    QTemporaryDir pages;
    const QImage first = renderPage(config.pdfPath, 1, pages.path());
    QVERIFY(!first.isNull());
    // Qt's A4 page is 595 x 842 points: 2479.2 x 3508.3 dots at 300 dpi
    // (the writer reports 2479 x 3508; pdftoppm rounds the raster up).
    constexpr int kPageWidth = 2479;
    QVERIFY2(qAbs(first.width() - kPageWidth) <= 1 && qAbs(first.height() - 3508) <= 1,
             qPrintable(QStringLiteral("%1 x %2").arg(first.width()).arg(first.height())));
    first.save(guitest::artifactsFolder() + QStringLiteral("/pagePixels_page1.png"));
    // Header: title box (110..259), empty description (279..328), footer
    // (328..357); blocks of 518 from 357.
    QVERIFY2(near(first, 200, 120, 0xc0, 0xc0, 0xc0), qPrintable(guitest::describePixel(first, {200, 120})));
    for (int k = 0; k < 5; ++k) {
      const int y = 357 + k * 518 + 5;
      QVERIFY2(near(first, 1000, y, 80, 80, 80), qPrintable(guitest::describePixel(first, {1000, y})));
      QVERIFY2(near(first, 1000, y + 12, 255, 255, 255), qPrintable(guitest::describePixel(first, {1000, y + 12})));
    }
    // The still's box ends at W - 121 (x 1909..2358), y 467..704; 1920 x
    // 1080 fits to 423 x 238 at x 1922, so the box's side columns stay black.
    const int box = kPageWidth - 121 - 449;
    QVERIFY2(near(first, box + 4, 580, 0, 0, 0), qPrintable(guitest::describePixel(first, {box + 4, 580})));
    QVERIFY2(near(first, box + 445, 580, 0, 0, 0), qPrintable(guitest::describePixel(first, {box + 445, 580})));
    const QColor left = first.pixelColor(box + 20, 580);
    const QColor right = first.pixelColor(box + 425, 580);
    QVERIFY2(left.red() < 40 && qAbs(left.blue() - 128) < 20, qPrintable(guitest::describePixel(first, {box + 20, 580})));
    QVERIFY2(right.red() > 215 && qAbs(right.blue() - 128) < 20,
             qPrintable(guitest::describePixel(first, {box + 425, 580})));
    const QColor top = first.pixelColor(box + 220, 472);
    const QColor bottom = first.pixelColor(box + 220, 700);
    QVERIFY2(top.green() < 40 && bottom.green() > 215, qPrintable(guitest::describePixel(first, {box + 220, 700})));

    const QImage second = renderPage(config.pdfPath, 2, pages.path());
    QVERIFY(!second.isNull());
    second.save(guitest::artifactsFolder() + QStringLiteral("/pagePixels_page2.png"));
    for (int k = 0; k < 6; ++k) {
      const int y = 110 + k * 518 + 5;
      QVERIFY2(near(second, 1000, y, 80, 80, 80), qPrintable(guitest::describePixel(second, {1000, y})));
    }
    QVERIFY2(near(second, 1000, 110 + 6 * 518 + 5, 255, 255, 255),
             qPrintable(guitest::describePixel(second, {1000, 110 + 6 * 518 + 5})));
  }

  // A cancel during A001C002: its block is written, the folder's final
  // progress still comes, B002 is never loaded, the PDF is whole, exit 0.
  void cancelMidFolder() {
    QM_QT_REQUIRE_TOOL("pdftotext");
    QM_QT_REQUIRE_TOOL("qpdf");
    catalogue::EngineOverrideGuard guard;
    CatalogueHost host;
    FakeTree tree;
    fillSevenClips(tree);
    tree.install(host);
    std::atomic<PdfManager*> manager{nullptr};
    host.onRequest = [&](const std::wstring& name, std::uint32_t) {
      if (name == L"A001C002" && manager.load() != nullptr) manager.load()->cancel();
    };
    catalogConfig config;
    config.metaKeys = kKeys;
    config.pdfPath = tree.dir.path() + QStringLiteral("/cancelled.pdf");
    RunReport report;
    // The manager exists once init ran; runCatalogue makes its own thread,
    // so the hook reaches it through the thread it is given.
    QVERIFY(catalogue::runCatalogue(1, tree.root, config, report, [&](GenPdfThread& thread) {
      manager.store(thread.manager());
    }));
    QCOMPARE(report.exitCode, 0);
    QCOMPARE(tree.asked(), (QStringList{tree.root, tree.root + QStringLiteral("/A001")}));
    QCOMPARE(report.subProgress.last(), (std::pair<int, QString>{4, QStringLiteral("A001C002")}));
    const QString text = pdfText(config.pdfPath);
    QVERIFY(text.contains(QStringLiteral("A001C002")));
    QVERIFY(!text.contains(QStringLiteral("A001C003")));
    int qpdfExit = -1;
    catalogue::runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), config.pdfPath}, &qpdfExit);
    QCOMPARE(qpdfExit, 0);
    QCOMPARE(entries(tree.dir.path()), QStringList{QStringLiteral("cancelled.pdf")});
  }

  // Failures end with exit code 3 and an error line; nothing of the old
  // file of that name is lost.
  void failedRunsReportFailure_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("how");
    QTest::newRow("pdf in a missing folder") << 1 << QStringLiteral("missing");
    QTest::newRow("csv in a missing folder") << 2 << QStringLiteral("missing");
    QTest::newRow("pdf over the file-size limit") << 1 << QStringLiteral("limit");
    QTest::newRow("csv over the file-size limit") << 2 << QStringLiteral("limit");
    QTest::newRow("pdf walk throws") << 1 << QStringLiteral("throw");
    QTest::newRow("csv walk throws") << 2 << QStringLiteral("throw");
  }

  void failedRunsReportFailure() {
    QFETCH(int, mode);
    QFETCH(QString, how);
    catalogue::EngineOverrideGuard guard;
    CatalogueHost host;
    FakeTree tree;
    fillSevenClips(tree);
    // Long values: the CSV outgrows the limit too.
    for (int i = 0; i < 40; ++i) {
      ClipPlan plan = clipNamed(L"B002C1" + std::to_wstring(10 + i));
      plan.rows.push_back({L"Notes", std::wstring(400, L'n')});
      tree.addClip(tree.root + QStringLiteral("/B002"), plan);
    }
    tree.install(host);
    catalogConfig config;
    config.metaKeys = kKeys;
    const QString oldBytes = QStringLiteral("the catalogue of yesterday");
    if (how == QStringLiteral("missing")) {
      config.pdfPath = tree.dir.path() + QStringLiteral("/no such folder/catalogue.out");
    } else {
      config.pdfPath = tree.dir.path() + QStringLiteral("/catalogue.out");
      QFile old(config.pdfPath);
      QVERIFY(old.open(QIODevice::WriteOnly));
      old.write(oldBytes.toUtf8());
      old.close();
    }
    if (how == QStringLiteral("throw")) tree.throwIn = tree.root + QStringLiteral("/B002");
    testsupport::LogCapture log(2);
    RunReport report;
    struct rlimit saved {};
    if (how == QStringLiteral("limit")) {
      std::signal(SIGXFSZ, SIG_IGN);
      QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
      struct rlimit small = saved;
      small.rlim_cur = 4096;
      QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    const bool ended = catalogue::runCatalogue(mode, tree.root, config, report);
    if (how == QStringLiteral("limit")) setrlimit(RLIMIT_FSIZE, &saved);
    QVERIFY(ended);
    QCOMPARE(report.exitCode, static_cast<int>(GenPdfThread::kExitFailed));
    QVERIFY2(log.Has("<GenPdfThread::run> Failed to write the catalogue"), log.Text().c_str());
    if (how == QStringLiteral("missing")) {
      QVERIFY(!QFileInfo::exists(config.pdfPath));
      QVERIFY(tree.asked().isEmpty());  // nothing walked for nothing
    } else {
      // Over the limit or thrown: the old file stays, no temporary is left.
      QFile old(config.pdfPath);
      QVERIFY(old.open(QIODevice::ReadOnly));
      QCOMPARE(QString::fromUtf8(old.readAll()), oldBytes);
      QCOMPARE(entries(tree.dir.path()), QStringList{QStringLiteral("catalogue.out")});
    }
  }

  // A thread never initialised ends 1, an unknown mode 2; neither walks.
  void exitCodesWithoutARun() {
    catalogue::EngineOverrideGuard guard;
    CatalogueHost host;
    FakeTree tree;
    fillSevenClips(tree);
    tree.install(host);
    {
      GenPdfThread thread;
      std::atomic<int> code{-1};
      QObject::connect(&thread, &GenPdfThread::sigExit, &thread, [&code](int c) { code.store(c); },
                       Qt::DirectConnection);
      thread.start();
      thread.finish();
      QCOMPARE(code.load(), static_cast<int>(GenPdfThread::kExitNoManager));
    }
    RunReport report;
    catalogConfig config;
    config.pdfPath = tree.dir.path() + QStringLiteral("/x.pdf");
    QVERIFY(catalogue::runCatalogue(7, tree.root, config, report));
    QCOMPARE(report.exitCode, static_cast<int>(GenPdfThread::kExitBadMode));
    QVERIFY(tree.asked().isEmpty());
    QVERIFY(!QFileInfo::exists(config.pdfPath));
  }

  // The browser's end of a run: the box for exit code 3 only.
  void completionShowsTheFailureBox() {
    CClipBrowser browser;
    guitest::BoxHook hook;
    hook.push(guitest::BoxHook::Answer::Accept);
    browser.slotGenPdfComplete(0);
    QVERIFY(hook.runs().empty());
    browser.slotGenPdfComplete(GenPdfThread::kExitFailed);
    QCOMPARE(hook.runs().size(), std::size_t{1});
    QCOMPARE(hook.runs()[0].kind, QStringLiteral("critical"));
    QCOMPARE(hook.runs()[0].title, QStringLiteral("Error"));
    QCOMPARE(hook.runs()[0].text, QStringLiteral("Failed to write the catalogue."));
  }

  // The browser's two commands end to end: the box when the tree holds no
  // clip, the progress frame, the error box of a run that cannot write.
  void browserCommands() {
    catalogue::EngineOverrideGuard guard;
    CatalogueHost host;
    FakeTree tree;
    fillSevenClips(tree);
    const QString empty = tree.addFolder(QStringLiteral("EMPTY"));
    tree.install(host);
    QString answer;
    setCatalogSaveFileHook([&](const QString&, const QString&, const QString&) { return answer; });
    GenCatalogConfigDlg::setExecHook([&](GenCatalogConfigDlg& dialog) {
      dialog.slotBtnPathClick();
      dialog.okButton()->click();
      return dialog.result();
    });
    CClipBrowser browser;
    guitest::BoxHook hook;
    auto waitForEnd = [&] { QTRY_VERIFY_WITH_TIMEOUT(browser.catalogThread() == nullptr, 120000); };

    QVERIFY(browser.selectFolder(empty));
    browser.genCatalogAction()->trigger();
    browser.genCatalogCsvAction()->trigger();
    QCOMPARE(hook.runs().size(), std::size_t{2});
    QCOMPARE(hook.runs()[0].text, QStringLiteral("There is no clip to generate a pdf file."));
    QCOMPARE(hook.runs()[1].text, QStringLiteral("There is no clip to generate a csv file."));
    QCOMPARE(hook.runs()[1].title, QStringLiteral("Information"));

    QVERIFY(browser.selectFolder(tree.root));
    answer = tree.dir.path() + QStringLiteral("/missing/cat.csv");
    browser.genCatalogCsvAction()->trigger();
    waitForEnd();
    QCOMPARE(hook.runs().size(), std::size_t{4});
    QCOMPARE(hook.runs()[2].kind, QStringLiteral("modalDialog"));
    QCOMPARE(hook.runs()[2].title, QStringLiteral("Generate CSV"));
    QCOMPARE(hook.runs()[3].kind, QStringLiteral("critical"));
    QCOMPARE(hook.runs()[3].text, QStringLiteral("Failed to write the catalogue."));

    answer = tree.dir.path() + QStringLiteral("/cat.pdf");
    browser.genCatalogAction()->trigger();
    waitForEnd();
    GenCatalogConfigDlg::setExecHook({});
    setCatalogSaveFileHook({});
    QCOMPARE(hook.runs().size(), std::size_t{6});
    QCOMPARE(hook.runs()[4].title, QStringLiteral("Generate PDF"));
    QVERIFY(QFileInfo(answer).size() > 0);
    // The user is told where the catalogue went.
    QCOMPARE(hook.runs()[5].kind, QStringLiteral("information"));
    QCOMPARE(hook.runs()[5].text, QStringLiteral("The catalogue was written to %1.").arg(answer));
  }

  // The CSV read back by python's csv module.
  void csvReadsBack() {
    if (!guitest::haveTool(QStringLiteral("python3"))) {
      if (guitest::inCi()) QFAIL("python3 is not on PATH");
      QSKIP("python3 is missing");
    }
    catalogue::EngineOverrideGuard guard;
    CatalogueHost host;
    FakeTree tree;
    const QString a = tree.addFolder(QStringLiteral("A001"));
    ClipPlan first;
    first.name = L"A001C001";
    first.rows = {{L"Start", L"00:00:10:00"}, {L"Camera", L"Cam, A"}, {L"Scene", L"Say \"hi\""},
                  {L"Notes", L"line one\nline two"}, {L"Lens", L"\u00e9tude 35"}};
    tree.addClip(a, first);
    ClipPlan second;
    second.name = L"A001C002";
    second.rows = {{L"Start", L"00:01:00:00"}, {L"Scene", L"2"}, {L"Extra", L"not a column"}};
    tree.addClip(a, second);
    tree.install(host);
    catalogConfig config;
    config.pdfPath = tree.dir.path() + QStringLiteral("/catalogue.csv");
    RunReport report;
    QVERIFY(catalogue::runCatalogue(2, tree.root, config, report));
    QCOMPARE(report.exitCode, 0);
    QFile file(config.pdfPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
    QVERIFY(bytes.startsWith("FileName,FullPath,Start,Camera,Scene,Notes,Lens,\r\n"));
    QVERIFY(bytes.endsWith(",\r\n"));
    const QString script = QStringLiteral(
        "import csv, json, sys\n"
        "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
        "    print(json.dumps(list(csv.reader(f))))\n");
    const QString out = catalogue::runTool(QStringLiteral("python3"), {QStringLiteral("-c"), script, config.pdfPath});
    const QJsonArray rows = QJsonDocument::fromJson(out.toUtf8()).array();
    QCOMPARE(rows.size(), 3);
    auto row = [&](int i) {
      QStringList fields;
      for (const auto& v : rows[i].toArray()) fields.append(v.toString());
      return fields;
    };
    QCOMPARE(row(0), (QStringList{"FileName", "FullPath", "Start", "Camera", "Scene", "Notes", "Lens", ""}));
    QCOMPARE(row(1), (QStringList{"A001C001", a + "/A001C001", "00:00:10:00", "Cam, A", "Say \"hi\"",
                                  "line one\nline two", QString::fromUtf8("\xc3\xa9tude 35"), ""}));
    QCOMPARE(row(2), (QStringList{"A001C002", a + "/A001C002", "00:01:00:00", "", "2", "", "", ""}));
    // Every record ends its line with CR LF.
    QCOMPARE(bytes.count("\r\n"), 3);
    QCOMPARE(bytes.count("\n"), 4);  // the fourth is inside the quoted note
  }
};

}  // namespace

std::unique_ptr<QObject> makeCatalogueRunThreadedTest() { return std::make_unique<CatalogueRunThreadedTest>(); }

#include "CatalogueRunThreadedTest.moc"
