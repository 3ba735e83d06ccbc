/*
 * Drives a CTimecodeBox through synthetic mouse, key, wheel and focus events and compares its
 * shown text, edit state and stored timecode with expected values. Most interactive tests build a
 * Host, give the box a timecode, start an edit by click or focus, type, then commit with Return or
 * Enter or leave with Escape. The edit state numbers run through the checks: 0 is no edit, 1 the
 * whole value, 2 hours, 3 minutes and 5 frames. Two tests go beyond the box itself, one taking
 * expected drop-frame texts from libavutil and one comparing grabbed pixels with the digit images.
 */
#include "CommonUiTests.h"

#include "CommonUi/ctimecodebox.h"
#include "GuiShots.h"

#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QVBoxLayout>

extern "C" {
#include <libavutil/timecode.h>
}

#include <memory>

using corvel::CTimecode;
using corvel::FRAMEMODE;

// QtTest runs the private slots as tests. A slot ending in _data runs first and fills the table
// that QFETCH reads in the slot of the same name, so such a pair must be renamed together.
class TimecodeBoxTest : public guitest::TestCase {
  Q_OBJECT

 protected:
  void setUp() override;

 private slots:
  void newBoxShowsHyphensAndIgnoresInput();
  void widthsFollowTheCaption_data();
  void widthsFollowTheCaption();
  void typingFromFreshFillsFromTheRight();
  void rangesAtCommit_data();
  void rangesAtCommit();
  void shortenedEntryIsRefusedButStillOk();
  void fieldStepsWrapWithoutCarry();
  void fieldTypingAndClicks();
  void frameModeEntry();
  void dropFrameKeepsThePeriod();
  void dropFrameTextsMatchLibavutil_data();
  void dropFrameTextsMatchLibavutil();
  void focusOutCancelsAndContinuesFromTheShownValue();
  void wholeValueStepsAndWheel();
  void screenshotsMatchTheDigitImages();
};

namespace {

// A shown, active window holding a box and a line edit that can take the
// focus away from it.
struct Host {
  QWidget window;
  // Both pointers are children of window, which deletes them, so they must not outlive the Host.
  CTimecodeBox* box;
  QLineEdit* other;

  explicit Host(bool menu = true) {
    auto* layout = new QVBoxLayout(&window);
    box = new CTimecodeBox(&window, menu);
    other = new QLineEdit(&window);
    layout->addWidget(box);
    layout->addWidget(other);
    window.show();
    window.activateWindow();
    // Keyboard focus goes to a widget in the active window, so the tests that type or move focus
    // depend on this wait.
    QVERIFY(QTest::qWaitForWindowActive(&window, guitest::kWaitMs));
  }
};

void typeKeys(QWidget* widget, const QString& digits) {
  // Works for decimal digits alone, since digitValue() is -1 for other characters and would give
  // the key before Key_0.
  for (QChar c : digits) QTest::keyClick(widget, static_cast<Qt::Key>(Qt::Key_0 + c.digitValue()));
}

void clickAt(CTimecodeBox* box, QPoint at) { QTest::mouseClick(box, Qt::LeftButton, {}, at); }

QString tcText(const CTimecode& tc) { return QString::fromStdWString(tc.GetString(true, false)); }

}  // namespace

void TimecodeBoxTest::setUp() {}

void TimecodeBoxTest::newBoxShowsHyphensAndIgnoresInput() {
  Host host;
  CTimecodeBox* box = host.box;
  QVERIFY(!box->isEnabled());
  QCOMPARE(box->entryText(), QString("--:--:--:--"));
  // A box that was never given a timecode reports this all-ones frame number while it shows
  // hyphens.
  QCOMPARE(box->timecode().GetFrame(), 0xFFFFFFFFu);
  QCOMPARE(box->size(), QSize(120, 23));
  QVERIFY(box->modeMenu() != nullptr);
  QCOMPARE(box->modeMenu()->actions().size(), 2);
  QCOMPARE(box->modeMenu()->actions().at(0)->text(), QString("TC Viewer"));
  // The box is disabled, so neither the click nor the digits may start an edit.
  clickAt(box, QPoint(20, 10));
  typeKeys(box, "12");
  QCOMPARE(box->editState(), 0u);
  QCOMPARE(box->entryText(), QString("--:--:--:--"));
  CTimecodeBox plain(nullptr, false);
  QCOMPARE(plain.modeMenu(), nullptr);
}

