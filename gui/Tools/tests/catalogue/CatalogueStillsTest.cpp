// Block filling and stills without a thread: the fit table, the deep copy,
// the salvage picture, the frames of the three-still layout, the rows and
// the field rules.
#include "CatalogueTests.h"

#include "GuiShots.h"
#include "Tools/clippdfwriter.h"

#include <climits>

namespace {

using catalogue::CatalogueHost;
using catalogue::ClipPlan;
using catalogue::FakeTree;

// The defaults agree with each other at 24 frames a second: start frame 240 is 240 / 24 = 10
// seconds, the 00:00:10:00 of the Start row. The timecodes expected in threeStillFrames are
// counted from this frame, so change the two together.
ClipPlan stillClip(std::uint32_t frames, std::uint32_t startFrame = 240) {
  ClipPlan plan;
  plan.name = L"S001C001";
  plan.rows = {{L"Start", L"00:00:10:00"}, {L"Camera", L"Cam B"}};
  plan.frames = frames;
  plan.startFrame = startFrame;
  return plan;
}

// Tests of single stills call getThumbnail with the fake host as an argument; tests of whole
// blocks go through PdfManager::fillClipBlock, which takes no host and so needs the fake tree
// installed first. Qt Test runs a slot once for each row of the slot with the same name plus
// _data.
class CatalogueStillsTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void fitTable_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QSize>("fitted");
    // The picture keeps its shape inside 450 x 238 and fractions are cut off, not rounded. Here
    // the height decides: 238 * 1920 / 1080 = 423.1, so 423 wide. For 1080 x 1920 it is 133.9, cut
    // to 133, and for 3840 x 1600 the width decides: 450 * 1600 / 3840 = 187.5, cut to 187.
    QTest::newRow("1920 x 1080") << 1920 << 1080 << QSize(423, 238);
    QTest::newRow("1080 x 1920") << 1080 << 1920 << QSize(133, 238);
    QTest::newRow("450 x 238") << 450 << 238 << QSize(450, 238);
    QTest::newRow("3840 x 1600") << 3840 << 1600 << QSize(450, 187);
    // A default QSize is invalid, which fitTable takes as the sign that no picture is expected.
    QTest::newRow("0 x 0") << 0 << 0 << QSize();
  }

  // One request per still, its picture fitted and owning its pixels (the
  // generator scribbles over its buffer when it releases it).
  void fitTable() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QSize, fitted);
    CatalogueHost host;
    host.width = static_cast<std::uint32_t>(width);
    host.height = static_cast<std::uint32_t>(height);
    FakeTree tree;
    tree.addClip(tree.root, stillClip(48));
    QList<CClipDataNotifier*> clips = tree.clipsOf(tree.root);
    // The pointers in the list are the test's to delete. The tree holds one clip, so taking the
    // first leaves none behind, and the unique_ptr frees it even when a failed check returns
    // early.
    std::unique_ptr<CClipDataNotifier> clip(clips.takeFirst());
    GenClipList still;
    QImage image;
    QVERIFY(still.getThumbnail(clip.get(), 3, &host, image));
    QCOMPARE(host.requestLog(), std::vector<std::string>{"S001C001@3"});
    QCOMPARE(host.created.load(), 1);
    QCOMPARE(host.deleted.load(), 1);
    // A source of 0 x 0 still counts as success, with a null image, so a true result alone does
    // not promise a picture.
    if (!fitted.isValid()) {
      QVERIFY(image.isNull());
      return;
    }
    QCOMPARE(image.size(), fitted);
    // In the fake gradient red rises from left to right, green from top to bottom, and blue stays
    // at 128. The last column at half height must therefore be almost full red with middling
    // green. The generator is already deleted here, so an image that still shared its buffer would
    // show other colours.
    const QColor right = image.pixelColor(image.width() - 1, image.height() / 2);
    QVERIFY2(right.red() > 230 && qAbs(right.blue() - 128) < 12 && right.green() < 200,
             qPrintable(guitest::describePixel(image, {image.width() - 1, image.height() / 2})));
  }

  void refusedRequests() {
    CatalogueHost host;
    FakeTree tree;
    tree.addClip(tree.root, stillClip(48));
    QList<CClipDataNotifier*> clips = tree.clipsOf(tree.root);
    std::unique_ptr<CClipDataNotifier> clip(clips.takeFirst());
    GenClipList still;
    QImage image;
    // A negative frame, a null clip and a null host are turned down before a generator is created,
    // hence the count of 0 below.
    QVERIFY(!still.getThumbnail(clip.get(), -1, &host, image));
    QVERIFY(!still.getThumbnail(nullptr, 0, &host, image));
    QVERIFY(!still.getThumbnail(clip.get(), 0, nullptr, image));
    QCOMPARE(host.created.load(), 0);
    // Here the generator is created and the request itself fails; it must be deleted on this path
    // too.
    host.failFrames = {5};
    QVERIFY(!still.getThumbnail(clip.get(), 5, &host, image));
    QCOMPARE(host.created.load(), 1);
    QCOMPARE(host.deleted.load(), 1);
  }

  void salvagedClipGetsTheResourcePicture() {
    CatalogueHost host;
    FakeTree tree;
    ClipPlan plan = stillClip(48);
    plan.salvaged = true;
    tree.addClip(tree.root, plan);
    QList<CClipDataNotifier*> clips = tree.clipsOf(tree.root);
    std::unique_ptr<CClipDataNotifier> clip(clips.takeFirst());
    GenClipList still;
    QImage image;
    QVERIFY(still.getThumbnail(clip.get(), 0, &host, image));
    QCOMPARE(image.size(), QSize(240, 135));
    // A salvaged clip still costs one generator, created and deleted, but no frame is requested
    // from it. The picture keeps its own 240 x 135 whatever the host's frame size.
    QCOMPARE(host.requests.load(), 0);
    QCOMPARE(host.created.load(), 1);
    QCOMPARE(host.deleted.load(), 1);
  }

  void threeStillFrames_data() {
    QTest::addColumn<int>("frames");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QStringList>("timecodes");
    QTest::addColumn<int>("pictures");
    // The stills are the first frame, frames / 2 and frames - 1: 0, 24 and 47. Added to start
    // frame 240, the last is 287 = 11 * 24 + 23, so 00:00:11:23.
    QTest::newRow("48 frames") << 48 << QStringList{"S001C001@0", "S001C001@24", "S001C001@47"}
                               << QStringList{"00:00:10:00", "00:00:11:00", "00:00:11:23"} << 3;
    // 1 / 2 and 1 - 1 are both 0; the same frame is requested three times, not once and reused.
    QTest::newRow("1 frame") << 1 << QStringList{"S001C001@0", "S001C001@0", "S001C001@0"}
                             << QStringList{"00:00:10:00", "00:00:10:00", "00:00:10:00"} << 3;
    // No frames: the third still is frame -1, no request, no picture, and
    // its timecode is still the start plus -1 frames.
    QTest::newRow("0 frames") << 0 << QStringList{"S001C001@0", "S001C001@0"}
                              << QStringList{"00:00:10:00", "00:00:10:00", "00:00:09:23"} << 2;
  }

  void threeStillFrames() {
    QFETCH(int, frames);
    QFETCH(QStringList, requests);
    QFETCH(QStringList, timecodes);
    QFETCH(int, pictures);
    catalogue::EngineOverrideGuard guard;
    CatalogueHost host;
    FakeTree tree;
    tree.addClip(tree.root, stillClip(static_cast<std::uint32_t>(frames)));
    tree.install(host);
    QList<CClipDataNotifier*> clips = tree.clipsOf(tree.root);
    std::unique_ptr<CClipDataNotifier> clip(clips.takeFirst());
    PdfManager manager;
    ClipBlockInfo block;
    QVERIFY(manager.fillClipBlock(clip.get(), {QStringLiteral("Camera")}, 1, block));
    QStringList asked;
    for (const std::string& r : host.requestLog()) asked.append(QString::fromStdString(r));
    QCOMPARE(asked, requests);
    // A still without a picture keeps its entry and timecode, so the list has three entries even
    // for the clip without frames, and fillClipBlock still succeeds.
    QCOMPARE(block.thumbnails.size(), 3);
    int withPicture = 0;
    for (int i = 0; i < 3; ++i) {
      QCOMPARE(catalogTimecodeText(block.thumbnails[i].timecode), timecodes[i]);
      if (!block.thumbnails[i].image.isNull()) ++withPicture;
    }
    QCOMPARE(withPicture, pictures);
    // One generator per still that is asked for, made and deleted.
    QCOMPARE(host.created.load(), static_cast<int>(requests.size()));
    QCOMPARE(host.deleted.load(), static_cast<int>(requests.size()));
  }

  void rows() {
    catalogue::EngineOverrideGuard guard;
    CatalogueHost host;
    FakeTree tree;
    ClipPlan plan = stillClip(48);
    for (int i = 0; i < 20; ++i) plan.rows.push_back({L"K" + std::to_wstring(i), L"v" + std::to_wstring(i)});
    plan.rows.push_back({L"Camera", L"second Camera row"});
    tree.addClip(tree.root, plan);
    tree.install(host);
    QList<CClipDataNotifier*> clips = tree.clipsOf(tree.root);
    std::unique_ptr<CClipDataNotifier> clip(clips.takeFirst());
    QStringList keys{QStringLiteral("Camera"), QStringLiteral("camera"), QStringLiteral("Absent")};
    for (int i = 0; i < 20; ++i) keys.append(QStringLiteral("K%1").arg(i));
    PdfManager manager;
    ClipBlockInfo block;
    QVERIFY(manager.fillClipBlock(clip.get(), keys, 0, block));
    // 23 keys are asked for and the rows stop at 16, in the order of the keys. Absent keys use up
    // a row with an empty value, so the last row is keys[15], which is K12 after the three keys in
    // front.
    QCOMPARE(block.metaRows.size(), 16);
    QCOMPARE(block.metaRows[0], (QPair<QString, QString>{"Camera", "Cam B"}));  // the first row of that name
    QCOMPARE(block.metaRows[1], (QPair<QString, QString>{"camera", ""}));       // case counts
    QCOMPARE(block.metaRows[2], (QPair<QString, QString>{"Absent", ""}));
    QCOMPARE(block.metaRows[15], (QPair<QString, QString>{"K12", "v12"}));
    QCOMPARE(block.clipName, QStringLiteral("S001C001"));
    QCOMPARE(block.fullPath, tree.root + QStringLiteral("/S001C001"));
    QCOMPARE(block.thumbnails.size(), 1);
  }

  void clipWithoutMetadataKeepsNameAndPath() {
    catalogue::EngineOverrideGuard guard;
    CatalogueHost host;
    FakeTree tree;
    ClipPlan plan;
    plan.name = L"E001C001";
    tree.addClip(tree.root, plan);
    tree.install(host);
    QList<CClipDataNotifier*> clips = tree.clipsOf(tree.root);
    std::unique_ptr<CClipDataNotifier> clip(clips.takeFirst());
    PdfManager manager;
    ClipBlockInfo block;
    // False means no metadata, yet the name and path are already filled in for the caller to use.
    // No still is attempted.
    QVERIFY(!manager.fillClipBlock(clip.get(), {QStringLiteral("Start")}, 1, block));
    QCOMPARE(block.clipName, QStringLiteral("E001C001"));
    QCOMPARE(block.fullPath, tree.root + QStringLiteral("/E001C001"));
    QVERIFY(block.metaRows.isEmpty());
    QVERIFY(block.thumbnails.isEmpty());
    QCOMPARE(host.created.load(), 0);
  }

  void fullPath_data() {
    QTest::addColumn<QString>("clipPath");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("full");
    QTest::newRow("folder") << "E:/CARD/CLIPS/A001C003.MXF" << "A001C003" << "E:/CARD/CLIPS/A001C003";
    // Without a slash the path comes back unchanged, extension included; a slash at the very start
    // counts the same. Otherwise the clip name replaces what follows the last slash.
    QTest::newRow("no slash") << "A001C003.MXF" << "A001C003" << "A001C003.MXF";
    QTest::newRow("slash first") << "/A001C003.MXF" << "A001C003" << "/A001C003.MXF";
  }

  void fullPath() {
    QFETCH(QString, clipPath);
    QFETCH(QString, name);
    QFETCH(QString, full);
    QCOMPARE(PdfManager::clipFullPath(clipPath, name), full);
  }

  void csvFields_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("field");
    QTest::newRow("plain") << "Cam A" << "Cam A";
    // Only a comma, a quote, a line feed or a carriage return brings quotes in these rows; an
    // empty value stays bare, and inner quotes are doubled.
    QTest::newRow("empty") << "" << "";
    QTest::newRow("comma") << "a,b" << "\"a,b\"";
    QTest::newRow("quote") << "say \"hi\"" << "\"say \"\"hi\"\"\"";
    QTest::newRow("line feed") << "a\nb" << "\"a\nb\"";
    QTest::newRow("carriage return") << "a\rb" << "\"a\rb\"";
  }

  void csvFields() {
    QFETCH(QString, value);
    QFETCH(QString, field);
    QCOMPARE(PdfManager::csvField(value), field);
  }

  // The writer's geometry: block heights and the page break at H - 50.
  void blockFormat_data() {
    QTest::addColumn<int>("keys");
    QTest::addColumn<int>("height");
    QTest::newRow("none") << 0 << 518;
    QTest::newRow("seven") << 7 << 518;
    QTest::newRow("eight") << 8 << 520;
    QTest::newRow("sixteen") << 16 << 520;
  }

  void blockFormat() {
    QFETCH(int, keys);
    QFETCH(int, height);
    // Declared before the writer, so the folder is removed only after the writer is destroyed,
    // also when a check fails early.
    QTemporaryDir dir;
    ClipPdfWriter writer;
    QVERIFY(writer.open(dir.path() + QStringLiteral("/f.pdf"), QPageLayout::Portrait));
    QVERIFY(writer.isActive());
    // At 300 dpi, 595 * 300 / 72 = 2479.2 and 842 * 300 / 72 = 3508.3, both cut to whole dots.
    QCOMPARE(writer.pageSize(), QSize(2479, 3508));  // 595 x 842 points
    QStringList list;
    for (int i = 0; i < keys; ++i) list.append(QStringLiteral("K%1").arg(i));
    writer.setBlockFormat(list, 0);
    QCOMPARE(writer.blockHeight(), height);
    writer.drawHeader(QStringLiteral("T"), QString(), dir.path());
    QCOMPARE(writer.currentY(), 357);
    // Blocks go on while they end by 3458.
    int placed = 0;
    // The block that no longer fits starts page 2 and is drawn there. It ends the loop uncounted,
    // and it is why currentY is one block below the top margin of 110 afterwards.
    while (writer.pageNumber() == 1) {
      writer.addClipBlock(ClipBlockInfo());
      if (writer.pageNumber() == 1) ++placed;
    }
    // For 518 this is 3101 / 518 = 5: the fifth block ends at 2947 and a sixth would end at 3465,
    // past 3458. For 520 it is 5 as well.
    QCOMPARE(placed, (3458 - 357) / height);
    QCOMPARE(writer.currentY(), 110 + height);
    QVERIFY(writer.close());
  }
};

}  // namespace

// The class sits in an unnamed namespace, so other files can create it only through this function.
std::unique_ptr<QObject> makeCatalogueStillsTest() { return std::make_unique<CatalogueStillsTest>(); }

#include "CatalogueStillsTest.moc"
