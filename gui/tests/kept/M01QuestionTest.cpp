// Generate M01 on clips that already have an M01 sidecar: the question
// first. One clip: "No" abandons and keeps the sidecar byte for byte, "Yes"
// regenerates it. Several clips: "Cancel" abandons, "No" keeps the existing
// sidecars and generates the missing ones, "Yes" regenerates them all.
#include "KeptTests.h"
#include "Tools.h"

#include "ClipBrowser/cclipbrowser.h"
#include "ClipBrowser/cclipitem.h"
#include "ClipBrowser/ccliplistview.h"
#include "ClipBrowser/metadatatableview.h"
#include "CommonUi/ccustommessagebox.h"
#include "CommonUi/ccustomtitlewidget.h"
#include "CommonUi/customcontrols.h"
#include "CommonUi/modalhook.h"
#include "Engine/cclipdatanotifier.h"
#include "cmainwindow.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QStandardItemModel>

#include <utility>

using guitest::QuillmarSession;

namespace {

constexpr int kJobWaitMs = 60000;

const QString kOneClip =
    QStringLiteral("This Clip already have M01 file.\n Are you sure you want to regenerate and overwrite the file?");
const QString kSomeClips =
    QStringLiteral("Some Clips already have M01 file.\n Are you sure you want to regenerate and overwrite the file?");

// The message boxes the browser shows, each answered with the button a user
// clicks: 1 Yes, 0 No, -1 Cancel.
struct QuestionRecord {
  QString kind;
  QString title;
  QString text;
  bool cancelShown = false;
};

class BoxAnswers {
 public:
  BoxAnswers() {
    commonui::setModalRunHook([this](const commonui::ModalRun& run) {
      if (run.kind == QLatin1String("modalDialog")) return;  // the progress frame
      auto* box = qobject_cast<CCustomMessageBox*>(run.widget);
      m_shown.append({run.kind, run.title, run.text, box != nullptr && !box->cancelButton()->isHidden()});
      if (run.kind != QLatin1String("question") || box == nullptr) return;
      CustomButton* button = answer == 1 ? box->acceptButton() : answer == 0 ? box->rejectButton() : box->cancelButton();
      button->click();
    });
  }
  ~BoxAnswers() { commonui::setModalRunHook({}); }
  BoxAnswers(const BoxAnswers&) = delete;
  BoxAnswers& operator=(const BoxAnswers&) = delete;

  // The boxes shown since the last call.
  QList<QuestionRecord> take() { return std::exchange(m_shown, {}); }

  int answer = 1;