void TimecodeBoxTest::widthsFollowTheCaption_data() {
  QTest::addColumn<int>("caption");
  QTest::addColumn<int>("width");
  QTest::newRow("In") << 0 << 140;
  // Without a caption the box is 120 wide. "In" adds 20 and the two longer captions add 34 each,
  // while 3 and 4 are valid values that add nothing.
  QTest::newRow("Out") << 1 << 154;
  QTest::newRow("Dur") << 2 << 154;
  QTest::newRow("none 3") << 3 << 120;
  QTest::newRow("none 4") << 4 << 120;
}

void TimecodeBoxTest::widthsFollowTheCaption() {
  QFETCH(int, caption);
  QFETCH(int, width);
  CTimecodeBox box(nullptr);
  QVERIFY(box.setCaption(caption));
  QCOMPARE(box.width(), width);
  box.on_actionShowFrameMode();
  QCOMPARE(box.width(), width);  // the same in both modes
  // Values outside 0 to 4 are refused and must leave the earlier caption's width in place.
  QVERIFY(!box.setCaption(5));
  QVERIFY(!box.setCaption(-1));
  QCOMPARE(box.width(), width);
}

void TimecodeBoxTest::typingFromFreshFillsFromTheRight() {
  Host host;
  CTimecodeBox* box = host.box;
  // Frame 100 is the value to fall back on, and it differs from anything typed below, so a wrongly
  // accepted entry would show.
  box->setTimecode(CTimecode(100, corvel::FRAMEMODE_30));
  QSignalSpy ok(box, &CTimecodeBox::inputOk);
  clickAt(box, QPoint(30, 10));
  QCOMPARE(box->editState(), 1u);
  // A digit enters at the right and pushes the others one place left. After 1, 2 and 3 the entry
  // holds 00000123, shown as 00:00:01:23. The ranges are not checked while typing, so 67 and 78
  // may stand in the frames field for now.
  const QStringList shown = {"00:00:00:01", "00:00:00:12", "00:00:01:23", "00:00:12:34",
                             "00:01:23:45", "00:12:34:56", "01:23:45:67", "12:34:56:78"};
  for (int i = 0; i < shown.size(); ++i) {
    typeKeys(box, QString::number(i + 1));
    QCOMPARE(box->entryText(), shown.at(i));
  }
  QTest::keyClick(box, Qt::Key_Return);
  // The signal reports the end of the entry, not that the value was taken: it comes here although
  // the value is refused.
  QCOMPARE(ok.size(), 1);
  // 78 frames is out of range at 30 fps: refused, the old value comes back.
  QCOMPARE(box->timecode().GetFrame(), 100u);
  QCOMPARE(box->editState(), 0u);
}

void TimecodeBoxTest::rangesAtCommit_data() {
  QTest::addColumn<QString>("digits");
  QTest::addColumn<bool>("accepted");
  QTest::newRow("25 hours") << "25000000" << false;
  // At 30 fps the highest fields are 23, 59, 59 and 29. This row and the next differ by one frame
  // and so pin down the limit of the frames field.
  QTest::newRow("last frame of the day") << "23595929" << true;
  QTest::newRow("frame 30") << "23595930" << false;
  QTest::newRow("60 minutes") << "00600000" << false;
  QTest::newRow("60 seconds") << "00006000" << false;
  QTest::newRow("plain") << "01020304" << true;
}

void TimecodeBoxTest::rangesAtCommit() {
  QFETCH(QString, digits);
  QFETCH(bool, accepted);
  Host host;
  CTimecodeBox* box = host.box;
  box->setTimecode(CTimecode(7, corvel::FRAMEMODE_30));
  clickAt(box, QPoint(30, 10));
  typeKeys(box, digits);
  QTest::keyClick(box, Qt::Key_Enter);
  const QString typed = digits.mid(0, 2) + ":" + digits.mid(2, 2) + ":" + digits.mid(4, 2) + ":" + digits.mid(6, 2);
  // A refused entry is dropped as a whole and frame 7 returns. No field is clamped: 60 seconds
  // does not become 59.
  QCOMPARE(tcText(box->timecode()), accepted ? typed : QString("00:00:00:07"));
  QCOMPARE(box->entryText(), tcText(box->timecode()));
}

