// The configuration dialog and its preview on the offscreen platform: the
// key table, Default, the description limits, OK, the stored settings and
// screenshots of the dialog and of both preview layouts.
#include "CatalogueTests.h"

#include "GuiShots.h"
#include "Tools/clipmetawidget.h"
#include "Tools/gencatalogconfigdlg.h"
#include "WindowPropertyConfig/windowconfig.h"

#include <QFile>
#include <QHeaderView>
#include <QTableView>
#include <QLineEdit>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTextCursor>
#include <QTextEdit>

namespace {

using catalogue::CatalogueHost;
using catalogue::ClipPlan;
using catalogue::FakeTree;

// Gives captions Name0, Name1 and so on with the values "value 0", "value 1", so an expected cell
// can be worked out from its index.
ClipPlan namedClip(int names) {
  ClipPlan plan;
  plan.name = L"D001C001";
  for (int i = 0; i < names; ++i) plan.rows.push_back({L"Name" + std::to_wstring(i), L"value " + std::to_wstring(i)});
  plan.startFrame = 240;
  return plan;
}

// A dialog on the fake engine with one clip of the given rows.
struct DialogRig {
  explicit DialogRig(const ClipPlan& plan) {
    tree.addClip(tree.root, plan);
    tree.install(host);
    QList<CClipDataNotifier*> clips = tree.clipsOf(tree.root);
    // clipsOf makes new objects that the caller must delete; the tree holds one clip, so taking
    // the first leaves none behind.
    clip.reset(clips.takeFirst());
  }
  catalogue::EngineOverrideGuard guard;
  CatalogueHost host;
  FakeTree tree;
  // Declared last and so destroyed first: it was given a raw pointer to a fake clip that the tree
  // owns.
  std::unique_ptr<CClipDataNotifier> clip;
};

QString itemText(QStandardItemModel* model, int row, int column) {
  QStandardItem* item = model->item(row, column);
  return item != nullptr ? item->text() : QStringLiteral("<none>");
}

// Call it before making the dialog under test, so that the value is already stored when the
// constructor runs. It needs the instance that setUp creates.
void writePdfConfig(const QString& key, const QString& value) {
  WindowConfig::instance()->propertyFile()->writeString(QStringLiteral("PdfConfig"), key, value);
}

// A slot named with the ending _data supplies the rows for the slot of the same name, which QtTest
// runs once per row.
class CatalogueDialogTest : public guitest::TestCase {
  Q_OBJECT

 protected:
  void setUp() override { WindowConfig::create(); }
  void tearDown() override {
    WindowConfig::destroy();
    // The hook set in settingsRoundTrip refers to a local list of that test, so it must not
    // outlive it.
    setCatalogSaveFileHook({});
  }

 private slots:
  void tableFilledByColumn_data() {
    QTest::addColumn<int>("names");
    QTest::addColumn<QStringList>("rows");  // "a|b|c" per row
    // Names run down the columns, and the table has names / 3 + 1 rows in whole numbers: 9 names
    // give 4 rows, 3 give 2, and 0 still give 1.
    QTest::newRow("9 names") << 9
                             << QStringList{"Name0|Name4|Name8", "Name1|Name5|<none>", "Name2|Name6|<none>",
                                            "Name3|Name7|<none>"};
    QTest::newRow("3 names") << 3 << QStringList{"Name0|Name2|<none>", "Name1|<none>|<none>"};
    QTest::newRow("no names") << 0 << QStringList{"<none>|<none>|<none>"};
  }

  void tableFilledByColumn() {
    QFETCH(int, names);
    QFETCH(QStringList, rows);
    DialogRig rig(namedClip(names));
    GenCatalogConfigDlg dialog;
    dialog.setClip(rig.clip.get());
    QStandardItemModel* model = dialog.metaModel();
    QCOMPARE(model->rowCount(), rows.size());
    // The view heard of every row (a fill with the model's signals blocked
    // leaves it empty).
    QCOMPARE(dialog.keyTable()->verticalHeader()->count(), rows.size());
    for (int r = 0; r < rows.size(); ++r) {
      const QString got = itemText(model, r, 0) + "|" + itemText(model, r, 1) + "|" + itemText(model, r, 2);
      QCOMPARE(got, rows[r]);
      for (int c = 0; c < 3; ++c) {
        if (QStandardItem* item = model->item(r, c)) {
          QVERIFY(item->isCheckable());
          QCOMPARE(item->checkState(), Qt::Unchecked);
        }
      }
    }
  }

