// Helpers of the mail tests: the subject of a message head with RFC 2047
// words decoded, test certificates made by the openssl tool, and the
// python interpreter that has aiosmtpd.
#pragma once

#include <QByteArray>
#include <QString>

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

// Runs a program to its end (60 s bound); false when it fails to start,
// times out or exits other than 0. output receives standard output.
bool runProgram(const QString& program, const QStringList& arguments, QByteArray* output = nullptr,
                const QByteArray& input = QByteArray());

// The Debian python3 when it has aiosmtpd ("/usr/bin/python3" before the
// first "python3" on PATH); empty when none has it.
QString pythonWithAiosmtpd();

}  // namespace sendmailtest