 private:
  QList<QuestionRecord> m_shown;
};

// The clip's M01 sidecar ("<stem>M01.xml" beside it, any letter case);
// empty when there is none.
QString sidecarOf(const QString& clipPath) {
  const QFileInfo clip(clipPath);
  const QStringList found =
      QDir(clip.path()).entryList({clip.completeBaseName() + QStringLiteral("M01.xml")}, QDir::Files);
  return found.isEmpty() ? QString() : clip.path() + QLatin1Char('/') + found.first();
}

QByteArray bytesOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class M01QuestionTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void regeneratingAsksFirst() {
    QM_QT_REQUIRE_TOOL("xmllint");
    QuillmarSession app;
    // A second clip in the folder: the demo clip under another name.
    const QFileInfo demo(app.clipPath());
    const QString second = demo.path() + QLatin1Char('/') + demo.completeBaseName() + QStringLiteral("_2.") + demo.suffix();
    QVERIFY(QFile::copy(app.clipPath(), second));
    QVERIFY2(app.start(), qPrintable(app.failure()));
    CClipBrowser* browser = app.window()->clipBrowser();
    const auto clipOf = [browser](const QString& path) -> CClipDataNotifier* {
      for (int row = 0; row < browser->clipModel()->rowCount(); ++row) {
        CClipItem* item = browser->clipModel()->clipItem(row);
        if (item != nullptr && item->clip() != nullptr && item->clip()->getIClip() != nullptr &&
            item->clip()->clipPath() == path)
          return item->clip();
      }
      return nullptr;
    };
    QVERIFY(QTest::qWaitFor([&] { return clipOf(second) != nullptr; }, QuillmarSession::kDefaultWaitMs));
    CClipDataNotifier* first = app.clip();
    QVERIFY(first != nullptr);
    const QString firstPath = first->clipPath();
    QVERIFY(sidecarOf(firstPath).isEmpty());
    QVERIFY(sidecarOf(second).isEmpty());

    const auto select = [browser](const QList<CClipDataNotifier*>& clips) {
      QItemSelectionModel* selection = browser->clipView()->selectionModel();
      selection->clearSelection();
      for (int row = 0; row < browser->clipModel()->rowCount(); ++row) {
        CClipItem* item = browser->clipModel()->clipItem(row);
        if (item == nullptr || !clips.contains(item->clip())) continue;
        selection->setCurrentIndex(browser->clipModel()->index(row, 0), QItemSelectionModel::Select);
      }
    };
    const auto generate = [browser] {
      browser->generateM01Action()->trigger();
      return QTest::qWaitFor([browser] { return !browser->checksumJobRunning(); }, kJobWaitMs);
    };
    BoxAnswers boxes;

    // No sidecar yet: generated without a question.
    select({first});
    QVERIFY(generate());
    QCOMPARE(boxes.take().size(), 0);
    const QString firstSidecar = sidecarOf(firstPath);
    QVERIFY(!firstSidecar.isEmpty());

    // What the user writes into it: a scene in the metadata table.
    MetadataTableView* table = browser->metadataTable();
    QTRY_COMPARE_WITH_TIMEOUT(table->clip(), first, guitest::kWaitMs);
    const int scene = table->rowOfCaption(QStringLiteral("*Scene"));
    QVERIFY(scene >= 0);
    table->metadataModel()->item(scene, MetadataTableView::kM01Column)->setText(QStringLiteral("S12"));
    const QByteArray written = bytesOf(firstSidecar);
    QVERIFY2(written.contains("S12"), written.constData());

    // One clip: "No" abandons, the sidecar stays as it is.
    boxes.answer = 0;
    browser->generateM01Action()->trigger();
    QVERIFY(!browser->checksumJobRunning());
    QList<QuestionRecord> shown = boxes.take();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].kind, QStringLiteral("question"));
    QCOMPARE(shown[0].title, QStringLiteral("Confirmation"));
    QCOMPARE(shown[0].text, kOneClip);
    QVERIFY(!shown[0].cancelShown);
    QCOMPARE(bytesOf(firstSidecar), written);

    // Several clips, one with a sidecar: a question with Cancel.
    select({first, clipOf(second)});
    struct Case {
      int answer;
      bool firstRewritten;
      bool secondMade;
    };
    // Cancel changes nothing; No keeps the existing sidecar and makes the
    // missing one.
    for (const Case& c : {Case{-1, false, false}, Case{0, false, true}}) {
      boxes.answer = c.answer;
      QVERIFY(generate());
      shown = boxes.take();
      QCOMPARE(shown.size(), 1);
      QCOMPARE(shown[0].kind, QStringLiteral("question"));
      QCOMPARE(shown[0].text, kSomeClips);
      QVERIFY(shown[0].cancelShown);
      QCOMPARE(bytesOf(firstSidecar), written);
      QCOMPARE(!sidecarOf(second).isEmpty(), c.secondMade);
    }
    const QString secondSidecar = sidecarOf(second);
    const QByteArray secondWritten = bytesOf(secondSidecar);
    QVERIFY(!secondWritten.isEmpty());

    // Yes regenerates both: the scene written since is gone, and each
    // sidecar is well-formed XML.
    boxes.answer = 1;
    QVERIFY(generate());
    shown = boxes.take();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, kSomeClips);
    const QByteArray regenerated = bytesOf(firstSidecar);
    QVERIFY(!regenerated.isEmpty());
    QVERIFY(!regenerated.contains("S12"));
    for (const QString& sidecar : {firstSidecar, secondSidecar}) {
      const std::string lint = testsupport::XmllintErrors(sidecar.toStdString());
      QVERIFY2(lint.empty(), lint.c_str());
    }
    QVERIFY(first->hasM01());
  }
};

std::unique_ptr<QObject> makeM01QuestionTest() { return std::make_unique<M01QuestionTest>(); }

#include "M01QuestionTest.moc"
