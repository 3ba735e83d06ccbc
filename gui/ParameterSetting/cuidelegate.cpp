/*
 * Splits the byte stream from the control-panel hub into blocks, decodes the commands in each
 * block and applies them to the registered panel. readyRead waits for a whole block, consumeBlock
 * walks through its commands, and the handle methods choose a target by id. Colour ids take a
 * read, modify, write path: the values are fetched from the panel, changed by the free functions
 * here, and handed back as a set. Action ids become viewer calls. A client gets a socket only if
 * the application object exists when it is built, and a list shared by the clients lets a dying
 * panel or application reach each one.
 */
#include "ParameterSetting/cuidelegate.h"

#include "ParameterSetting/ihubpanel.h"
#include "quillmarsettings.h"
#include "capplog.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpSocket>
#include <QtEndian>
#include <QtGlobal>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Every client alive, so a destroyed panel and the application's end reach
// each of them. GUI thread only.
std::vector<CUiDelegate*>& liveClients() {
  static std::vector<CUiDelegate*> clients;
  return clients;
}

// The application object the sockets' release is registered with.
QCoreApplication* g_releaseRegisteredFor = nullptr;

// Command ids of the hub's blocks.
constexpr std::int32_t kCmdDefinitionRequest = 1;
constexpr std::int32_t kCmdParameterChange = 2;
constexpr std::int32_t kCmdParameterReset = 3;
constexpr std::int32_t kCmdAction = 8;
// The one id here that this client sends; the other four are the ones it accepts.
constexpr std::int32_t kCmdApplicationDefinition = 0x81;

// Needs its own test in readyRead: 65535 is below kMaxBlock (65536), so the size limit alone would
// let it through.
constexpr std::uint32_t kClosingLength = 0xFFFF;

// The colour-difference view of an R/G/B triple (BT.709 coefficients).
enum class Component { Pb, Pr, Y };

void stepTriple(double rgb[3], Component component, bool reset, double increment, double neutral) {
  double y = 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
  double pb = -0.1145721061 * rgb[0] - 0.3854278939 * rgb[1] + 0.5 * rgb[2];
  double pr = 0.5 * rgb[0] - 0.4541529083 * rgb[1] - 0.0458470917 * rgb[2];
  // A reference, so the assignment below changes y, pb or pr itself before the conversion back
  // reads all three.
  double& value = component == Component::Y ? y : (component == Component::Pb ? pb : pr);
  value = reset ? neutral : value + increment;
  // The inverse of the three sums above. The two sets of coefficients must be changed together, or
  // each step would also shift the components it is meant to keep.
  rgb[0] = y + 1.5748 * pr;
  rgb[1] = y - 0.1873242729 * pb - 0.4681242729 * pr;
  rgb[2] = y + 1.8556 * pb;
}