void TimecodeBoxTest::shortenedEntryIsRefusedButStillOk() {
  Host host;
  CTimecodeBox* box = host.box;
  box->setTimecode(CTimecode(7, corvel::FRAMEMODE_30));
  QSignalSpy ok(box, &CTimecodeBox::inputOk);
  clickAt(box, QPoint(30, 10));
  typeKeys(box, "12345678");
  QTest::keyClick(box, Qt::Key_Backspace);
  // Seven digits still make four fields, the first with a single digit, so the edit value can
  // follow this text. It is kept in before for the next check.
  QCOMPARE(box->entryText(), QString("1:23:45:67"));
  const CTimecode before = box->editTimecode();
  QTest::keyClick(box, Qt::Key_Backspace);
  QCOMPARE(box->entryText(), QString("12:34:56"));
  // Fewer than four fields: the edit value stays.
  QCOMPARE(box->editTimecode().GetFrame(), before.GetFrame());
  // Grouping is by pairs from the right: 123456 loses digits to become 1:23:45, then 12:34, then
  // 1:23.
  QTest::keyClick(box, Qt::Key_Backspace);
  QTest::keyClick(box, Qt::Key_Backspace);
  QTest::keyClick(box, Qt::Key_Backspace);
  QCOMPARE(box->entryText(), QString("1:23"));
  QTest::keyClick(box, Qt::Key_Backspace);
  QCOMPARE(box->entryText(), QString("12"));
  QTest::keyClick(box, Qt::Key_Backspace);
  QTest::keyClick(box, Qt::Key_Backspace);
  QCOMPARE(box->entryText(), QString());
  // Once shortened, the entry grows from its own digits and is no longer padded with zeros to
  // eight places.
  typeKeys(box, "123");
  QCOMPARE(box->entryText(), QString("1:23"));
  // With two fields the entry is no full timecode, so the commit keeps frame 7, yet inputOk is
  // still emitted once.
  QTest::keyClick(box, Qt::Key_Return);
  QCOMPARE(ok.size(), 1);
  QCOMPARE(box->timecode().GetFrame(), 7u);
  QCOMPARE(box->entryText(), QString("00:00:00:07"));
}

void TimecodeBoxTest::fieldStepsWrapWithoutCarry() {
  Host host;
  CTimecodeBox* box = host.box;
  box->setTimecode(CTimecode(0, corvel::FRAMEMODE_30));
  clickAt(box, QPoint(30, 10));
  QTest::keyClick(box, Qt::Key_Left);  // whole value -> hours
  QCOMPARE(box->editState(), 2u);
  // Hours wrap from 00 to 23 and leave the other fields alone.
  QTest::keyClick(box, Qt::Key_Down);
  QCOMPARE(box->entryText(), QString("23:00:00:00"));
  QTest::keyClick(box, Qt::Key_Up);
  QCOMPARE(box->entryText(), QString("00:00:00:00"));
  QTest::keyClick(box, Qt::Key_Right);  // minutes
  QTest::keyClick(box, Qt::Key_Down);
  QCOMPARE(box->entryText(), QString("00:59:00:00"));
  QTest::keyClick(box, Qt::Key_Right);
  QTest::keyClick(box, Qt::Key_Right);  // frames
  QCOMPARE(box->editState(), 5u);
  // The frames field wraps at the rate's own limit, 00 to 29 at 30 fps, and the seconds stay at
  // 00.
  QTest::keyClick(box, Qt::Key_Down);
  QCOMPARE(box->entryText(), QString("00:59:00:29"));
  // Stepping from 29 back to 00 must not carry into the seconds, which is the difference from a
  // step of the whole value.
  QTest::keyClick(box, Qt::Key_Up);
  QCOMPARE(box->entryText(), QString("00:59:00:00"));
  QTest::keyClick(box, Qt::Key_Right);  // stays on frames
  QCOMPARE(box->editState(), 5u);
  QTest::keyClick(box, Qt::Key_Return);
  QCOMPARE(tcText(box->timecode()), QString("00:59:00:00"));
}

