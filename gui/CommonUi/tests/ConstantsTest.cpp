/*
 * Pins the shared constants and the two text lookups that depend on them. The lookups are exact
 * about case and blanks, so an edited table entry that looks harmless can break a match; the lists
 * are checked by their size and by some of their ends.
 */
#include "CommonUiTests.h"

#include "CommonUi/commonconstants.h"

class ConstantsTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void resolutionCodes_data();
  void resolutionCodes();
  void editableItemsAreCaseSensitive();
  void tileSizesFollowTheirBases();
  void listsAndFolders();
};

// A code of 0 means no preset matched. A preset's text has to start the input, including its
// leading blank, and more text may follow: "1/2 (2048*1080)" gives 5. Where several rows could
// match, the earlier one decides.
void ConstantsTest::resolutionCodes_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("code");
  QTest::newRow("leading blank") << " 4K 4096*2160" << 8;
  QTest::newRow("without the blank") << "4K 4096*2160" << 0;
  QTest::newRow("8KUHD is not 8K") << "8KUHD 7680*4320" << 17;
  QTest::newRow("8K") << "8K 8192*4320" << 16;
  QTest::newRow("prefix with more text") << "1/2 (2048*1080)" << 5;
  QTest::newRow("empty") << "" << 0;
  QTest::newRow("case-sensitive") << "full" << 0;
  QTest::newRow("first row wins") << "Full" << 4;
}

void ConstantsTest::resolutionCodes() {
  QFETCH(QString, text);
  QFETCH(int, code);
  QCOMPARE(resolutionPresetCode(text), code);
}

void ConstantsTest::editableItemsAreCaseSensitive() {
  QVERIFY(isEditableMetadataItem("Cut"));
  QVERIFY(!isEditableMetadataItem("cut"));
  QVERIFY(isEditableMetadataItem("Director of Photography Name"));
  QVERIFY(isEditableMetadataItem("Mark In"));
  QVERIFY(isEditableMetadataItem("Description"));
  QVERIFY(!isEditableMetadataItem("Duration"));
}

// The tiles must leave room for thumbnail and caption: 135 + 15 = 150 of the 159 rows.
void ConstantsTest::tileSizesFollowTheirBases() {
  QCOMPARE(kThumbnailSize, QSize(256, 135));
  QCOMPARE(kCaptionSize, QSize(256, 15));
  QCOMPARE(kClipTileSize, QSize(264, 159));
  QCOMPARE(kTextTileSize, QSize(746, 159));
}

// The folder constants bring their own slashes, as the path is joined without adding any between
// them.
void ConstantsTest::listsAndFolders() {
  QCOMPARE(kEditableMetadataItems.size(), 11);
  QCOMPARE(kEditableMetadataItems.first(), QString("Circle"));
  QCOMPARE(kEditableMetadataItems.last(), QString("Production"));
  QCOMPARE(kCatalogDefaultMetadataItems.size(), 16);
  QCOMPARE(kCatalogDefaultMetadataItems.last(), QString("Pixel Aspect Ratio"));
  QCOMPARE(kResolutionPresets.size(), 17);
  // Plain concatenation gives the path below Documents.
  QCOMPARE(home().documents() + kTemplateDir + kParameterTemplateFolder + "/",
           home().documents() + "/Tavrin/Quillmar/Template/Parameter/");
  QCOMPARE(kStoryBoardClipboardFlag, QString("ClipBoardFlag_EDLStoryBoard"));
}

std::unique_ptr<QObject> makeConstantsTest() { return std::make_unique<ConstantsTest>(); }

#include "ConstantsTest.moc"
