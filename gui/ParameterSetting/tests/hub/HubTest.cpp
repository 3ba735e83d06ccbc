// The control-panel hub client against a scripted hub on 127.0.0.1: the
// application definition byte for byte, block framing, the parameter and
// reset tables, the exposure-index and Kelvin steps, the action gates, and
// hostile blocks (cut-short commands, huge lengths, bad increments) that
// must close the connection or change nothing, never misframe what follows.
#include "FakeHub.h"
#include "GuiTest.h"
#include "HubTests.h"
#include "RecordingPanel.h"

#include "LogCapture.h"
#include "ParameterSetting/cuidelegate.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <vector>

using hubtest::FakeHub;
using hubtest::RecordingPanel;

namespace {

using hubtest::action;
using hubtest::be32;
using hubtest::block;

// Command 2 with an id and the increment, three 32-bit words or 12 bytes. The float travels as its
// bit pattern, so 0.5f goes out as 0x3F000000.
QByteArray change(std::uint32_t id, float x) { return be32(2) + be32(id) + be32(std::bit_cast<std::uint32_t>(x)); }
QByteArray reset(std::uint32_t id) { return be32(3) + be32(id); }
// A bare command word without arguments; the client answers it with its application definition.
QByteArray request() { return be32(1); }

// Mark In runs in every viewer mode: a block of it tells when the client
// has worked through everything sent before.
constexpr std::uint32_t kMarker = 0x100033;

// BT.709's colour-difference view, from its luma weights.
constexpr double kKr = 0.2126;
constexpr double kKb = 0.0722;
// Green takes what red and blue leave, 0.7152, so the weights sum to 1 and a grey (equal R, G and
// B) has zero Pb and Pr.
constexpr double kKg = 1.0 - kKr - kKb;

struct YPbPr {
  double y, pb, pr;
};

// The divisors scale the colour differences to -0.5..0.5 for RGB in 0..1. Pure blue has y =
// 0.0722, and pb = 0.9278 / 1.8556 = 0.5.
YPbPr toYPbPr(const double rgb[3]) {
  const double y = kKr * rgb[0] + kKg * rgb[1] + kKb * rgb[2];
  return {y, (rgb[2] - y) / (2.0 * (1.0 - kKb)), (rgb[0] - y) / (2.0 * (1.0 - kKr))};
}

// The inverse of toYPbPr. Red and blue must come first, since green is solved from the luma
// equation using both of them.
void fromYPbPr(const YPbPr& c, double rgb[3]) {
  rgb[0] = c.y + 2.0 * (1.0 - kKr) * c.pr;
  rgb[2] = c.y + 2.0 * (1.0 - kKb) * c.pb;
  rgb[1] = (c.y - kKr * rgb[0] - kKb * rgb[2]) / kKg;
}

// A name other than Y or Pb falls through to Pr; the tests pass just these three.
double part(const YPbPr& c, const QString& name) {
  if (name == "Y") return c.y;
  if (name == "Pb") return c.pb;
  return c.pr;
}

// Three different values, none of them 0 or 1, so a reset to a neutral value shows, and so does a
// change that lands in the wrong component. In RGB it is about 0.353, 0.405, 0.493.
const YPbPr kStartTriple{0.4, 0.05, -0.03};

}  // namespace

// Each test scripts bytes through the hub, lets the client decode them and checks what the
// recording panel was told. The tests set the panel's state first, then call connectClient(),
// send, and wait for an observable result, since the client works in the event loop and the hub on
// its own thread. Where nothing should happen, sync() or a short fixed wait marks the point at
// which the absence can be checked.
class HubTest : public guitest::TestCase {
  Q_OBJECT

 protected:
  // The hub comes first because the client needs its port. The client is not connected yet, so
  // that a test can still prepare the panel.
  void setUp() override {
    m_hub = std::make_unique<FakeHub>();
    m_client = std::make_unique<CUiDelegate>(m_hub->port());
    m_panel = std::make_unique<RecordingPanel>();
    // With the CDL section off the client drops its changes, which sectionsOff() tests on purpose;
    // the other tests need it on.
    m_panel->cdl.check = true;
    m_client->setPanel(m_panel.get());
  }
  void tearDown() override {
    // The client goes first, while the hub it may be connected to and the panel it was given still
    // exist.
    m_client.reset();
    m_hub.reset();
    m_panel.reset();
  }

  bool connectClient() {
    m_client->connectToHub();
    // Both ends are awaited: the system can complete a connection for the client before the hub's
    // thread has accepted it.
    return QTest::qWaitFor([&] { return m_client->isConnected() && m_hub->accepted(); }, guitest::kWaitMs);
  }