void TimecodeBoxTest::fieldTypingAndClicks() {
  Host host;
  CTimecodeBox* box = host.box;
  box->setTimecode(CTimecode(0, corvel::FRAMEMODE_25));
  clickAt(box, QPoint(30, 10));
  // Cells: hours 0-23, colon 24-31, minutes 32-55 (no caption).
  clickAt(box, box->cellRect(4).center());
  QCOMPARE(box->editState(), 3u);
  // A field keeps the last two digits typed: 01, then 12, then 24. Backspace below shifts the
  // other way and fills with a zero, so 24 becomes 02.
  typeKeys(box, "124");
  QCOMPARE(box->entryText(), QString("00:24:00:00"));
  QTest::keyClick(box, Qt::Key_Backspace);
  QCOMPARE(box->entryText(), QString("00:02:00:00"));
  clickAt(box, box->cellRect(3).center());  // a separator keeps the field
  QCOMPARE(box->editState(), 3u);
  QTest::keyClick(box, Qt::Key_Delete);
  QCOMPARE(box->entryText(), QString("00:00:00:00"));
  // A double click selects the whole value even though cell 10 belongs to the frames field.
  QTest::mouseDClick(box, Qt::LeftButton, {}, box->cellRect(10).center());
  QCOMPARE(box->editState(), 1u);
  QTest::keyClick(box, Qt::Key_Escape);
  QCOMPARE(box->editState(), 0u);
}

void TimecodeBoxTest::frameModeEntry() {
  Host host;
  CTimecodeBox* box = host.box;
  box->setTimecode(CTimecode(5, corvel::FRAMEMODE_25));
  box->on_actionShowFrameMode();
  QCOMPARE(box->entryText(), QString("5"));
  clickAt(box, QPoint(30, 10));
  // Typing goes on from the shown 5, and the entry keeps the last nine digits: 51234567890 is cut
  // to 234567890.
  typeKeys(box, "1234567890");
  QCOMPARE(box->entryText(), QString("234567890"));
  QTest::keyClick(box, Qt::Key_Delete);
  QCOMPARE(box->entryText(), QString("0"));
  // In frame mode steps stop at the ends, at 0 here and at 999999999 below, where the timecode
  // fields would wrap.
  QTest::keyClick(box, Qt::Key_Down);
  QCOMPARE(box->entryText(), QString("0"));
  typeKeys(box, "999999999");
  QCOMPARE(box->entryText(), QString("999999999"));
  QTest::keyClick(box, Qt::Key_Up);
  QCOMPARE(box->entryText(), QString("999999999"));
  QTest::keyClick(box, Qt::Key_Delete);
  // Delete leaves a real 0 in the entry, so the 7 is appended to it and the leading zero stays
  // visible.
  typeKeys(box, "7");
  QCOMPARE(box->entryText(), QString("07"));
  QTest::keyClick(box, Qt::Key_Backspace);
  QTest::keyClick(box, Qt::Key_Backspace);
  QCOMPARE(box->entryText(), QString());
  QTest::keyClick(box, Qt::Key_Return);
  QCOMPARE(box->timecode().GetFrame(), 5u);  // the empty entry is refused
  clickAt(box, QPoint(30, 10));
  typeKeys(box, "42");
  QTest::keyClick(box, Qt::Key_Return);
  // The shown 5 followed by 42 gives 542, as a new edit in this mode appends to the old number.
  QCOMPARE(box->frame(), 542u);
  // A frame of -1 takes the value away again: the box is disabled and, in frame mode, shows an
  // empty text instead of hyphens.
  box->setFrame(-1);
  QVERIFY(!box->isEnabled());
  QCOMPARE(box->entryText(), QString());
}

void TimecodeBoxTest::dropFrameKeepsThePeriod() {
  Host host;
  CTimecodeBox* box = host.box;
  box->setTimecode(CTimecode(1800, corvel::FRAMEMODE_29_97_DF));
  // Drop-frame counting skips the numbers 00 and 01 at the start of this minute, so frame 1800
  // reads 02. The period after the minutes marks the mode and must survive typing.
  QCOMPARE(box->entryText(), QString("00:01.00:02"));
  clickAt(box, QPoint(30, 10));
  typeKeys(box, "1");
  QCOMPARE(box->entryText(), QString("00:00.00:01"));
  // The 1 typed before still counts, so the digits are 1204 and the entry reads 12 seconds and 4
  // frames.
  typeKeys(box, "204");
  QCOMPARE(box->entryText(), QString("00:00.12:04"));
  QTest::keyClick(box, Qt::Key_Return);
  QCOMPARE(tcText(box->timecode()), QString("00:00.12:04"));
}