// trunc(value) as an int32, or false when it is not a finite value in range.
bool truncToInt32(double value, std::int32_t& out) {
  // Must come first: NaN makes both range comparisons false and would reach the cast, which is
  // undefined for it. On failure out is left untouched.
  if (!std::isfinite(value)) return false;
  const double t = std::trunc(value);
  // Both int32 limits are exact in a double, and the test is made on the truncated value, so
  // 2147483647.9 still passes as 2147483647.
  if (t < static_cast<double>(std::numeric_limits<std::int32_t>::min()) ||
      t > static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return false;
  out = static_cast<std::int32_t>(t);
  return true;
}

// The CDL group's table; false for an id it does not name.
bool applyCdl(CdlParam& cdl, std::int32_t id, bool reset, double x) {
  // With reset set, x is ignored and the value goes to its neutral. An unknown id leaves cdl
  // unchanged.
  switch (id) {
    case 0x20001: cdl.contrast = reset ? 0.0 : cdl.contrast + x; return true;
    case 0x20002: cdl.brightness = reset ? 0.0 : cdl.brightness + x; return true;
    case 0x30001: stepTriple(cdl.offset, Component::Pb, reset, x, 0.0); return true;
    case 0x30002: stepTriple(cdl.offset, Component::Pr, reset, x, 0.0); return true;
    case 0x30003: stepTriple(cdl.offset, Component::Y, reset, x, 0.0); return true;
    case 0x30011: stepTriple(cdl.power, Component::Pb, reset, x, 0.0); return true;
    case 0x30012: stepTriple(cdl.power, Component::Pr, reset, x, 0.0); return true;
    // Y is neutral at 1 here while Pb and Pr are neutral at 0, so resetting all three ids brings
    // the triple to (1, 1, 1). The same holds for slope; offset ends at (0, 0, 0).
    case 0x30013: stepTriple(cdl.power, Component::Y, reset, x, 1.0); return true;
    case 0x30021: stepTriple(cdl.slope, Component::Pb, reset, x, 0.0); return true;
    case 0x30022: stepTriple(cdl.slope, Component::Pr, reset, x, 0.0); return true;
    case 0x30023: stepTriple(cdl.slope, Component::Y, reset, x, 1.0); return true;
    case 0x30030: cdl.saturation = reset ? 1.0 : cdl.saturation + x; return true;
    default: return false;
  }
}

// Exposure index one increment of third stops away from the nearest whole
// third stop, in single precision. Unchanged when the values give no
// positive index.
void stepExposure(InputParam& input, float x) {
  // The logarithm and the division below need both values positive.
  if (input.isoBase <= 0 || input.exposure <= 0) return;
  const float step = std::pow(2.0f, 1.0f / 3.0f);
  const float iso = static_cast<float>(input.isoBase);
  // n is the present distance from isoBase in third stops, rounded to the nearest whole number by
  // adding 0.5 before floor. Rounding first keeps the truncation of earlier results from building
  // up over many steps.
  const float n = std::floor(std::log(static_cast<float>(input.exposure) / iso) / std::log(step) + 0.5f);
  // With isoBase and exposure both 800 and x = 1, n is 0 and the value is 800 * 2^(0.7/3), about
  // 940.4, stored as 940. From 940, n rounds to 1, and the next step gives 1184.
  const float value = std::pow(step, x + n - 0.3f) * iso;
  std::int32_t exposure = 0;
  if (truncToInt32(value, exposure) && exposure > 0) input.exposure = exposure;
}

// Kelvin one increment of mired away. A non-positive or non-finite result
// (or one beyond int32) leaves Kelvin as it is.
void stepKelvin(InputParam& input, float x) {
  // Zero would be a division by zero in the mired conversion.
  if (input.kelvin == 0) return;
  // Mired is 1000000 / Kelvin, so a positive x lowers Kelvin. 5000 K is 200 mired; with x = 10 it
  // becomes 210 mired, about 4761.9 K, stored as 4761. A mired sum of zero gives infinity, which
  // truncToInt32 refuses.
  const double kelvin = 1000000.0 / (1000000.0 / static_cast<double>(input.kelvin) + static_cast<double>(x));
  std::int32_t value = 0;
  if (truncToInt32(kelvin, value) && value > 0) input.kelvin = value;
}

// The sum is truncated toward zero, so 10 and 2.7 give 12. A sum outside int32 leaves the tint as
// it is.
void stepTint(InputParam& input, float x) {
  std::int32_t value = 0;
  if (truncToInt32(static_cast<float>(input.tint) + x, value)) input.tint = value;
}

// The input group: the linear-gain triple (low byte 0x1n) or exposure
// index, Kelvin and tint; other ids change nothing.
void applyInput(InputParam& input, std::int32_t id, bool reset, float x) {
  // Looks only at bits 4 to 7, so 0x40011 to 0x40013 land here while 0x40001 to 0x40003 have 0
  // there and go on to the second switch.
  if (((id >> 4) & 0xF) == 1) {
    switch (id & 0xF) {
      case 1: stepTriple(input.linearGain, Component::Pb, reset, x, 0.0); break;
      case 2: stepTriple(input.linearGain, Component::Pr, reset, x, 0.0); break;
      case 3: stepTriple(input.linearGain, Component::Y, reset, x, 0.0); break;
      default: break;
    }
    return;
  }
  switch (id) {
    case 0x40001:
      // Exposure and Kelvin return to values carried in the same InputParam, not to fixed
      // constants, so the struct must have been filled by the panel first.
      if (reset) input.exposure = input.isoBase;
      else stepExposure(input, x);
      break;
    case 0x40002:
      if (reset) input.kelvin = input.metaKelvin;
      else stepKelvin(input, x);
      break;
    case 0x40003:
      if (reset) input.tint = 0;
      else stepTint(input, x);
      break;
    default: break;
  }
}

// Big-endian, the order in which consumeBlock and readyRead decode words.
void appendUInt32(QByteArray& out, std::uint32_t value) {
  char word[4];
  qToBigEndian(value, word);
  out.append(word, 4);
}

void appendByteArray(QByteArray& out, const QByteArray& bytes) {
  // The count is in bytes and does not include its own four.
  appendUInt32(out, static_cast<std::uint32_t>(bytes.size()));
  out.append(bytes);
}

}  // namespace

