// Lists taken through the EDL window of the wired main window on the real
// engine: imported with the Import button, exported with the Export button,
// imported and exported again. The table shows the events the engine read,
// the second import shows the same table and the second export writes the
// same bytes.
#include "EdlRoundTrips.h"
#include "GuiShots.h"
#include "WindowTests.h"
#include "cmainwindow.h"
#include "Engine/Playlist/playlistmanager.h"

#include <QComboBox>
#include <QDir>
#include <QFile>

using namespace edlwindow;

namespace {

// One row as the table shows it and as export takes it.
struct ShownRow {
  QStringList cells;  // No., Track, Edit, Transition, Speed, Src In, Src Out, Rec In, Rec Out
  QString reel;       // the reel export writes
  QString clipName;   // the clip name export writes
  bool operator==(const ShownRow&) const = default;
};

QList<ShownRow> shownRows(const CEDLImport& window) {
  QList<ShownRow> out;
  for (const EDLTableItem* row : window.rows()) {
    ShownRow shown;
    for (int column : {CEDLImport::ColNumber, CEDLImport::ColTrack, CEDLImport::ColEdit, CEDLImport::ColTransition,
                       CEDLImport::ColSpeed, CEDLImport::ColSrcIn, CEDLImport::ColSrcOut, CEDLImport::ColRecIn,
                       CEDLImport::ColRecOut}) {
      const QTableWidgetItem* cell = row->cell(column);
      shown.cells.append(cell != nullptr ? cell->text() : QStringLiteral("<none>"));
    }
    shown.reel = row->reelText;
    shown.clipName = row->clipName;
    out.append(shown);
  }
  return out;
}

QString describe(const QList<ShownRow>& rows) {
  QStringList lines;
  for (const ShownRow& r : rows) lines.append(r.cells.join(QLatin1Char(' ')) + QStringLiteral(" | ") + r.reel + QStringLiteral(" | ") + r.clipName);
  return lines.join(QLatin1Char('\n'));
}

// The frame count of a time label under mode, whatever its separators.
qint64 framesOf(const QString& text, corvel::FRAMEMODE mode) {
  QString label = text;
  label.replace(QLatin1Char(';'), QLatin1Char(':')).replace(QLatin1Char('.'), QLatin1Char(':'));
  corvel::CTimecode tc(0, mode);
  if (!tc.SetString(label.toStdWString(), false)) return -1;
  return tc.GetFrame();
}

QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class WindowRoundTripTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void listsReadBackTheSame() {
    CEngine engine;
    CMainWindow main;
    main.setEngine(&engine);
    engine.playlistManager()->init();
    CEDLImport* window = main.edlImport();
    DialogScript dialogs;
    guitest::BoxHook boxes;
    const QString folder = home().path();
    int tested = 0;
    for (const edlroundtrip::List& list : edlroundtrip::kLists) {
      // A playlist plays its events back to back from their source points
      // (see the table's notes): the lists it cannot hold go through the
      // host suite only.
      if (!list.playlist) continue;
      ++tested;
      const QString name = QString::fromLatin1(list.name);
      const QString in = folder + QStringLiteral("/in%1.edl").arg(tested);
      {
        QFile file(in);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(list.text);
      }
      bool modeFound = false;
      for (int i = 0; i < window->fpsCombo()->count() && !modeFound; ++i) {
        window->fpsCombo()->setCurrentIndex(i);
        modeFound = window->selectedFrameMode() == list.mode;
      }
      QVERIFY2(modeFound, qPrintable(name));

      dialogs.answers = {in};
      window->importButton()->click();
      const QList<ShownRow> first = shownRows(*window);

      // The table shows what the engine's reader makes of the list: the
      // same texts, and record times that count the same frames.
      QList<EDL_EVENT> events;
      QCOMPARE(engine.importEdl(in, list.mode, &events), corvel::RESULT(0));
      QVERIFY2(first.size() == events.size(), qPrintable(name + QLatin1Char('\n') + describe(first)));
      for (int r = 0; r < first.size(); ++r) {
        const ShownRow& row = first[r];
        const EDL_EVENT& e = events[r];
        const QString where = name + QStringLiteral(", row %1\n").arg(r) + describe(first);
        QVERIFY2(row.reel == QString::fromStdWString(e.reel), qPrintable(where));
        QVERIFY2(row.cells[1] == QString::fromStdWString(e.track), qPrintable(where));
        QVERIFY2(row.cells[2] == QString::fromStdWString(e.editType), qPrintable(where));
        QVERIFY2(row.cells[3] == QString::fromStdWString(e.transition), qPrintable(where));
        QVERIFY2(row.cells[4] == QString::fromStdWString(e.speed), qPrintable(where));
        QVERIFY2(row.cells[5] == QString::fromStdWString(e.sourceIn), qPrintable(where));
        QVERIFY2(row.cells[6] == QString::fromStdWString(e.sourceOut), qPrintable(where));
        QVERIFY2(framesOf(row.cells[7], list.mode) == framesOf(QString::fromStdWString(e.recordIn), list.mode),
                 qPrintable(where));
        QVERIFY2(framesOf(row.cells[8], list.mode) == framesOf(QString::fromStdWString(e.recordOut), list.mode),
                 qPrintable(where));
        QVERIFY2(row.clipName == QString::fromStdWString(e.clipName), qPrintable(where));
      }

      const QString firstOut = folder + QStringLiteral("/first%1/list.edl").arg(tested);
      const QString secondOut = folder + QStringLiteral("/second%1/list.edl").arg(tested);
      QVERIFY(QDir().mkpath(QFileInfo(firstOut).path()));
      QVERIFY(QDir().mkpath(QFileInfo(secondOut).path()));
      dialogs.answers = {firstOut};
      window->exportButton()->click();
      const QByteArray bytes = readAll(firstOut);
      QVERIFY2(!bytes.isEmpty(), qPrintable(name));
      // The export holds the list's own entries.
      QVERIFY2(edlroundtrip::Entries(bytes.toStdString()) == edlroundtrip::Entries(list.text),
               qPrintable(name + QLatin1Char('\n') + QString::fromUtf8(bytes)));

      dialogs.answers = {firstOut};
      window->importButton()->click();
      const QList<ShownRow> second = shownRows(*window);
      QVERIFY2(second == first, qPrintable(name + QStringLiteral("\nfirst:\n") + describe(first) +
                                           QStringLiteral("\nsecond:\n") + describe(second)));
      dialogs.answers = {secondOut};
      window->exportButton()->click();
      QVERIFY2(readAll(secondOut) == bytes, qPrintable(name + QLatin1Char('\n') + QString::fromUtf8(readAll(secondOut))));
    }
    QVERIFY(tested > 0);
    QCOMPARE(boxes.runs().size(), std::size_t(0));
  }
};

std::unique_ptr<QObject> makeWindowRoundTripTest() { return std::make_unique<WindowRoundTripTest>(); }

#include "WindowRoundTripTest.moc"