void TimecodeBoxTest::dropFrameTextsMatchLibavutil_data() {
  QTest::addColumn<quint32>("mode");
  QTest::addColumn<int>("num");
  QTest::addColumn<int>("den");
  QTest::addColumn<quint32>("frame");
  // The frames sit around the places where numbers are dropped. 1799 and 1800 straddle the first
  // minute, 17982 is ten minutes, which drops nothing at its start, 107892 is one hour and 2589407
  // the last frame of the day, 24 * 107892 - 1.
  for (quint32 frame : {0u, 1799u, 1800u, 17982u, 17983u, 107892u, 2589407u}) {
    QTest::addRow("29.97 DF %u", frame) << quint32(corvel::FRAMEMODE_29_97_DF) << 30000 << 1001 << frame;
  }
  // At this rate four numbers are dropped per minute, so ten minutes hold 36000 - 36 = 35964
  // frames and the day ends at 144 * 35964 - 1 = 5178815.
  for (quint32 frame : {0u, 3599u, 3600u, 35964u, 35966u, 5178815u}) {
    QTest::addRow("59.94 DF %u", frame) << quint32(corvel::FRAMEMODE_59_94_DF) << 60000 << 1001 << frame;
  }
}

void TimecodeBoxTest::dropFrameTextsMatchLibavutil() {
  QFETCH(quint32, mode);
  QFETCH(int, num);
  QFETCH(int, den);
  QFETCH(quint32, frame);
  AVTimecode tc{};
  QCOMPARE(av_timecode_init(&tc, AVRational{num, den}, AV_TIMECODE_FLAG_DROPFRAME | AV_TIMECODE_FLAG_24HOURSMAX, 0,
                            nullptr),
           0);
  char buf[AV_TIMECODE_STR_SIZE];
  av_timecode_make_string(&tc, buf, static_cast<int>(frame));
  QString expected = QString::fromLatin1(buf);  // HH:MM:SS;FF
  // Indexes 5 and 8 are the second and third separators. libavutil marks drop-frame with the last
  // one, the box with the middle one, so 00:01:00;02 becomes 00:01.00:02.
  expected.replace(5, 1, QLatin1Char('.'));
  expected.replace(8, 1, QLatin1Char(':'));
  CTimecodeBox box(nullptr);
  box.setTimecode(CTimecode(frame, static_cast<FRAMEMODE>(mode)));
  QCOMPARE(box.entryText(), expected);
}

void TimecodeBoxTest::focusOutCancelsAndContinuesFromTheShownValue() {
  Host host;
  CTimecodeBox* box = host.box;
  box->setTimecode(CTimecode(0, corvel::FRAMEMODE_30));
  QSignalSpy cancelled(box, &CTimecodeBox::inputCancel);
  // Focus leaving the box cancels even when no edit runs.
  box->setFocus(Qt::OtherFocusReason);
  QCOMPARE(box->editState(), 1u);  // focus not by mouse starts an edit
  host.other->setFocus(Qt::OtherFocusReason);
  QCOMPARE(cancelled.size(), 1);
  QCOMPARE(box->editState(), 0u);
  box->setFocus(Qt::TabFocusReason);
  typeKeys(box, "12");
  QCOMPARE(box->entryText(), QString("00:00:00:12"));
  // Leaving in the middle of an entry throws the 12 away and brings back the stored zero value.
  host.other->setFocus(Qt::OtherFocusReason);
  QCOMPARE(cancelled.size(), 2);
  QCOMPARE(box->entryText(), QString("00:00:00:00"));
  box->setFocus(Qt::TabFocusReason);
  typeKeys(box, "3");  // not fresh: continues from the shown value
  QCOMPARE(box->entryText(), QString("00:00:00:03"));
  // Escape also gives up the focus, but both together must count as one cancel: 2 becomes 3, not
  // 4.
  QTest::keyClick(box, Qt::Key_Escape);
  QCOMPARE(cancelled.size(), 3);
  QVERIFY(!box->hasFocus());
  box->editable = false;
  box->setFocus(Qt::TabFocusReason);
  QCOMPARE(box->editState(), 0u);
}