// The derived panel is already destroyed when this runs, so forgetPanel may only compare the
// address and must not call into the panel.
IHubPanel::~IHubPanel() { CUiDelegate::forgetPanel(this); }

CUiDelegate& CUiDelegate::getInstance() {
  static CUiDelegate instance;
  // Set before connecting, so the connection is attempted once even if it fails; a later retry has
  // to call connectToHub.
  static bool started = false;
  if (!started) {
    started = true;
    instance.connectToHub();
  }
  return instance;
}

CUiDelegate::CUiDelegate(std::uint16_t port, QObject* parent) : QObject(parent), m_port(port) {
  // Calling liveClients here completes the list before a static client finishes construction.
  // Statics are destroyed in reverse order, so the list still exists when that client's destructor
  // removes itself from it.
  liveClients().push_back(this);
  QCoreApplication* app = QCoreApplication::instance();
  // Without an application object the client stays in the list but has no socket, and connectToHub
  // does nothing.
  if (app == nullptr) return;
  m_socket = std::make_unique<QTcpSocket>();
  // The socket must not outlive the application object: it goes when the
  // event loop ends, or at the latest when the application object is
  // destroyed (this client may be a function-local static that lives on).
  connect(app, &QCoreApplication::aboutToQuit, this, &CUiDelegate::releaseSocket);
  // Registers the routine once per application object, however many clients are made.
  if (g_releaseRegisteredFor != app) {
    g_releaseRegisteredFor = app;
    qAddPostRoutine(&CUiDelegate::releaseAllSockets);
  }
}

CUiDelegate::~CUiDelegate() {
  // Done while the object is still whole, so no socket signal can reach a half-destroyed client.
  releaseSocket();
  auto& clients = liveClients();
  clients.erase(std::remove(clients.begin(), clients.end(), this), clients.end());
}

void CUiDelegate::forgetPanel(IHubPanel* panel) {
  for (CUiDelegate* client : liveClients())
    if (client->m_panel == panel) client->m_panel = nullptr;
}

void CUiDelegate::releaseAllSockets() {
  // Cleared so that a later application object registers again, even if it is allocated at the
  // same address.
  g_releaseRegisteredFor = nullptr;
  for (CUiDelegate* client : liveClients()) client->releaseSocket();
}

void CUiDelegate::releaseSocket() {
  m_connected = false;
  m_pendingBlock = 0;
  if (!m_socket) return;
  // Must precede abort, which can emit signals that would run this client's slots in the middle of
  // the release.
  m_socket->disconnect(this);
  m_socket->abort();
  m_socket.reset();
}

