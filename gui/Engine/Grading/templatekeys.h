// Key-by-key reading and writing of one section of a template file, shared
// by the template kinds. A Reader stops at the first required key that is
// missing (every later call does nothing) and skips keys that the file's
// version predates, leaving their members as they were; a Writer stops at
// the first write that fails.
#pragma once

#include "WindowPropertyConfig/cxmlpropertyfile.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>

namespace templatekeys {

QString realText(double value);
bool readBool(const CXmlPropertyFile& file, const QString& section, const QString& key, bool& value);
bool readDouble(const CXmlPropertyFile& file, const QString& section, const QString& key, double& value);
bool writeBool(CXmlPropertyFile& file, const QString& section, const QString& key, bool value);
bool writeDouble(CXmlPropertyFile& file, const QString& section, const QString& key, double value);

// Splits a list value at "," (empty parts kept) and parses its first count
// parts as single-precision numbers into out; false (out untouched) when the
// list holds fewer than count parts.
bool parseReals(const QString& text, int count, float* out);
// count reals joined by ",".
QString joinReals(const float* values, int count);

class Reader {
 public:
  Reader(const CXmlPropertyFile& file, QString section, double version)
      : m_file(file), m_section(std::move(section)), m_version(version) {}

  bool ok() const { return m_ok; }
  void fail() { m_ok = false; }
  double version() const { return m_version; }
  // True when the key is to be read at this version (and nothing failed).
  bool wanted(double from) const { return m_ok && m_version >= from; }

  // Required keys (from the version `from` on).
  void flag(const QString& key, bool& value, double from = 0.0);
  void integer(const QString& key, std::int32_t& value, double from = 0.0);
  void real(const QString& key, double& value, double from = 0.0);
  void real(const QString& key, float& value, double from = 0.0);
  void text(const QString& key, QString& value, double from = 0.0);
  void text(const QString& key, std::wstring& value, double from = 0.0);
  // Reads the key and answers whether it exists; does not fail the read.
  bool probeFlag(const QString& key, bool& value);
  bool probeInteger(const QString& key, std::int32_t& value);
  bool probeText(const QString& key, QString& value);

 private:
  void check(bool found) {
    if (!found) m_ok = false;
  }

  const CXmlPropertyFile& m_file;
  QString m_section;
  double m_version;
  bool m_ok = true;
};

class Writer {
 public:
  Writer(CXmlPropertyFile& file, QString section) : m_file(file), m_section(std::move(section)) {}

  bool ok() const { return m_ok; }
  void flag(const QString& key, bool value);
  void integer(const QString& key, std::int32_t value);
  void real(const QString& key, double value);
  void text(const QString& key, const QString& value);
  void text(const QString& key, const std::wstring& value) { text(key, QString::fromStdWString(value)); }

 private:
  CXmlPropertyFile& m_file;
  QString m_section;
  bool m_ok = true;
};

}  // namespace templatekeys