  // Default ticks only the default names the clip lists, in table order;
  // ticking by hand follows the table order too.
  void defaultAndTicks() {
    ClipPlan plan;
    plan.name = L"D001C001";
    plan.rows = {{L"Camera", L"Cam A"}, {L"Lens", L"35"}, {L"Start", L"00:00:10:00"}, {L"Duration", L"00:00:02:00"}};
    DialogRig rig(plan);
    GenCatalogConfigDlg dialog;
    dialog.setClip(rig.clip.get());
    dialog.slotBtnDefaultSelMeta();
    // 4 names: 2 rows; Camera, Lens | Start, Duration.
    QCOMPARE(dialog.config().metaKeys, (QStringList{"Camera", "Start", "Duration"}));
    QCOMPARE(dialog.preview()->block().metaRows.size(), 3);
    dialog.slotBtnClearSelMeta();
    QVERIFY(dialog.config().metaKeys.isEmpty());
    // Duration is ticked before Camera on purpose: a list kept in the order of ticking would read
    // Duration, Camera and fail below.
    dialog.metaModel()->item(1, 1)->setCheckState(Qt::Checked);  // Duration
    dialog.metaModel()->item(0, 0)->setCheckState(Qt::Checked);  // Camera
    QCOMPARE(dialog.config().metaKeys, (QStringList{"Camera", "Duration"}));
    // Index 1 is the second ticked key, not the second name of the clip, and it must carry the
    // clip's own value.
    QCOMPARE(dialog.preview()->block().metaRows[1], (QPair<QString, QString>{"Duration", "00:00:02:00"}));
  }

  // The 3001st character goes where it was typed; 65 pasted lines leave 60.
  void descriptionLimits() {
    DialogRig rig(namedClip(3));
    GenCatalogConfigDlg dialog;
    QTextEdit* edit = dialog.descriptionEdit();
    // The two halves differ so that the position shows: if the x went in at 1500 and the end were
    // cut instead, the length would still be 3000 but the text would not match.
    const QString full = QString(1500, QLatin1Char('a')) + QString(1500, QLatin1Char('b'));
    edit->setPlainText(full);
    QTextCursor cursor = edit->textCursor();
    cursor.setPosition(1500);
    edit->setTextCursor(cursor);
    QTest::keyClick(edit, Qt::Key_X);
    QCOMPARE(edit->toPlainText(), full);
    // The caret must stay put as well; setting the whole text again to undo the typing would move
    // it.
    QCOMPARE(edit->textCursor().position(), 1500);

    edit->clear();
    QStringList lines;
    for (int i = 1; i <= 65; ++i) lines.append(QStringLiteral("line %1").arg(i));
    edit->insertPlainText(lines.join(QLatin1Char('\n')));
    QCOMPARE(edit->document()->blockCount(), 60);
    QCOMPARE(edit->toPlainText(), lines.mid(0, 60).join(QLatin1Char('\n')));
  }

  void storedDescriptionIsCutOnce_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QStringList seventy;
    for (int i = 0; i < 70; ++i) seventy.append(QString::number(i));
    // One long line, so that the limit of 3000 characters acts alone.
    QTest::newRow("3100 characters") << QString(3100, QLatin1Char('d')) << QString(3000, QLatin1Char('d'));
    // The numbers 0 to 69 with their 69 line breaks make 199 characters, far below 3000, so here
    // the line limit acts alone.
    QTest::newRow("70 lines") << seventy.join(QLatin1Char('\n')) << seventy.mid(0, 60).join(QLatin1Char('\n'));
    QTest::newRow("within") << QStringLiteral("two\nlines") << QStringLiteral("two\nlines");
  }

  void storedDescriptionIsCutOnce() {
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    // Stored before the dialog is built, because no clip is set here and the description has to
    // come from the settings.
    writePdfConfig(QStringLiteral("Description"), stored);
    GenCatalogConfigDlg dialog;
    QCOMPARE(dialog.descriptionEdit()->toPlainText(), shown);
  }