// Returns before the connection exists; m_connected turns true only when the socket reports it
// through connected. Qt::UniqueConnection keeps a repeated call from attaching the slots twice,
// which would run each of them twice per signal.
void CUiDelegate::connectToHub() {
  if (!m_socket) return;
  QTcpSocket* socket = m_socket.get();
  connect(socket, &QTcpSocket::readyRead, this, &CUiDelegate::readyRead, Qt::UniqueConnection);
  connect(socket, &QTcpSocket::connected, this, &CUiDelegate::connected, Qt::UniqueConnection);
  connect(socket, &QTcpSocket::disconnected, this, &CUiDelegate::disconnected, Qt::UniqueConnection);
  connect(socket, &QTcpSocket::errorOccurred, this, &CUiDelegate::error, Qt::UniqueConnection);
  // A new stream starts with a length word, so a length left from a block cut short must not be
  // applied to it.
  m_pendingBlock = 0;
  socket->connectToHost(QHostAddress(QHostAddress::LocalHost), m_port, QIODevice::ReadWrite);
}

void CUiDelegate::connected() {
  CAppLog::write(CAppLog::LOG_INFO, "cuidelegate", __LINE__, "CUiDelegate::connected", "CONNECTED");
  m_connected = true;
}

void CUiDelegate::disconnected() {
  CAppLog::write(CAppLog::LOG_INFO, "cuidelegate", __LINE__, "CUiDelegate::disconnected", "DISCONNECTED");
  // No reconnection is started here or in error.
  m_connected = false;
  if (m_socket) m_socket->close();
}

void CUiDelegate::error() {
  CAppLog::write(CAppLog::LOG_INFO, "cuidelegate", __LINE__, "CUiDelegate::error", "ERR");
  m_connected = false;
  if (m_socket) m_socket->close();
}

void CUiDelegate::closeConnection() {
  m_pendingBlock = 0;
  m_connected = false;
  if (m_socket) m_socket->close();
}

// Runs whenever bytes arrive, which may be part of a block or several blocks. m_pendingBlock
// carries the state between calls: 0 means the length word is still to be read, any other value is
// the length of the block being awaited. The loop goes on until too few bytes are left, since no
// further signal is due for bytes already buffered.
void CUiDelegate::readyRead() {
  while (m_socket) {
    if (m_pendingBlock == 0) {
      if (m_socket->bytesAvailable() < 4) return;
      char word[4];
      if (m_socket->read(word, 4) != 4) {
        closeConnection();
        return;
      }
      m_pendingBlock = qFromBigEndian<std::uint32_t>(word);
    }
    // Tested before waiting for the body, so a refused length closes the connection at once.
    if (m_pendingBlock == kClosingLength || m_pendingBlock > kMaxBlock) {
      closeConnection();
      return;
    }
    // The bytes stay in the socket's buffer and the length in m_pendingBlock until the next call.
    if (m_socket->bytesAvailable() < static_cast<qint64>(m_pendingBlock)) return;
    // An empty block has nothing to consume, and m_pendingBlock is already 0, so the next pass
    // reads a new length word.
    if (m_pendingBlock == 0) continue;
    const qint64 size = m_pendingBlock;
    const QByteArray block = m_socket->read(size);
    // Cleared before the commands run, so code reached from a handler finds the reader at the
    // start of the next length word.
    m_pendingBlock = 0;
    if (block.size() != size || !consumeBlock(block)) {
      closeConnection();
      return;
    }
  }
}

