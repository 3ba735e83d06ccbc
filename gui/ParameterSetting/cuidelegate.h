// The program's client of the control-panel hub, the service through which
// hardware grading panels (trackballs, rings, knobs, keys) reach it: a TCP
// client on 127.0.0.1 that announces the program when the hub asks, and
// turns the hub's parameter changes, resets and key actions into changes of
// the grading panel's cinema tab and into viewer transport commands.
//
// Blocks from the hub: a big-endian uint32 length L and L bytes holding one
// or more commands (int32 id and its arguments). Every block is checked: a
// length of 0xFFFF or above 64 KiB, or a command whose arguments pass the
// end of its block, closes the connection. All of it runs on the GUI thread.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

class IHubPanel;
class QTcpSocket;

class CUiDelegate : public QObject {
  Q_OBJECT

 public:
  static constexpr std::uint16_t kHubPort = 64246;
  // The largest block accepted (64 KiB); 0xFFFF is refused as well.
  static constexpr std::uint32_t kMaxBlock = 64 * 1024;

  // The program's one client: made at the first call, which also connects
  // to the hub; later calls do not connect again. Needs the application
  // object; its socket goes when the application quits.
  static CUiDelegate& getInstance();

  // A client of the hub at 127.0.0.1:port (the program's is getInstance's;
  // tests use one of their own on another loopback port). It connects only
  // through connectToHub.
  explicit CUiDelegate(std::uint16_t port = kHubPort, QObject* parent = nullptr);
  ~CUiDelegate() override;
  CUiDelegate(const CUiDelegate&) = delete;
  CUiDelegate& operator=(const CUiDelegate&) = delete;

  // Starts the connection to the hub. Without a socket (the application has
  // quit) it does nothing.
  void connectToHub();

  // The panel the hub drives (null: none); the most recent one wins. A
  // panel that is destroyed is forgotten.
  void setPanel(IHubPanel* panel) { m_panel = panel; }
  IHubPanel* panel() const { return m_panel; }
  bool isConnected() const { return m_connected; }

  // The three dispatch targets of the hub's commands 2, 3 and 8.
  void handleParameterChange(std::int32_t id, float increment);
  void handleParameterReset(std::int32_t id);
  void handleAction(std::int32_t id);

  // The application definition sent in answer to a definition request:
  // the length word, command 0x81, the application name "Quillmar Version
  // 5.2.0.06040", the program's folder + "/Tangent" and the user's
  // Documents folder + "/Tavrin/Quillmar/Tangent" (each a uint32 byte count
  // and UTF-8 text).
  static QByteArray applicationDefinition();

  // Called by IHubPanel's destructor: every client forgets the panel.
  static void forgetPanel(IHubPanel* panel);

 public slots:
  void readyRead();
  void connected();
  void disconnected();
  void error();
  void sendApplicationDefinition();

 private:
  // Consumes the commands of one whole block; false when the block is
  // malformed (the connection is then closed).
  bool consumeBlock(const QByteArray& block);
  void closeConnection();
  // Disconnects and deletes the socket (the application quits).
  void releaseSocket();
  static void releaseAllSockets();

  std::unique_ptr<QTcpSocket> m_socket;
  std::uint32_t m_pendingBlock = 0;
  bool m_connected = false;
  IHubPanel* m_panel = nullptr;
  std::uint16_t m_port;
};