void TimecodeBoxTest::wholeValueStepsAndWheel() {
  Host host;
  CTimecodeBox* box = host.box;
  box->setTimecode(CTimecode(0, corvel::FRAMEMODE_25));
  clickAt(box, QPoint(30, 10));
  // The whole value steps by one frame and wraps over the day, so one below zero is the last frame
  // at 25 fps.
  QTest::keyClick(box, Qt::Key_Down);
  QCOMPARE(box->entryText(), QString("23:59:59:24"));
  QWheelEvent up(QPointF(10, 10), box->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120), Qt::NoButton,
                 Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(box, &up);
  QCOMPARE(box->entryText(), QString("00:00:00:00"));
  // The vertical part of this wheel turn is 0, so the value must not move.
  QWheelEvent sideways(QPointF(10, 10), box->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(120, 0), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(box, &sideways);
  QCOMPARE(box->entryText(), QString("00:00:00:00"));
}

void TimecodeBoxTest::screenshotsMatchTheDigitImages() {
  QWidget window;
  window.setStyleSheet("background: rgb(20,20,20);");
  window.setAutoFillBackground(true);
  auto* box = new CTimecodeBox(&window, false);
  box->move(0, 0);
  window.resize(box->size());
  // Each cell compared pixel by pixel with its image over the background.
  auto cellsMatch = [&](const QImage& shot, const QStringList& images, const QColor& under, int firstCell) {
    for (int i = 0; i < images.size(); ++i) {
      const QRect cell = box->cellRect(firstCell + i);
      const QImage image = QImage(":/timecode_img/" + images.at(i) + ".png").convertToFormat(QImage::Format_ARGB32);
      // An image that fails to load has size 0 x 0 and ends here as a mismatch.
      if (image.size() != cell.size()) return false;
      for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
          // A pixel that is not fully opaque is expected to show the plain background, without
          // blending.
          const QColor want = qAlpha(image.pixel(x, y)) == 255 ? QColor(image.pixel(x, y)) : under;
          if (!guitest::pixelNear(shot, cell.topLeft() + QPoint(x, y), want, 2)) {
            qWarning() << "cell" << firstCell + i << images.at(i) << guitest::describePixel(shot, cell.topLeft() + QPoint(x, y));
            return false;
          }
        }
      }
    }
    return true;
  };
  const QString h = "Icon_TC_Hyphen", c = "Icon_TC_Colon", p = "Icon_TC_Period";
  auto n = [](int d) { return QString("Icon_TC_Number_%1").arg(d); };
  QImage shot = guitest::grabShot(&window, "hyphens");
  QVERIFY(cellsMatch(shot, {h, h, c, h, h, c, h, h, c, h, h}, QColor(20, 20, 20), 1));
  // This builds 01:02:03:04 at 25 fps: 3723 seconds * 25 + 4 = frame 93079.
  box->setTimecode(CTimecode(((1 * 60 + 2) * 60 + 3) * 25 + 4, corvel::FRAMEMODE_25));
  shot = guitest::grabShot(&window, "value");
  QVERIFY(cellsMatch(shot, {n(0), n(1), c, n(0), n(2), c, n(0), n(3), c, n(0), n(4)}, QColor(20, 20, 20), 1));
  box->setTimecode(CTimecode(1800, corvel::FRAMEMODE_29_97_DF));
  shot = guitest::grabShot(&window, "dropframe");
  QVERIFY(cellsMatch(shot, {n(0), n(0), c, n(0), n(1), p, n(0), n(0), c, n(0), n(2)}, QColor(20, 20, 20), 1));
  // Select the minutes field: its two cells on the highlight, the rest not.
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(30, 10));
  // The click selects the whole value, Left moves to the hours and Right to the minutes.
  QTest::keyClick(box, Qt::Key_Left);
  QTest::keyClick(box, Qt::Key_Right);
  QCOMPARE(box->editState(), 3u);
  shot = guitest::grabShot(&window, "minutes");
  // Cells count from 1 and include separators, so the minutes are cells 4 and 5. Frame 1800 is
  // still set, hence the digits 0 and 1.
  QVERIFY(cellsMatch(shot, {n(0), n(1)}, QColor(90, 90, 90), 4));
  QVERIFY(cellsMatch(shot, {n(0), n(0)}, QColor(20, 20, 20), 1));
}

// The class is defined in this source file alone, so the list in main.cpp gets at it through this
// function.
std::unique_ptr<QObject> makeTimecodeBoxTest() { return std::make_unique<TimecodeBoxTest>(); }

#include "TimecodeBoxTest.moc"