  void okWithoutPathWarns() {
    DialogRig rig(namedClip(3));
    GenCatalogConfigDlg dialog;
    dialog.setClip(rig.clip.get());
    guitest::BoxHook hook;
    // The answer is queued before the click, since the warning comes up while the click is being
    // handled.
    hook.push(guitest::BoxHook::Answer::Accept);
    dialog.okButton()->click();
    QCOMPARE(hook.runs().size(), std::size_t{1});
    QCOMPARE(hook.runs()[0].kind, QStringLiteral("warning"));
    QCOMPARE(hook.runs()[0].title, QStringLiteral("Information"));
    QCOMPARE(hook.runs()[0].text, QStringLiteral("Please set the pdf path."));
    // A new QDialog already has the result Rejected, so this shows that the click did not accept
    // it.
    QCOMPARE(dialog.result(), static_cast<int>(QDialog::Rejected));
    // A refused OK must store nothing, not even the section.
    QVERIFY(!WindowConfig::instance()->propertyFile()->hasSection(QStringLiteral("PdfConfig")));
  }

  // OK stores all but the path; the next dialog starts with it. A path
  // with backslashes is shown with "/", and the next question starts in
  // its folder.
  void settingsRoundTrip() {
    ClipPlan plan;
    plan.name = L"D001C001";
    plan.rows = {{L"Start", L"00:00:10:00"}, {L"Camera", L"Cam A"}, {L"Duration", L"00:00:02:00"}};
    DialogRig rig(plan);
    QStringList askedIn;
    // Stands in for the file dialog: it notes what was asked and answers with a backslash path, so
    // the change to "/" can be seen.
    setCatalogSaveFileHook([&](const QString& caption, const QString& folder, const QString& filter) {
      askedIn.append(caption + "|" + folder + "|" + filter);
      return QStringLiteral("C:\\Users\\x\\Documents\\cat.pdf");
    });
    {
      // The inner scope ends this dialog before the settings are destroyed and read again.
      GenCatalogConfigDlg dialog;
      dialog.setClip(rig.clip.get());
      dialog.titleEdit()->setText(QStringLiteral("Day 3"));
      dialog.descriptionEdit()->setPlainText(QStringLiteral("first\nsecond"));
      dialog.threeStillsButton()->setChecked(true);
      dialog.metaModel()->item(0, 0)->setCheckState(Qt::Checked);  // Start
      // Three names make 2 rows, Start and Camera in the first column, so Duration stands at row
      // 0, column 1.
      dialog.metaModel()->item(0, 1)->setCheckState(Qt::Checked);  // Duration
      dialog.slotBtnPathClick();
      QCOMPARE(dialog.pathEdit()->text(), QStringLiteral("C:/Users/x/Documents/cat.pdf"));
      // Asked a second time just to see the starting folder, which should now be that of the path
      // chosen before.
      dialog.slotBtnPathClick();
      dialog.okButton()->click();
      QCOMPARE(dialog.result(), static_cast<int>(QDialog::Accepted));
      QCOMPARE(dialog.config().pdfPath, QStringLiteral("C:/Users/x/Documents/cat.pdf"));
      QCOMPARE(dialog.config().layout, 1);
    }
    QCOMPARE(askedIn.size(), 2);
    // The first question starts where the last one of this program run
    // ended, else in Documents.
    QVERIFY(askedIn[0].startsWith(QStringLiteral("Save path|")));
    QVERIFY(askedIn[0].endsWith(QStringLiteral("|PDF Document(*.pdf)")));
    QCOMPARE(askedIn[1], QStringLiteral("Save path|C:/Users/x/Documents|PDF Document(*.pdf)"));
    // Written at once, path left out.
    const QString path = WindowConfig::instance()->propertyFile()->path();
    WindowConfig::destroy();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray xml = file.readAll();
    // Each key is followed by a semicolon, the last one too. Camera was not ticked and would stand
    // between the two in table order.
    QVERIFY2(xml.contains("Start;Duration;"), xml.constData());
    QVERIFY(!xml.contains("cat.pdf"));
    // A new instance makes the second dialog depend on what reached the disk, not on values left
    // in memory.
    WindowConfig::create();
    GenCatalogConfigDlg again;
    again.setClip(rig.clip.get());
    QCOMPARE(again.titleEdit()->text(), QStringLiteral("Day 3"));
    QCOMPARE(again.descriptionEdit()->toPlainText(), QStringLiteral("first\nsecond"));
    QVERIFY(again.threeStillsButton()->isChecked());
    QCOMPARE(again.config().metaKeys, (QStringList{"Start", "Duration"}));
    QVERIFY(again.pathEdit()->text().isEmpty());
  }