// Commands take effect as they are decoded, so those ahead of a malformed one stay applied even
// though the result is false. A 20-byte block can hold a change (12 bytes: id and two arguments)
// and then a reset (8 bytes), taking pos from 0 to 12 to 20.
bool CUiDelegate::consumeBlock(const QByteArray& block) {
  const char* data = block.constData();
  const qsizetype size = block.size();
  qsizetype pos = 0;
  // Every argument is checked against the block's end before it is read.
  auto take = [&](std::uint32_t& value) {
    // On failure neither value nor pos changes.
    if (size - pos < 4) return false;
    value = qFromBigEndian<std::uint32_t>(data + pos);
    pos += 4;
    return true;
  };
  while (pos < size) {
    std::uint32_t word = 0;
    if (!take(word)) return false;
    const auto command = static_cast<std::int32_t>(word);
    if (command == kCmdDefinitionRequest) {
      // The rest of the block is dropped.
      sendApplicationDefinition();
      return true;
    }
    if (command == kCmdParameterChange) {
      std::uint32_t id = 0;
      std::uint32_t bits = 0;
      // Checks both arguments together, which is why the two take calls need no test of their own.
      if (size - pos < 8) return false;
      take(id);
      take(bits);
      // The increment travels as the bit pattern of a float in a big-endian word: 0x3F800000 is
      // 1.0.
      handleParameterChange(static_cast<std::int32_t>(id), std::bit_cast<float>(bits));
    } else if (command == kCmdParameterReset || command == kCmdAction) {
      std::uint32_t id = 0;
      if (!take(id)) return false;
      if (command == kCmdParameterReset) handleParameterReset(static_cast<std::int32_t>(id));
      else handleAction(static_cast<std::int32_t>(id));
    } else {
      // Unknown commands: the rest of the block is dropped.
      return true;
    }
    // A handler may have ended the connection (or the application).
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState) return true;
  }
  return true;
}

// The body is built first because its length goes in front of it. The name is 28 bytes, so with
// folder texts of a and b bytes the leading word is 44 + a + b: 4 for the command, 32 for the name
// and its count, and 4 more for each folder's count.
QByteArray CUiDelegate::applicationDefinition() {
  const QString name = QStringLiteral("Quillmar") + QLatin1Char(' ') + QStringLiteral("Version 5.2.0.06040");
  const QString systemMaps = QCoreApplication::applicationDirPath() + QStringLiteral("/Tangent");
  const QString userMaps = QuillmarSettings::programFolder() + QStringLiteral("/Tangent");
  QByteArray body;
  appendUInt32(body, static_cast<std::uint32_t>(kCmdApplicationDefinition));
  appendByteArray(body, name.toUtf8());
  appendByteArray(body, systemMaps.toUtf8());
  appendByteArray(body, userMaps.toUtf8());
  QByteArray message;
  appendByteArray(message, body);
  return message;
}

void CUiDelegate::sendApplicationDefinition() {
  // Public and callable at any time, so it tests the socket's own state before writing.
  if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState) return;
  m_socket->write(applicationDefinition());
}

void CUiDelegate::handleParameterChange(std::int32_t id, float increment) {
  if (!m_connected || m_panel == nullptr) return;
  // The increment comes from the peer: NaN or infinity would poison every
  // value it reaches.
  if (!std::isfinite(increment)) return;
  // Ids 0x20000 to 0x3FFFF go to the CDL group, 0x40000 to 0x4FFFF to the input group, and
  // 0x100041 alone to the jog; others are ignored.
  if (id >= 0x20000 && id <= 0x3FFFF) {
    CdlParam cdl;
    m_panel->getCinemaCdl(cdl);
    // The values are edited in a local copy, and nothing is written back when check is false after
    // the fetch.
    if (!cdl.check) return;
    if (!applyCdl(cdl, id, false, increment))
      CAppLog::write(CAppLog::LOG_INFO, "cuidelegate", __LINE__, "CUiDelegate::handleParameterChange", "def");
    // Also reached for an id applyCdl does not know; the panel then gets back the values it gave.
    m_panel->setCinemaCdl(cdl);
  } else if ((id >> 16) == 4) {
    InputParam input;
    m_panel->getCinemaInput(input);
    if (!input.checkInput || !m_panel->cinemaInputEnabled()) return;
    applyInput(input, id, false, increment);
    m_panel->setCinemaInput(input, 2);
  } else if (id == 0x100041) {
    std::int32_t frames = 0;
    // An increment of 0.25 jogs by 25, and the part below one is dropped. The multiplication may
    // overflow to infinity, which truncToInt32 refuses.
    if (m_panel->hasClipViewer() && truncToInt32(increment * 100.0f, frames)) m_panel->jogPlayPosition(frames);
  }
}

