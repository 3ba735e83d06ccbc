// The storyboard tile's form, its four values and selection frame, and the
// play toggle that keeps its checked state on click.
#include "GuiTest.h"

#include "EDL/playlistitemwidget.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QSignalSpy>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Counts the style recomputations of a widget.
class StyleChanges : public QObject {
 public:
  // The filter is installed on the widget without owning it. The counter stands after the tile in
  // the test, so it is destroyed first, and Qt drops a destroyed filter from the widget it
  // watched.
  explicit StyleChanges(QWidget* widget) { widget->installEventFilter(this); }
  int count = 0;

 protected:
  // Returning false passes the event on, so the label still restyles itself and the counter merely
  // observes.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::StyleChange) ++count;
    return false;
  }
};

}  // namespace

// Slots that need a tile or a button build their own on the stack, so no selection, name or
// checked state carries over from one slot to the next.
class StoryboardTileTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  // Checks a freshly built tile before any setter has run. Child widgets are looked up by object
  // name, so renaming one in the form breaks this test even if the tile looks the same.
  void formAsTabled() {
    PlaylistItemWidget tile;
    QCOMPARE(tile.objectName(), QStringLiteral("PlaylistItemWidget"));
    QCOMPARE(tile.size(), QSize(156, 154));
    QCOMPARE(tile.minimumSize(), QSize(150, 147));
    QCOMPARE(tile.maximumSize(), QSize(156, 154));
    QCOMPARE(tile.windowTitle(), QStringLiteral("playlistitem"));
    QVERIFY(tile.styleSheet().isEmpty());
    auto* layout = tile.findChild<QVBoxLayout*>("verticalLayout");
    QVERIFY(layout != nullptr);
    QCOMPARE(layout->spacing(), 0);
    QCOMPARE(layout->contentsMargins(), QMargins(6, 0, 0, 0));
    auto* top = tile.findChild<QHBoxLayout*>("horizontalLayout");
    QVERIFY(top != nullptr);
    QCOMPARE(top->spacing(), 8);
    QCOMPARE(top->contentsMargins(), QMargins(0, 4, 0, 4));
    auto* bottom = tile.findChild<QHBoxLayout*>("horizontalLayout_2");
    QVERIFY(bottom != nullptr);
    QCOMPARE(bottom->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(tile.findChild<QWidget*>("widget")->maximumHeight(), 27);
    QCOMPARE(tile.findChild<QWidget*>("widget_2")->minimumHeight(), 27);

    // Expected form values for one label. A maximum of 16777215 is Qt's default widget limit,
    // meaning that direction is unbounded; equal minimum and maximum sizes mean the label is
    // fixed.
    struct Label {
      const char* name;
      QSize min;
      QSize max;
      QString style;
    };
    const Label labels[] = {
        {"m_labIndex", {29, 22}, {29, 22},
         "border:2px solid rgb(78,78,78);\nborder-radius:5px;\ncolor:rgb(255,255,255);"},
        {"m_labDuration", {85, 0}, {16777215, 16777215}, "color:rgb(255,255,255);"},
        {"label_3", {29, 22}, {29, 22}, "color:rgb(78,78,78);"},
        {"m_labThumbnail", {144, 83}, {144, 83}, ""},
        {"m_labelClipName", {144, 0}, {144, 16777215}, "color:rgb(255,255,255);"},
    };
    for (const Label& l : labels) {
      auto* label = tile.findChild<QLabel*>(l.name);
      // The label's name is the failure message, since a null result alone would not tell which
      // table row was being checked.
      QVERIFY2(label != nullptr, l.name);
      QCOMPARE(label->minimumSize(), l.min);
      QCOMPARE(label->maximumSize(), l.max);
      QCOMPARE(label->styleSheet(), l.style);
      QVERIFY(label->text().isEmpty());
    }
    QCOMPARE(tile.findChild<QLabel*>("m_labIndex")->alignment(), Qt::AlignCenter);
    QCOMPARE(tile.clipNameLabel()->font().pixelSize(), 12);
  }

  // The tile shows the zero-based index plus one, so 9 reads "10". The -1 row pins that there is
  // no special text for a negative index: it simply reads "0".
  void indexLabels_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("shown");
    QTest::newRow("-1") << -1 << "0";
    QTest::newRow("0") << 0 << "1";
    QTest::newRow("9") << 9 << "10";
    QTest::newRow("999") << 999 << "1000";
  }

  void indexLabels() {
    QFETCH(int, index);
    QFETCH(QString, shown);
    PlaylistItemWidget tile;
    tile.setIndex(index);
    QCOMPARE(tile.indexLabel()->text(), shown);
  }

  // Sets a short, a long and again a short name on one tile, so that both the eliding and the
  // removal of the old tool tip are covered.
  void longNamesElidedWithTheirToolTip() {
    PlaylistItemWidget tile;
    const QString longName = QStringLiteral("A001C002_220101AB_a_name_far_wider_than_the_tile.MXF");
    tile.setClipName("A001");
    QCOMPARE(tile.clipNameLabel()->text(), QStringLiteral("A001"));
    QVERIFY(tile.clipNameLabel()->toolTip().isEmpty());
    tile.setClipName(longName);
    const QString shown = tile.clipNameLabel()->text();
    // U+2026 is the single ellipsis character, not three dots, which is why one chopped character
    // below is enough to recover the visible part of the name.
    QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
    // What remains without the ellipsis must be the beginning of the name, so the cut is at the
    // right end and not in the middle.
    QVERIFY(longName.startsWith(shown.chopped(1)));
    // Measured with the label's own font, ellipsis included. The limit of 142 is two pixels less
    // than the label's fixed width of 144.
    QVERIFY(QFontMetrics(tile.clipNameLabel()->font()).horizontalAdvance(shown) <= 142);
    QCOMPARE(tile.clipNameLabel()->toolTip(), longName);
    tile.setClipName("B002");
    QCOMPARE(tile.clipNameLabel()->text(), QStringLiteral("B002"));
    // A name that fits must clear the tool tip left by the long one, or hovering would show the
    // previous clip's name.
    QVERIFY(tile.clipNameLabel()->toolTip().isEmpty());
    tile.setDuration("00:00:01:00");
    QCOMPARE(tile.durationLabel()->text(), QStringLiteral("00:00:01:00"));
  }

  void selectionFrameSetOnlyOnChange() {
    PlaylistItemWidget tile;
    QVERIFY(tile.thumbnailLabel()->styleSheet().isEmpty());
    // Watching starts after the empty style sheet was checked, so the count covers just the
    // setSelected calls that follow.
    StyleChanges changes(tile.thumbnailLabel());
    // A new tile has no frame at all, so the first call must write the black border even though it
    // passes false; comparing with a plain false default would skip it.
    tile.setSelected(false);
    QCOMPARE(tile.thumbnailLabel()->styleSheet(), QStringLiteral("border:2px solid rgb(0,0,0);"));
    tile.setSelected(true);
    QCOMPARE(tile.thumbnailLabel()->styleSheet(), QStringLiteral("border: 2px solid rgb(255,0,0);"));
    // The count is taken once both frames have been set. Its exact value depends on how Qt
    // delivers style events, so the test asks for more than zero and then for no further change.
    const int afterFirst = changes.count;
    QVERIFY(afterFirst > 0);
    // Repeating the current state must not write the style sheet again, because each write makes
    // Qt recompute the label's style.
    tile.setSelected(true);
    QCOMPARE(changes.count, afterFirst);
    QCOMPARE(tile.thumbnailLabel()->styleSheet(), QStringLiteral("border: 2px solid rgb(255,0,0);"));
  }

  // A plain checkable QAbstractButton flips on click. This one must stay as setChecked left it and
  // still emit clicked, carrying the unchanged state, so the receiver decides when the state
  // changes.
  void playButtonKeepsItsStateOnClick() {
    PlayBtn button;
    button.setCheckable(true);
    QSignalSpy clicked(&button, &QAbstractButton::clicked);
    // Setting the state in code does not emit clicked, so the spy holds one entry after the click
    // below.
    button.setChecked(true);
    button.click();
    QVERIFY(button.isChecked());
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(clicked.at(0).at(0).toBool(), true);
    button.setChecked(false);
    QVERIFY(!button.isChecked());
    // Goes through real press and release events, in the unchecked state, to cover the path that
    // click() above bypasses.
    QTest::mouseClick(&button, Qt::LeftButton);
    QVERIFY(!button.isChecked());
    QCOMPARE(clicked.size(), 2);
    QCOMPARE(clicked.at(1).at(0).toBool(), false);
  }
};

// The class is local to this source, so the test program gets at it through this factory, and the
// moc output is included below for the same reason.
std::unique_ptr<QObject> makeStoryboardTileTest() { return std::make_unique<StoryboardTileTest>(); }

#include "StoryboardTileTest.moc"