  void storedLayout_data() {
    QTest::addColumn<QString>("stored");  // "-" : key missing from the section
    QTest::addColumn<int>("layout");
    QTest::newRow("0") << "0" << 0;
    QTest::newRow("1") << "1" << 1;
    // Values other than 0 and 1 fall back to layout 0, whether below or above the range.
    QTest::newRow("-1") << "-1" << 0;
    QTest::newRow("7") << "7" << 0;
    QTest::newRow("missing key") << "-" << 0;
  }

  void storedLayout() {
    QFETCH(QString, stored);
    QFETCH(int, layout);
    // Writing the title makes the section exist, so the "-" row tests a missing key and not a
    // missing section.
    writePdfConfig(QStringLiteral("Title"), QStringLiteral("t"));
    if (stored != QStringLiteral("-")) writePdfConfig(QStringLiteral("MetaLayout"), stored);
    GenCatalogConfigDlg dialog;
    QCOMPARE(dialog.config().layout, layout);
    QCOMPARE(dialog.threeStillsButton()->isChecked(), layout == 1);
  }

  // The preview: three stills fetched once; a layout switch or a tick asks
  // the engine nothing. Screenshots of both layouts and of the dialog.
  void previewLayouts() {
    ClipPlan plan = namedClip(6);
    DialogRig rig(plan);
    GenCatalogConfigDlg dialog;
    dialog.setClip(rig.clip.get());
    // Setting the clip fetches the three stills at once; the same count is checked again at the
    // end, after the ticks and layout switches.
    QCOMPARE(rig.host.requests.load(), 3);
    dialog.slotBtnDefaultSelMeta();
    dialog.metaModel()->item(0, 0)->setCheckState(Qt::Checked);
    dialog.metaModel()->item(1, 0)->setCheckState(Qt::Checked);
    dialog.threeStillsButton()->setChecked(true);
    const QImage whole = guitest::grabShot(&dialog, QStringLiteral("dialog"));
    QCOMPARE(whole.size(), QSize(1440, 640));  // fixed size
    QImage shot = dialog.preview()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    shot.save(guitest::artifactsFolder() + QStringLiteral("/previewLayouts_three.png"));
    const int w = shot.width();
    // Boxes at w - 396, w - 264, w - 132, y 29, 128 x 68; 1920 x 1080 fits
    // to 120 x 68 at x + 4, so the box's first columns stay black.
    for (int k = 0; k < 3; ++k) {
      const int x = w - 396 + k * 132;
      // The picture covers columns 4 to 123 of the box, so columns 1 and 126 lie in the black bars
      // on either side.
      QVERIFY2(guitest::pixelNear(shot, {x + 1, 60}, Qt::black), qPrintable(guitest::describePixel(shot, {x + 1, 60})));
      QVERIFY2(guitest::pixelNear(shot, {x + 126, 60}, Qt::black), qPrintable(guitest::describePixel(shot, {x + 126, 60})));
      // Column 120 of the box is column 116 of the 120 in the picture, where the gradient's red is
      // about 116 / 119 x 255 = 248 and its blue 128. ReleaseAllImages paints the engine's pixels
      // pure green, so a preview that still pointed at them would fail here.
      const QColor inside = shot.pixelColor(x + 120, 62);
      QVERIFY2(inside.red() > 200 && qAbs(inside.blue() - 128) < 20,
               qPrintable(guitest::describePixel(shot, {x + 120, 62})));
    }
    dialog.oneStillButton()->setChecked(true);
    QCOMPARE(dialog.config().layout, 0);
    shot = dialog.preview()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    shot.save(guitest::artifactsFolder() + QStringLiteral("/previewLayouts_one.png"));
    // The single box takes the place of the third one, from w - 132, so these are again its
    // columns 1 and 126.
    QVERIFY(guitest::pixelNear(shot, {w - 131, 60}, Qt::black));
    QVERIFY(guitest::pixelNear(shot, {w - 6, 60}, Qt::black));
    // Where the first of three boxes was, the rows area now lies.
    QVERIFY(!guitest::pixelNear(shot, {w - 395, 90}, Qt::black));
    QCOMPARE(rig.host.requests.load(), 3);
    // One generator was made for each still, and the equal counts show that none was left
    // undeleted.
    QCOMPARE(rig.host.created.load(), 3);
    QCOMPARE(rig.host.deleted.load(), 3);
  }
};

}  // namespace

// The class is local to this file, so the test is handed out as a plain QObject.
std::unique_ptr<QObject> makeCatalogueDialogTest() { return std::make_unique<CatalogueDialogTest>(); }

#include "CatalogueDialogTest.moc"