  // Sends the marker and waits until it has been worked through.
  bool sync() {
    // Waiting for the count to grow, rather than for any markIn at all, keeps an earlier call from
    // ending the wait. Commands are worked through in order, so once the marker has run,
    // everything sent ahead of it has too. A timeout gives false.
    const auto before = m_panel->calls.count("markIn");
    m_hub->send(block(action(kMarker)));
    if (!QTest::qWaitFor([&] { return m_panel->calls.count("markIn") > before; }, guitest::kWaitMs)) return false;
    // The marker's own calls are taken out, so that tests can compare the whole call list with
    // what they expect.
    m_panel->calls.removeAll("markIn");
    return true;
  }

  QByteArray expectedDefinition() const {
    const QByteArray name = "Quillmar Version 5.2.0.06040";
    const QByteArray system = (QCoreApplication::applicationDirPath() + "/Tangent").toUtf8();
    const QByteArray user = (home().documents() + "/Tavrin/Quillmar/Tangent").toUtf8();
    // The answer's command word 0x81, then three strings, each led by its length. 0x1c is 28, the
    // length of the name above. The paths are turned into UTF-8 before they are measured, because
    // the lengths count bytes and not characters.
    const QByteArray body = QByteArray::fromHex("00000081") + QByteArray::fromHex("0000001c") + name +
                            be32(static_cast<std::uint32_t>(system.size())) + system +
                            be32(static_cast<std::uint32_t>(user.size())) + user;
    return block(body);
  }

  std::unique_ptr<FakeHub> m_hub;
  std::unique_ptr<CUiDelegate> m_client;
  std::unique_ptr<RecordingPanel> m_panel;

 private slots:
  void definitionAnswer() {
    QVERIFY(connectClient());
    m_hub->send(block(request()));
    const QByteArray one = expectedDefinition();
    QVERIFY(QTest::qWaitFor([&] { return m_hub->received().size() >= one.size(); }, guitest::kWaitMs));
    // Compared as hex, so that a failure prints readable bytes.
    QCOMPARE(m_hub->received().toHex(), one.toHex());
    // Each request has its answer; the bytes after a request in its block
    // are dropped (here a contrast change and a definition request).
    m_hub->send(block(request() + change(0x20001, 0.5f) + request()));
    // This shows that the client is past the block, not that its answer has reached the hub; the
    // next wait covers that.
    QVERIFY(sync());
    QVERIFY(QTest::qWaitFor([&] { return m_hub->received().size() >= 2 * one.size(); }, guitest::kWaitMs));
    // Time for a surplus third answer to arrive, which the exact comparison below would then
    // catch.
    QTest::qWait(100);
    QCOMPARE(m_hub->received().toHex(), (one + one).toHex());
    // The contrast change behind the request was dropped with the rest of its block.
    QVERIFY(m_panel->cdlWrites.empty());
  }

  // A change rewrites the whole section: the second write still carries the contrast of 0.5 that
  // the first one set, and the first still has the old brightness of 0.
  void twoChangesInOneBlock() {
    QVERIFY(connectClient());
    m_hub->send(block(change(0x20001, 0.5f) + change(0x20002, -0.25f)));
    QVERIFY(QTest::qWaitFor([&] { return m_panel->cdlWrites.size() == 2; }, guitest::kWaitMs));
    QCOMPARE(m_panel->cdlWrites[0].contrast, 0.5);
    QCOMPARE(m_panel->cdlWrites[0].brightness, 0.0);
    QCOMPARE(m_panel->cdlWrites[1].contrast, 0.5);
    QCOMPARE(m_panel->cdlWrites[1].brightness, -0.25);
  }

  void blockSplitAcrossReads() {
    QVERIFY(connectClient());
    const QByteArray bytes = block(change(0x20001, 0.5f)) + block(change(0x20002, 0.75f));
    // The length word, then the rest cut inside the first command's
    // arguments, then the rest together with the whole second block.
    for (const auto& [from, to] : {std::pair{0, 2}, std::pair{2, 11}}) {
      m_hub->send(bytes.mid(from, to - from));
      // The pause keeps the pieces apart. Sent back to back they could reach the client in one
      // read, and the partial block would go untested.
      QTest::qWait(100);
      // Not even the first change may be applied before its whole block is there.
      QVERIFY(m_panel->cdlWrites.empty());
    }
    m_hub->send(bytes.mid(11));
    QVERIFY(QTest::qWaitFor([&] { return m_panel->cdlWrites.size() == 2; }, guitest::kWaitMs));
    QCOMPARE(m_panel->cdl.contrast, 0.5);
    QCOMPARE(m_panel->cdl.brightness, 0.75);
  }