// Follows the same path as a change, with a zero increment that the reset branches ignore. The jog
// id has no reset and does nothing here.
void CUiDelegate::handleParameterReset(std::int32_t id) {
  if (!m_connected || m_panel == nullptr) return;
  if (id >= 0x20000 && id <= 0x3FFFF) {
    CdlParam cdl;
    m_panel->getCinemaCdl(cdl);
    if (!cdl.check) return;
    if (!applyCdl(cdl, id, true, 0.0))
      CAppLog::write(CAppLog::LOG_INFO, "cuidelegate", __LINE__, "CUiDelegate::handleParameterReset", "def");
    m_panel->setCinemaCdl(cdl);
  } else if ((id >> 16) == 4) {
    InputParam input;
    m_panel->getCinemaInput(input);
    if (!input.checkInput || !m_panel->cinemaInputEnabled()) return;
    applyInput(input, id, true, 0.0f);
    m_panel->setCinemaInput(input, 2);
  }
}

void CUiDelegate::handleAction(std::int32_t id) {
  IHubPanel* const p = m_panel;
  if (p == nullptr || !p->hasClipViewer()) return;
  // Mode and playing state are read once, before the switch, so each case decides on the state
  // from before its own call.
  const int mode = p->viewerShowMode();
  // In any other mode the play, step, skip and jump keys do nothing, while marks and mode changes
  // have their own conditions.
  const bool transport = mode == 0 || mode == 1;
  const bool playing = p->viewerIsPlaying();
  switch (id) {
    case 0x100001: if (transport) p->onPlayBtnClicked(); break;
    // This key and the next make the same call as 0x100001 but filter it by playing state, so a
    // repeated 0x100002 during playback does nothing.
    case 0x100002: if (transport && !playing) p->onPlayBtnClicked(); break;
    case 0x100003: if (transport && playing) p->onPlayBtnClicked(); break;
    case 0x100004: if (transport) p->onPlaySpeedDownBtnClicked(); break;
    case 0x100005: if (transport) p->onPlaySpeedUpBtnClicked(); break;
    case 0x100008: if (transport) p->gotoPrevClipMarkIn(); break;
    case 0x100009: if (transport) p->gotoNextClipMarkIn(); break;
    case 0x100011: if (transport) p->onStepBackwardBtnClicked(false); break;
    case 0x100012: if (transport) p->onStepForwardBtnClicked(false); break;
    case 0x100013: if (transport) p->onStepBackwardBtnClicked(true); break;
    case 0x100014: if (transport) p->onStepForwardBtnClicked(true); break;
    case 0x100021: if (transport) p->onSkipBackwardBtnClicked(); break;
    case 0x100022: if (transport) p->onSkipForwardBtnClicked(); break;
    case 0x100031: if (transport) p->onJumpToMarkInBtnClicked(); break;
    case 0x100032: if (transport) p->onJumpToMarkOutBtnClicked(); break;
    case 0x100033: p->onMarkInBtnClicked(); break;
    case 0x100034: p->onMarkOutBtnClicked(); break;
    case 0x100051: if (!playing) p->slotChangeMode(0); break;
    case 0x100052: if (!playing) p->slotChangeMode(1); break;
    // Modes 2 and 3 need playback stopped and also no monitor output; modes 0 and 1 need only the
    // former.
    case 0x100053: if (!playing && !p->viewerMonitorOutput()) p->slotChangeMode(2); break;
    case 0x100054: if (!playing && !p->viewerMonitorOutput()) p->slotChangeMode(3); break;
    case 0x100061: if (transport) p->slotAddPlayClipToEdl(); break;
    case 0x100062: if (transport && p->hasPlaylistTree()) p->playlistTreeSlotPlay(); break;
    default: break;
  }
}
