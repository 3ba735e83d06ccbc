// The control-panel hub's "play the playlist tree" action (0x100062) on the
// assembled program: a hub on a loopback port of this test sends it, and
// the viewer takes the tree's current playlist and shows its graded
// frames.
#include "GradingTests.h"

#include "Engine/Playlist/playlist.h"
#include "Engine/mediaplayer.h"
#include "ParameterSetting/cparametersetting.h"
#include "ParameterSetting/cuidelegate.h"
#include "ParameterSetting/parametercdlwidget.h"
#include "ParameterSetting/rgbwidget.h"
#include "CommonUi/valuecontrols.h"

#include <QDoubleSpinBox>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>

using guitest::QuillmarSession;

namespace {

QByteArray bigEndian32(std::uint32_t value) {
  char word[4];
  qToBigEndian(value, word);
  return QByteArray(word, 4);
}

// One block holding one action command.
QByteArray actionBlock(std::uint32_t id) {
  const QByteArray body = bigEndian32(8) + bigEndian32(id);
  return bigEndian32(static_cast<std::uint32_t>(body.size())) + body;
}

}  // namespace

class HubPlaylistTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void playlistTreeActionPlaysTheCurrentPlaylist() {
    QuillmarSession app;
    QVERIFY2(app.start(), qPrintable(app.failure()));
    gradingtest::cdlSection(app)->gainGroup()->globalSlider()->spinBox()->setValue(0.3);
    QVERIFY(app.waitForLatest(1));

    // A new playlist in the tree, current there, with the viewer's clip.
    const QString id = gradingtest::playlistOfViewerClip(app, QStringLiteral("Reel one"), 1);
    QVERIFY(!id.isEmpty());
    QCOMPARE(app.player()->mode(), 1);

    // The hub, on a loopback port of its own, sends the action.
    QTcpServer hub;
    QVERIFY(hub.listen(QHostAddress::LocalHost));
    CUiDelegate client(hub.serverPort());
    client.setPanel(app.panel());
    client.connectToHub();
    QVERIFY(QTest::qWaitFor([&] { return hub.hasPendingConnections(); }, guitest::kWaitMs));
    QTcpSocket* peer = hub.nextPendingConnection();
    QVERIFY(peer != nullptr);
    QVERIFY(QTest::qWaitFor([&] { return client.isConnected(); }, guitest::kWaitMs));
    peer->write(actionBlock(0x100062));
    QVERIFY(peer->waitForBytesWritten(10000) || peer->bytesToWrite() == 0);

    // The viewer shows the playlist, graded.
    QVERIFY(QTest::qWaitFor([&] { return app.player()->mode() == 2; }, guitest::kWaitMs));
    const QSharedPointer<Playlist> shown = app.player()->playlist().toStrongRef();
    QVERIFY(shown);
    QCOMPARE(shown->id, id);
    QVERIFY(app.waitForLatest(1));
    QVERIFY(!app.frame(1).isNull());
  }
};

std::unique_ptr<QObject> makeHubPlaylistTest() { return std::make_unique<HubPlaylistTest>(); }

#include "HubPlaylistTest.moc"
