// MD5 checksum files of clips: the digest of a clip file (OpenSSL's EVP
// interface), the checksum file written beside the clip in the common
// "<32 hex digits>  <file name>" line form that md5sum reads, and the
// result file of a verification. Any thread.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace md5checksum {

// How a digest ended: the 32 lower-case hex digits, or why there are none.
struct Digest {
  QString hex;      // empty unless the whole file was read
  QString error;    // set when the file could not be read
  bool stopped = false;
};

// The MD5 of the file's bytes. `progress` (may be empty) is called with the
// percentage read after each block; false stops the digest.
Digest md5OfFile(const QString& path, const std::function<bool(int)>& progress);

// The checksum file's text for a clip: one line, the digest, two spaces,
// the clip's file name (the checksum file lies in the clip's folder).
QByteArray checksumFileText(const QString& hex, const QString& clipPath);

// The digest a checksum file names for a clip: the first word of its first
// line when that is 32 hex digits (answered in lower case); empty with
// `error` set otherwise (missing, unreadable or malformed file).
QString readChecksumFile(const QString& path, QString* error);

// The result file's text: the clip path, "  MD5#1" for a match or
// "  MD5#-1" for a mismatch ("  SUM#..." for the card checksum kind), CR LF.
QByteArray resultFileText(const QString& clipPath, bool md5, bool match);

}  // namespace md5checksum