  // An empty component marks a scalar; otherwise the row names the one part of a triple that is
  // reset. The expected values hold for the starting state that resetTable() sets.
  void resetTable_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("component");
    QTest::addColumn<double>("expected");
    QTest::newRow("contrast") << 0x20001 << "contrast" << "" << 0.0;
    QTest::newRow("brightness") << 0x20002 << "brightness" << "" << 0.0;
    QTest::newRow("offset Pb") << 0x30001 << "offset" << "Pb" << 0.0;
    QTest::newRow("offset Pr") << 0x30002 << "offset" << "Pr" << 0.0;
    QTest::newRow("offset Y") << 0x30003 << "offset" << "Y" << 0.0;
    QTest::newRow("power Pb") << 0x30011 << "power" << "Pb" << 0.0;
    QTest::newRow("power Pr") << 0x30012 << "power" << "Pr" << 0.0;
    // The neutral slope and power are 1 in R, G and B alike, which in this view is Y = 1 with Pb =
    // Pr = 0. For offset and gain the table expects 0 in every part.
    QTest::newRow("power Y") << 0x30013 << "power" << "Y" << 1.0;
    QTest::newRow("slope Pb") << 0x30021 << "slope" << "Pb" << 0.0;
    QTest::newRow("slope Pr") << 0x30022 << "slope" << "Pr" << 0.0;
    QTest::newRow("slope Y") << 0x30023 << "slope" << "Y" << 1.0;
    QTest::newRow("saturation") << 0x30030 << "saturation" << "" << 1.0;
    // Not a fixed default: 640 is the isoBase that resetTable() sets, and the 4300 of the next row
    // is its metaKelvin. Changing the values there means changing these rows.
    QTest::newRow("exposure index") << 0x40001 << "exposure" << "" << 640.0;
    QTest::newRow("kelvin") << 0x40002 << "kelvin" << "" << 4300.0;
    QTest::newRow("tint") << 0x40003 << "tint" << "" << 0.0;
    QTest::newRow("gain Pb") << 0x40011 << "gain" << "Pb" << 0.0;
    QTest::newRow("gain Pr") << 0x40012 << "gain" << "Pr" << 0.0;
    QTest::newRow("gain Y") << 0x40013 << "gain" << "Y" << 0.0;
  }

  // Every value starts away from its reset target, so a reset that does nothing cannot pass.
  void resetTable() {
    QFETCH(int, id);
    QFETCH(QString, target);
    QFETCH(QString, component);
    QFETCH(double, expected);
    // A reference to the panel's own values, as is the one to the input section below: after the
    // wait they read what the client wrote.
    CdlParam& cdl = m_panel->cdl;
    cdl.contrast = 0.3;
    cdl.brightness = 0.2;
    cdl.saturation = 1.7;
    fromYPbPr(kStartTriple, cdl.offset);
    fromYPbPr(kStartTriple, cdl.power);
    fromYPbPr(kStartTriple, cdl.slope);
    InputParam& in = m_panel->input;
    in.isoBase = 640;
    in.exposure = 1000;
    in.metaKelvin = 4300;
    in.kelvin = 6100;
    in.tint = 25;
    fromYPbPr(kStartTriple, in.linearGain);
    QVERIFY(connectClient());
    m_hub->send(block(reset(static_cast<std::uint32_t>(id))));
    // One reset makes one write, in whichever section owns the id. Adding both counts lets a
    // single wait serve all rows.
    QVERIFY(QTest::qWaitFor([&] { return m_panel->cdlWrites.size() + m_panel->inputWrites.size() == 1; },
                            guitest::kWaitMs));
    if (!m_panel->inputWrites.empty()) QCOMPARE(m_panel->inputWrites.front().second, 2);

    // Built after the wait, so the map holds copies of the values as the reset left them.
    const std::map<QString, double> scalars{{"contrast", cdl.contrast},     {"brightness", cdl.brightness},
                                            {"saturation", cdl.saturation}, {"exposure", in.exposure},
                                            {"kelvin", in.kelvin},          {"tint", in.tint}};
    if (component.isEmpty()) {
      QCOMPARE(scalars.at(target), expected);
      return;
    }
    // The last branch stands for "gain", the one triple that belongs to the input section.
    const double* triple = target == "offset" ? cdl.offset
                           : target == "power" ? cdl.power
                           : target == "slope" ? cdl.slope
                                               : in.linearGain;
    const YPbPr after = toYPbPr(triple);
    // Resetting one part must leave the other two at their starting values, although all three RGB
    // channels may change. The values have been through RGB and back, hence the small tolerance.
    for (const QString name : {"Y", "Pb", "Pr"}) {
      const double want = name == component ? expected : part(kStartTriple, name);
      if (std::abs(part(after, name) - want) > 1e-7)
        QFAIL(qPrintable(QStringLiteral("%1 is %2, expected %3").arg(name).arg(part(after, name)).arg(want)));
    }
  }

  // Changes are increments added to the starting values of changeTable(): contrast 0.3 + 0.25 =
  // 0.55, and saturation 1.7 - 0.5 = 1.2.
  void changeTable_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<float>("x");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("component");
    QTest::addColumn<double>("expected");
    QTest::newRow("contrast") << 0x20001 << 0.25f << "contrast" << "" << 0.55;
    QTest::newRow("saturation") << 0x30030 << -0.5f << "saturation" << "" << 1.2;
    QTest::newRow("offset Pb") << 0x30001 << 0.125f << "offset" << "Pb" << kStartTriple.pb + 0.125;
    QTest::newRow("slope Y") << 0x30023 << 0.5f << "slope" << "Y" << kStartTriple.y + 0.5;
    QTest::newRow("power Pr") << 0x30012 << -0.25f << "power" << "Pr" << kStartTriple.pr - 0.25;
    QTest::newRow("gain Pr") << 0x40012 << 0.25f << "gain" << "Pr" << kStartTriple.pr + 0.25;
    // Tint is a whole number and fractions are cut toward zero. From 25, +3.7 would give 28.7 and
    // ends at 28; in the next row -30.5 would give -5.5 and ends at -5, where rounding down would
    // give -6.
    QTest::newRow("tint truncated") << 0x40003 << 3.7f << "tint" << "" << 28.0;
    QTest::newRow("tint down") << 0x40003 << -30.5f << "tint" << "" << -5.0;
  }

  void changeTable() {
    QFETCH(int, id);
    QFETCH(float, x);
    QFETCH(QString, target);
    QFETCH(QString, component);
    QFETCH(double, expected);
    CdlParam& cdl = m_panel->cdl;
    cdl.contrast = 0.3;
    cdl.saturation = 1.7;
    fromYPbPr(kStartTriple, cdl.offset);
    fromYPbPr(kStartTriple, cdl.power);
    fromYPbPr(kStartTriple, cdl.slope);
    InputParam& in = m_panel->input;
    in.tint = 25;
    fromYPbPr(kStartTriple, in.linearGain);
    QVERIFY(connectClient());
    m_hub->send(block(change(static_cast<std::uint32_t>(id), x)));
    QVERIFY(QTest::qWaitFor([&] { return m_panel->cdlWrites.size() + m_panel->inputWrites.size() == 1; },
                            guitest::kWaitMs));
    if (component.isEmpty()) {
      const double value = target == "contrast" ? cdl.contrast : target == "saturation" ? cdl.saturation : in.tint;
      // The increments for contrast and saturation are exact as floats, so widening them to double
      // adds no error and the bound can be this tight.
      QVERIFY2(std::abs(value - expected) < 1e-9, qPrintable(QString::number(value)));
      return;
    }
    const double* triple = target == "offset" ? cdl.offset
                           : target == "power" ? cdl.power
                           : target == "slope" ? cdl.slope
                                               : in.linearGain;
    const YPbPr after = toYPbPr(triple);
    for (const QString name : {"Y", "Pb", "Pr"}) {
      // The parts the id does not name must stay where they started.
      const double want = name == component ? expected : part(kStartTriple, name);
      QVERIFY2(std::abs(part(after, name) - want) < 1e-7, qPrintable(name));
    }
  }

  // The wheel's increment reaches the panel times 100: 1.5 becomes 150 and -0.25 becomes -25. A
  // reset of the wheel makes no call.
  void jogWheel() {
    QVERIFY(connectClient());
    m_hub->send(block(change(0x100041, 1.5f) + change(0x100041, -0.25f) + reset(0x100041)));
    QVERIFY(sync());
    QCOMPARE(m_panel->calls, (QStringList{"jog 150", "jog -25"}));
    m_panel->calls.clear();
    m_panel->viewer = false;
    m_hub->send(block(change(0x100041, 1.0f)) + block(action(0x100001)));
    // Without a viewer no call is expected, so a fixed wait stands in for sync(), which depends on
    // a markIn call.
    QTest::qWait(200);
    QVERIFY(m_panel->calls.isEmpty());
  }

  // Ids of a group that name nothing write the section's values back as
  // they were (the CDL group logging "def"); ids of no group are ignored.
  void unknownIds() {
    m_panel->cdl.contrast = 0.3;
    m_panel->input.kelvin = 4300;
    testsupport::LogCapture log;
    QVERIFY(connectClient());
    // Two unknown ids inside the CDL and input groups, then a change and a reset whose ids belong
    // to no group.
    m_hub->send(block(change(0x20005, 1.0f) + change(0x40005, 1.0f) + change(0x50001, 1.0f) + reset(0x10000)));
    QVERIFY(sync());
    // Only the CDL group's id says so.
    QCOMPARE(log.Count("<CUiDelegate::handleParameterChange> def"), 1);
    QCOMPARE(static_cast<int>(m_panel->cdlWrites.size()), 1);
    // The write happened but carries the old value; the same goes for Kelvin below.
    QCOMPARE(m_panel->cdlWrites[0].contrast, 0.3);
    QCOMPARE(static_cast<int>(m_panel->inputWrites.size()), 1);
    QCOMPARE(m_panel->inputWrites[0].first.kelvin, 4300);
    QVERIFY(m_panel->calls.isEmpty());
  }

  // The steps are uneven: one step from 800 is 140 up but 208 down, and from 1000 it is 184 up.
  // The expected results are therefore written out for an isoBase of 800.
  void exposureIndexStep_data() {
    QTest::addColumn<int>("ei");
    QTest::addColumn<float>("x");
    QTest::addColumn<int>("handed");
    QTest::newRow("EI 800 up") << 800 << 1.0f << 940;
    QTest::newRow("EI 800 down") << 800 << -1.0f << 592;
    QTest::newRow("EI 1000 up") << 1000 << 1.0f << 1184;
  }

  void exposureIndexStep() {
    QFETCH(int, ei);
    QFETCH(float, x);
    QFETCH(int, handed);
    m_panel->input.isoBase = 800;
    m_panel->input.exposure = ei;
    QVERIFY(connectClient());
    m_hub->send(block(change(0x40001, x)));
    QVERIFY(QTest::qWaitFor([&] { return m_panel->inputWrites.size() == 1; }, guitest::kWaitMs));
    QCOMPARE(m_panel->inputWrites[0].first.exposure, handed);
    QCOMPARE(m_panel->inputWrites[0].second, 2);
  }

  // The step is in mired: a positive increment lowers Kelvin. Results that
  // are not a positive Kelvin value leave it unchanged, and the blocks after
  // them frame as before.
  void kelvinStep_data() {
    QTest::addColumn<int>("kelvin");
    QTest::addColumn<float>("x");
    QTest::addColumn<int>("expected");
    // Mired is 1,000,000 / Kelvin. 5500 K is 181.82 mired; 10 more gives 191.82, which is 5213 K,
    // and 10 less gives 171.82, which is 5820 K.
    QTest::newRow("+10 mired") << 5500 << 10.0f << 5213;
    QTest::newRow("-10 mired") << 5500 << -10.0f << 5820;
    // A huge mired sum leaves about 0.001 K, which is 0 as a whole number.
    QTest::newRow("to zero") << 5500 << 1.0e9f << 5500;
    // 181.82 - 200 is below zero, and so would be the Kelvin value.
    QTest::newRow("negative") << 5500 << -200.0f << 5500;
    // The increment all but cancels the 181.82 mired, so the quotient is far outside the range of
    // an int.
    QTest::newRow("near infinite") << 5500 << -181.81818f << 5500;
    // 0 K has no mired value, as it would mean dividing by zero.
    QTest::newRow("from zero") << 0 << 5.0f << 0;
  }

  void kelvinStep() {
    QFETCH(int, kelvin);
    QFETCH(float, x);
    QFETCH(int, expected);
    m_panel->input.kelvin = kelvin;
    QVERIFY(connectClient());
    // The tint change in a second block shows that the framing held after a rejected step.
    m_hub->send(block(change(0x40002, x)) + block(change(0x40003, 2.0f)));
    // A rejected step still writes the section back, with Kelvin unchanged, so two writes are
    // expected in every row.
    QVERIFY(QTest::qWaitFor([&] { return m_panel->inputWrites.size() == 2; }, guitest::kWaitMs));
    QCOMPARE(m_panel->inputWrites[0].first.kelvin, expected);
    QCOMPARE(m_panel->inputWrites[1].first.tint, 2);
    QVERIFY(m_client->isConnected());
  }

  // Modes 0 to 3 are Before, After, S By S and Split, as the row names say. An empty call means
  // that the gate holds the action back. The playback, speed, step, skip and playlist rows expect
  // a call in modes 0 and 1 and none in 2 and 3.
  void actionGates_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("playing");
    QTest::addColumn<bool>("monitor");
    QTest::addColumn<QString>("call");
    QTest::newRow("toggle Before") << 0x100001 << 0 << false << false << "play";
    QTest::newRow("toggle After playing") << 0x100001 << 1 << true << false << "play";
    QTest::newRow("toggle S By S") << 0x100001 << 2 << false << false << "";
    QTest::newRow("toggle Split") << 0x100001 << 3 << false << false << "";
    // Start and stop both end in the panel's one play call, so each must look at the playing state
    // first; otherwise a start during playback would stop it.
    QTest::newRow("start stopped") << 0x100002 << 0 << false << false << "play";
    QTest::newRow("start playing") << 0x100002 << 0 << true << false << "";
    QTest::newRow("stop playing") << 0x100003 << 0 << true << false << "play";
    QTest::newRow("stop stopped") << 0x100003 << 0 << false << false << "";
    QTest::newRow("speed down") << 0x100004 << 0 << false << false << "speedDown";
    QTest::newRow("speed up") << 0x100005 << 1 << false << false << "speedUp";
    QTest::newRow("prev mark in") << 0x100008 << 0 << false << false << "prevMarkIn";
    QTest::newRow("next mark in Split") << 0x100009 << 3 << false << false << "";
    QTest::newRow("frame back") << 0x100011 << 0 << false << false << "stepBack 1f";
    QTest::newRow("frame forward") << 0x100012 << 0 << false << false << "stepFwd 1f";
    QTest::newRow("second back") << 0x100013 << 0 << false << false << "stepBack 1s";
    QTest::newRow("second forward") << 0x100014 << 0 << false << false << "stepFwd 1s";
    QTest::newRow("skip back") << 0x100021 << 0 << false << false << "skipBack";
    QTest::newRow("skip forward S By S") << 0x100022 << 2 << false << false << "";
    QTest::newRow("jump mark in") << 0x100031 << 0 << false << false << "jumpMarkIn";
    QTest::newRow("jump mark out") << 0x100032 << 1 << false << false << "jumpMarkOut";
    // Marking has no gate: it runs in Split, while playing and with the monitor on.
    QTest::newRow("mark out Split playing") << 0x100034 << 3 << true << true << "markOut";
    // Switching modes needs playback to be stopped. S By S and Split also need the monitor off,
    // while Before is allowed with it on.
    QTest::newRow("mode Before stopped") << 0x100051 << 3 << false << true << "mode 0";
    QTest::newRow("mode After playing") << 0x100052 << 0 << true << false << "";
    QTest::newRow("mode S By S") << 0x100053 << 0 << false << false << "mode 2";
    QTest::newRow("mode S By S monitor") << 0x100053 << 0 << false << true << "";
    QTest::newRow("mode Split") << 0x100054 << 1 << false << false << "mode 3";
    QTest::newRow("mode Split monitor") << 0x100054 << 1 << false << true << "";
    QTest::newRow("mode Split playing") << 0x100054 << 1 << true << false << "";
    QTest::newRow("add to playlist") << 0x100061 << 0 << false << false << "addToEdl";
    QTest::newRow("playlist play") << 0x100062 << 1 << false << false << "treePlay";
    QTest::newRow("playlist play Split") << 0x100062 << 3 << false << false << "";
    // An id within the action range that names no action.
    QTest::newRow("unknown") << 0x100006 << 0 << false << false << "";
  }

  void actionGates() {
    QFETCH(int, id);
    QFETCH(int, mode);
    QFETCH(bool, playing);
    QFETCH(bool, monitor);
    QFETCH(QString, call);
    m_panel->showMode = mode;
    m_panel->playing = playing;
    m_panel->monitor = monitor;
    QVERIFY(connectClient());
    m_hub->send(block(action(static_cast<std::uint32_t>(id))));
    QVERIFY(sync());
    // sync() has removed its marker, so this also catches an extra call beside the expected one.
    QCOMPARE(m_panel->calls, call.isEmpty() ? QStringList{} : QStringList{call});
  }

  void playlistTreeMissing() {
    // Without a playlist tree the action has nothing to play from; with one, the same id gives
    // treePlay in actionGates().
    m_panel->tree = false;
    QVERIFY(connectClient());
    m_hub->send(block(action(0x100062)));
    QVERIFY(sync());
    QVERIFY(m_panel->calls.isEmpty());
  }

  // Changes and resets for a section that is off are dropped.
  void sectionsOff_data() {
    // The input section has two switches, checkInput and inputEnabled, and either one being off is
    // enough to drop its commands.
    QTest::addColumn<bool>("cdlOn");
    QTest::addColumn<bool>("inputOn");
    QTest::addColumn<bool>("inputEnabled");
    QTest::newRow("CDL off") << false << true << true;
    QTest::newRow("input off") << true << false << true;
    QTest::newRow("input disabled") << true << true << false;
  }

  void sectionsOff() {
    QFETCH(bool, cdlOn);
    QFETCH(bool, inputOn);
    QFETCH(bool, inputEnabled);
    m_panel->cdl.check = cdlOn;
    m_panel->input.checkInput = inputOn;
    m_panel->inputEnabled = inputEnabled;
    QVERIFY(connectClient());
    const QByteArray cdlCommands = change(0x20001, 0.5f) + change(0x30023, 0.5f) + reset(0x30030);
    const QByteArray inputCommands = change(0x40001, 1.0f) + change(0x40013, 0.5f) + reset(0x40002);
    // Both groups share one block, the CDL commands first. Dropped commands must still be stepped
    // over with their arguments, or the input commands behind them would be misread.
    m_hub->send(block(cdlCommands + inputCommands));
    QVERIFY(sync());
    // Three commands make three writes where the section is on, even while the other section is
    // off.
    QCOMPARE(static_cast<int>(m_panel->cdlWrites.size()), cdlOn ? 3 : 0);
    QCOMPARE(static_cast<int>(m_panel->inputWrites.size()), inputOn && inputEnabled ? 3 : 0);
  }

  // Blocks that must end the connection: a command whose arguments pass
  // its block's end, and lengths of 0xFFFF or above 64 KiB. Whatever the
  // hub sends after them is never read as a command.
  void hostileBlocks_data() {
    // cdlWritesBefore counts the complete commands ahead of the broken one; those still take
    // effect.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("cdlWritesBefore");
    // A change needs 8 bytes after its command word, and here a single one is left in the block.
    QTest::newRow("5-byte change") << block(be32(2) + QByteArray(1, '\x01')) << 0;
    // Too short even for a command word.
    QTest::newRow("2-byte block") << block(QByteArray(2, '\x00')) << 0;
    QTest::newRow("reset cut short") << block(be32(3) + QByteArray(3, '\x02')) << 0;
    // The 12-byte change is whole and is applied. The action after it has 2 of the 4 bytes of its
    // id, and that ends the connection.
    QTest::newRow("change then cut action") << block(change(0x20001, 0.5f) + be32(8) + QByteArray(2, '\x00')) << 1;
    QTest::newRow("length 2^31") << be32(0x80000000u) + change(0x20001, 0.5f) << 0;
    // 65535 is refused although it is below the limit; a length of 65536 is accepted, as
    // harmlessBlocks() shows.
    QTest::newRow("length 0xFFFF") << be32(0xFFFF) << 0;
    QTest::newRow("length 64 KiB + 1") << be32(64 * 1024 + 1) << 0;
  }

  void hostileBlocks() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, cdlWritesBefore);
    QVERIFY(connectClient());
    // Valid commands follow in the same write, so they may already be in the client's buffer when
    // it closes. They must not run all the same.
    m_hub->send(bytes + block(change(0x20002, 0.25f)) + block(action(kMarker)));
    QVERIFY(QTest::qWaitFor([&] { return !m_client->isConnected() && m_hub->peerClosed(); }, guitest::kWaitMs));
    // Time for a command that was wrongly kept to show its effect.
    QTest::qWait(100);
    QCOMPARE(static_cast<int>(m_panel->cdlWrites.size()), cdlWritesBefore);
    // The brightness change behind the broken block was not applied.
    QCOMPARE(m_panel->cdl.brightness, 0.0);
    QVERIFY(m_panel->calls.isEmpty());
    // Closed for good: nothing sent later arrives.
    m_hub->send(block(action(kMarker)));
    QTest::qWait(100);
    QVERIFY(m_panel->calls.isEmpty());
  }

  // Blocks that are well formed but carry nothing usable change nothing
  // and keep the framing.
  void harmlessBlocks_data() {
    QTest::addColumn<QByteArray>("bytes");
    // NaN added to a value gives NaN, and no later increment could bring it back, so such a change
    // must not reach the panel. The same holds for infinity in the next row.
    QTest::newRow("NaN increment") << block(change(0x20001, std::numeric_limits<float>::quiet_NaN()));
    QTest::newRow("infinite increment") << block(change(0x30003, std::numeric_limits<float>::infinity()));
    QTest::newRow("empty block") << block({});
    // The argument length of an unknown command is not known either, so the client cannot look for
    // another command behind it; the block's length tells it where to go on.
    QTest::newRow("unknown command") << block(be32(5) + QByteArray(40, '\x07'));
    // 4 bytes of command and 65532 of filling make 65536, the largest length accepted.
    QTest::newRow("64 KiB block") << block(be32(99) + QByteArray(64 * 1024 - 4, '\x02'));
    // These ids have the top bit set and are negative as signed 32-bit numbers. They must match no
    // group.
    QTest::newRow("negative id") << block(change(0xFFFF0001u, 1.0f) + reset(0x80000000u) + action(0xFFFFFFFFu));
  }

  void harmlessBlocks() {
    QFETCH(QByteArray, bytes);
    QVERIFY(connectClient());
    m_hub->send(bytes);
    // The marker arrives in a block of its own, so its success shows that the client found the
    // right end of the bytes before it.
    QVERIFY(sync());
    // No write at all, unlike an unknown id inside a known group, which writes the old values
    // back.
    QVERIFY(m_panel->cdlWrites.empty());
    QVERIFY(m_panel->inputWrites.empty());
    QVERIFY(m_panel->calls.isEmpty());
    QVERIFY(m_client->isConnected());
  }

  // The hub not running: the attempt fails quietly and nothing reaches the
  // panel; no retry.
  void refusedConnectionIsSilent() {
    // A client of its own, since m_client was given the port of a hub that does listen.
    CUiDelegate client(hubtest::unusedPort());
    client.setPanel(m_panel.get());
    testsupport::LogCapture log;
    client.connectToHub();
    // The logged error is the sign that the attempt is over; isConnected() is false before it as
    // well and would tell nothing.
    QVERIFY(QTest::qWaitFor([&] { return log.Written().find("<CUiDelegate::error> ERR") != std::string::npos; },
                            guitest::kWaitMs));
    QTest::qWait(300);  // a retry would have begun
    QVERIFY(!client.isConnected());
    QCOMPARE(log.Count("<CUiDelegate::error> ERR"), 1);
    // Called directly, past the socket: without a connection a change must not reach the panel,
    // even with the CDL section on.
    client.handleParameterChange(0x20001, 1.0f);
    QVERIFY(m_panel->cdlWrites.empty());
  }

  void hubClosesConnection() {
    QVERIFY(connectClient());
    // The hub's end closes first here, the reverse of hostileBlocks(), where the client ends the
    // connection.
    m_hub->closeConnection();
    QVERIFY(QTest::qWaitFor([&] { return !m_client->isConnected(); }, guitest::kWaitMs));
    // Losing an established connection has the same effect as never having had one.
    m_client->handleParameterChange(0x20001, 1.0f);
    QVERIFY(m_panel->cdlWrites.empty());
  }

  // A panel that goes is forgotten; messages after it reach nothing.
  void panelDeleted() {
    QVERIFY(connectClient());
    auto other = std::make_unique<RecordingPanel>();
    m_client->setPanel(other.get());
    // The panel is destroyed without telling the client through setPanel(), which must notice by
    // itself.
    other.reset();
    QCOMPARE(m_client->panel(), nullptr);
    // The request stands last on purpose: its answer shows that the commands ahead of it have been
    // worked through. sync() would not do, as no panel is left to record its marker, and anything
    // behind the request would be dropped.
    m_hub->send(block(change(0x20001, 0.5f) + reset(0x40002) + action(0x100001) + request()));
    QVERIFY(QTest::qWaitFor([&] { return !m_hub->received().isEmpty(); }, guitest::kWaitMs));
    // m_panel was replaced by the second panel, so it must not receive anything either.
    QVERIFY(m_panel->cdlWrites.empty());
    QVERIFY(m_client->isConnected());
  }

  // The application ends while the client is connected: its socket goes
  // with the application, also when the client outlives it.
  void exitWhileConnected_data() {
    QTest::addColumn<QByteArray>("how");
    QTest::newRow("event loop quits") << QByteArray("quit");
    QTest::newRow("application destroyed") << QByteArray("destroy");
  }

  void exitWhileConnected() {
    QFETCH(QByteArray, how);
    // The child connects to this test's hub. m_client stays unconnected here, because the hub
    // accepts just one connection.
    const ChildResult child = runExitChild(m_hub->port(), how);
    QVERIFY2(!child.err.contains("Sanitizer"), child.err.constData());
    QVERIFY2(child.status == 0, qPrintable(QStringLiteral("status %1: %2").arg(child.status).arg(QString::fromUtf8(child.err))));
    // The exact text also shows that the child printed nothing else.
    QCOMPARE(child.out, QByteArray("socket released\n"));
    QVERIFY(m_hub->accepted());
    // Seen from the hub, the child's end of the connection has really closed.
    QVERIFY(QTest::qWaitFor([&] { return m_hub->peerClosed(); }, guitest::kWaitMs));
  }

 private:
  struct ChildResult {
    // Remains -1 if the child could not be started, so the caller's check for 0 fails then too.
    int status = -1;  // the wait status; 0: exited with code 0
    QByteArray out;
    QByteArray err;
  };

  // The program itself in its child mode, started with posix_spawn (the
  // sanitizers of this threaded program follow neither QProcess's
  // vfork-like start nor a thread started after it).
  ChildResult runExitChild(std::uint16_t port, const QByteArray& how) {
    ChildResult result;
    // Holds the child's output files and removes them when the function returns, after they have
    // been read.
    QTemporaryDir dir;
    const QByteArray outPath = QFile::encodeName(dir.filePath("out"));
    const QByteArray errPath = QFile::encodeName(dir.filePath("err"));
    const QByteArray program = QFile::encodeName(QCoreApplication::applicationFilePath());
    std::vector<QByteArray> env;
    // The child inherits this program's environment; the two variables added below tell it which
    // port to use and how to end.
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    env.push_back("QM_HUB_CHILD_PORT=" + QByteArray::number(port));
    env.push_back("QM_HUB_CHILD_EXIT=" + how);
    std::vector<char*> envp;
    // envp points into the strings of env, so env must be complete before this loop and stay
    // unchanged until the child is started.
    for (QByteArray& e : env) envp.push_back(e.data());
    // posix_spawn finds the end of the list by this null entry.
    envp.push_back(nullptr);
    // argv takes writable pointers, so the name gets a copy of its own.
    QByteArray arg0 = program;
    char* argv[] = {arg0.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Output goes to files instead of pipes: this function reads nothing until the child has
    // ended, and a child that filled a pipe would block for good.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.constData(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error code directly. Without a child there is nothing to wait for,
    // and the result keeps its status of -1.
    if (rc != 0) return result;
    int status = 0;
    // A signal can interrupt the wait with EINTR; it is then repeated, so the child is reaped
    // before its files are read.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = status;
    QFile out(dir.filePath("out"));
    // A file that cannot be opened leaves its text empty, and for the standard output the caller's
    // comparison then fails.
    if (out.open(QIODevice::ReadOnly)) result.out = out.readAll();
    QFile err(dir.filePath("err"));
    if (err.open(QIODevice::ReadOnly)) result.err = err.readAll();
    return result;
  }
};

// Hands the test out as a plain QObject, so that its users need no declaration of HubTest.
std::unique_ptr<QObject> makeHubTest() { return std::make_unique<HubTest>(); }

#include "HubTest.moc"
