// Helpers of the mail tests: the subject of a message head with RFC 2047
// words decoded, test certificates made by the openssl tool, and the
// python interpreter that has aiosmtpd.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <memory>

namespace sendmailtest {

// The "Subject: " header of a message head (CR LF lines), unfolded, with
// "=?UTF-8?B?...?=" words decoded (blanks between two such words dropped).
QString decodedSubject(const QByteArray& head);

struct TestCertificates {
  bool ok = false;
  QString error;
  QString caFile;          // the test CA
  QString serverCert;      // for 127.0.0.1 and localhost, signed by the CA
  QString serverKey;
  QString selfSignedCert;  // the same names, signed by itself
  QString selfSignedKey;
};

// Makes a CA, a server certificate it signs and a self-signed one in folder.
TestCertificates makeTestCertificates(const QString& folder);

// Runs a program to its end (60 s bound, guitest::runTool); false when it
// fails to start, times out or exits other than 0. output receives standard
// output.
bool runProgram(const QString& program, const QStringList& arguments, QByteArray* output = nullptr);

// The Debian python3 when it has aiosmtpd ("/usr/bin/python3" before the
// first "python3" on PATH); empty when none has it.
QString pythonWithAiosmtpd();

// The scripts of the local SMTP server the delivery tests run (aiosmtpd on
// 127.0.0.1, an ephemeral port printed on its first line) and of the
// reader of one stored mail (python's email package, JSON on stdout).
// Serves until its standard input closes; each mail's bytes as received
// (after the server's unstuffing) go to mail-N.eml, its envelope to
// mail-N.json.
inline constexpr char kLocalSmtpServerScript[] = R"PY(
import asyncio, json, os, socket, sys
from aiosmtpd.smtp import SMTP

out = sys.argv[1]

class Keeper:
    def __init__(self):
        self.count = 0
    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(out, "mail-%d" % self.count)
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content)
        with open(base + ".json", "w") as f:
            json.dump({"from": envelope.mail_from, "to": envelope.rcpt_tos}, f)
        return "250 OK"

async def main():
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.bind(("127.0.0.1", 0))
    sock.listen(8)
    keeper = Keeper()
    loop = asyncio.get_running_loop()
    server = await loop.create_server(lambda: SMTP(keeper, hostname="test.local"), sock=sock)
    print(sock.getsockname()[1], flush=True)
    await loop.run_in_executor(None, sys.stdin.read)
    server.close()
    await server.wait_closed()

asyncio.run(main())
)PY";

// Reads one stored mail with the email package and prints what it found;
// "to_addresses" are the To header's addresses as the package's current
// policy (that of mail readers) parses them.
inline constexpr char kMailParseScript[] = R"PY(
import email, email.header, email.policy, email.utils, json, sys
raw = open(sys.argv[1], "rb").read()
msg = email.message_from_bytes(raw)
body = msg.get_payload(decode=True)
print(json.dumps({
    "to": msg["To"],
    "to_addresses": [a.addr_spec for a in email.message_from_bytes(raw, policy=email.policy.default)["To"].addresses],
    "from": msg["From"],
    "subject": str(email.header.make_header(email.header.decode_header(msg["Subject"]))),
    "date": email.utils.parsedate_to_datetime(msg["Date"]).isoformat(),
    "type": msg.get_content_type(),
    "charset": msg.get_content_charset(),
    "headers": list(msg.keys()),
    "defects": [str(d) for d in msg.defects],
    "body": body.decode("utf-8"),
    "bare_lf": b"\n" in raw.replace(b"\r\n", b""),
    "bare_cr": b"\r" in raw.replace(b"\r\n", b""),
}))
)PY";

// The local SMTP server above, run by python from folder (through the
// shell, as guitest::runTool runs programs): both scripts are written
// there, the mails stored in folder/spool, and what the server prints in
// folder/server.out and folder/server.err.
class LocalSmtpServer {
 public:
  // False, with the reason in error, when a script cannot be written or the
  // server does not start and print its port within 20 s.
  bool start(const QString& python, const QString& folder, QString* error);
  // Closes the server's standard input and waits for its end; true when it
  // ended with 0.
  bool stop();
  int port() const { return m_port; }
  const QString& spool() const { return m_spool; }
  const QString& parseScript() const { return m_parseScript; }

 private:
  struct ClosePipe {
    void operator()(std::FILE* pipe) const { ::pclose(pipe); }
  };
  // The server's standard input.
  std::unique_ptr<std::FILE, ClosePipe> m_input;
  QString m_spool, m_parseScript;
  int m_port = 0;
};

}  // namespace sendmailtest
