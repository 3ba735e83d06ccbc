// OrlGen's reports from the generator's thread reach a receiver on the GUI
// thread through the queued signal, one slot call per report, in order.
#include "GuiTest.h"
#include "Tools/orlgen.h"

#include <grenmark/GrenmarkTesting.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTest>

#include <cstring>
#include <memory>
#include <vector>

namespace {

class Receiver : public QObject {
  Q_OBJECT

 public:
  std::vector<std::pair<int, int>> reports;
  bool offThread = false;
  // What the window's slot reads at the end of a run: the image and the
  // companion arrays the generator wrote on its thread.
  const OrlGenOutput* output = nullptr;
  const std::vector<OrlCubeEntry>* slot = nullptr;
  unsigned long long readBack = 0;

 public slots:
  void onStatus(int progress, int status) {
    if (QThread::currentThread() != thread()) offThread = true;
    reports.emplace_back(progress, status);
    if (status == 5 && output != nullptr) {
      OrlGen::instance()->getStatus();  // the hand-over, as the window takes it
      for (std::size_t i = 0; i < grenmark::kFixedPart + output->variableLength; ++i) readBack += output->image[i];
      for (const OrlCubeEntry& e : *slot) readBack += static_cast<unsigned long long>(e.red * 1000.0f);
    }
  }
};

std::vector<OrlCubeEntry> greyCube(int n) {
  std::vector<OrlCubeEntry> cube(static_cast<std::size_t>(n) * n * n);
  for (std::size_t i = 0; i < cube.size(); ++i) {
    const float v = static_cast<float>(i % n) / static_cast<float>(n - 1);
    cube[i] = {v, v, v, 0};
  }
  return cube;
}

}  // namespace

class OrlGenThreadedTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() {
    grenmark::testing::clearFault();
    OrlGen::setWaitBound(std::chrono::milliseconds(0));
  }

  void reportsArriveQueuedOnTheGuiThread() {
    Receiver receiver;
    connect(OrlGen::instance(), &OrlGen::sigOrlGenStatus, &receiver, &Receiver::onStatus);
    const auto cube = greyCube(16);
    OrlGenInput input;
    input.cubeSize = 16;
    input.cubeData = cube.data();
    auto output = std::make_unique<OrlGenOutput>();
    std::vector<OrlCubeEntry> a(cube.size()), b(cube.size());
    output->cube[0] = a.data();
    output->cube[1] = b.data();
    receiver.output = output.get();
    receiver.slot = &a;
    grenmark::testing::setFault({false, 1, false});  // several reports, spread out
    QVERIFY(OrlGen::instance()->exec(input, *output));
    // Nothing is delivered while the GUI thread does not return to its loop.
    QThread::msleep(30);
    QVERIFY(receiver.reports.empty());
    QTRY_VERIFY_WITH_TIMEOUT(!receiver.reports.empty() && receiver.reports.back().second == 5, guitest::kWaitMs);
    QVERIFY(!receiver.offThread);
    QCOMPARE(receiver.reports.front(), std::make_pair(0, 2));
    QVERIFY(receiver.reports.size() > 3);
    QCOMPARE(receiver.reports.back().first, 99);
    QVERIFY(receiver.readBack > 0);
    QTRY_COMPARE_WITH_TIMEOUT(OrlGen::instance()->getStatus(), 5, guitest::kWaitMs);
    disconnect(OrlGen::instance(), nullptr, &receiver, nullptr);
  }

  void cancelAndFailureReachTheReceiver() {
    Receiver receiver;
    connect(OrlGen::instance(), &OrlGen::sigOrlGenStatus, &receiver, &Receiver::onStatus);
    const auto cube = greyCube(16);
    OrlGenInput input;
    input.cubeSize = 16;
    input.cubeData = cube.data();
    auto output = std::make_unique<OrlGenOutputExtended>();
    std::vector<OrlCubeEntry> a(cube.size()), b(cube.size());
    output->cube[0] = a.data();
    output->cube[1] = b.data();

    grenmark::testing::setFault({false, 0, true});
    QVERIFY(OrlGen::instance()->exec(input, *output));
    QTRY_VERIFY_WITH_TIMEOUT(!receiver.reports.empty(), guitest::kWaitMs);
    QCOMPARE(OrlGen::instance()->getStatus(), 2);
    // A second run while the first stays at 2 is refused after the bound,
    // and the wait pauses between polls (it does not return at once).
    OrlGen::setWaitBound(std::chrono::milliseconds(150));
    QElapsedTimer waited;
    waited.start();
    QVERIFY(!OrlGen::instance()->exec(input, *output));
    QVERIFY(waited.elapsed() >= 140);
    OrlGen::instance()->cancel();
    QTRY_VERIFY_WITH_TIMEOUT(receiver.reports.back().second == 4, guitest::kWaitMs);

    receiver.reports.clear();
    grenmark::testing::setFault({true, 0, false});
    QVERIFY(OrlGen::instance()->exec(input, *output));
    QTRY_VERIFY_WITH_TIMEOUT(!receiver.reports.empty() && receiver.reports.back().second == 3, guitest::kWaitMs);
    QVERIFY(!receiver.offThread);
    disconnect(OrlGen::instance(), nullptr, &receiver, nullptr);
  }
};

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  OrlGenThreadedTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "OrlGenThreadedTest.moc"
