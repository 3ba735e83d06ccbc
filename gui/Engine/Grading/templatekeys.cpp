/*
 * Converts single values of a template section to and from their stored form and adds a running
 * success flag on top. The free functions do one conversion and report whether the key existed or
 * the write succeeded. Reader and Writer call these, or the property file directly, with their own
 * section and fold the answer into m_ok, so a caller can list many keys in a row and ask ok() once
 * at the end. Reals travel as text, flags as the integers 1 and 0.
 */
#include "Engine/Grading/templatekeys.h"

namespace templatekeys {

// A precision of -1 gives Qt's default of six significant digits, so 1.2345678 is written as
// 1.23457.
QString realText(double value) { return QStringLiteral("%1").arg(value, 0, 'g', -1); }

// Only a stored 1 counts as true. A missing key sets value to false instead of leaving it as it
// was.
bool readBool(const CXmlPropertyFile& file, const QString& section, const QString& key, bool& value) {
  int number = 0;
  const bool found = file.readInt(section, key, number);
  value = found && number == 1;
  return found;
}

bool readDouble(const CXmlPropertyFile& file, const QString& section, const QString& key, double& value) {
  QString text;
  if (!file.readString(section, key, text)) return false;
  // Parsing goes through float, so the result has single precision even though it is returned as a
  // double. A missing key has already returned above with value untouched.
  value = static_cast<double>(text.toFloat());  // 0 when not a number
  return true;
}

bool writeBool(CXmlPropertyFile& file, const QString& section, const QString& key, bool value) {
  return file.writeInt(section, key, value ? 1 : 0);
}

bool writeDouble(CXmlPropertyFile& file, const QString& section, const QString& key, double value) {
  return file.writeString(section, key, realText(value));
}

bool parseReals(const QString& text, int count, float* out) {
  const QStringList parts = text.split(QLatin1Char(','), Qt::KeepEmptyParts);
  if (parts.size() < count) return false;
  // Parts beyond count are ignored, and an empty or unreadable part becomes 0: with count 3,
  // "1,,2" gives 1, 0 and 2.
  for (int i = 0; i < count; ++i) out[i] = parts[i].toFloat();
  return true;
}

QString joinReals(const float* values, int count) {
  QStringList parts;
  parts.reserve(count);
  for (int i = 0; i < count; ++i) parts.append(realText(static_cast<double>(values[i])));
  return parts.join(QLatin1Char(','));
}

void Reader::flag(const QString& key, bool& value, double from) {
  if (wanted(from)) check(readBool(m_file, m_section, key, value));
}

void Reader::integer(const QString& key, std::int32_t& value, double from) {
  if (!wanted(from)) return;
  int number = 0;
  const bool found = m_file.readInt(m_section, key, number);
  value = number;  // -1 for a missing key
  check(found);
}

void Reader::real(const QString& key, double& value, double from) {
  if (wanted(from)) check(readDouble(m_file, m_section, key, value));
}

void Reader::real(const QString& key, float& value, double from) {
  if (!wanted(from)) return;
  // Starts from the present value because readDouble leaves its target alone for a missing key;
  // the assignment below then puts the same number back.
  double wide = static_cast<double>(value);
  check(readDouble(m_file, m_section, key, wide));
  value = static_cast<float>(wide);
}

void Reader::text(const QString& key, QString& value, double from) {
  if (wanted(from)) check(m_file.readString(m_section, key, value));
}

void Reader::text(const QString& key, std::wstring& value, double from) {
  if (!wanted(from)) return;
  QString text;
  check(m_file.readString(m_section, key, text));
  value = text.toStdWString();
}

// A missing key sets value to false here, while the other two probes leave their value unchanged.
bool Reader::probeFlag(const QString& key, bool& value) { return m_ok && readBool(m_file, m_section, key, value); }

bool Reader::probeInteger(const QString& key, std::int32_t& value) {
  if (!m_ok) return false;
  int number = 0;
  const bool found = m_file.readInt(m_section, key, number);
  if (found) value = number;
  return found;
}

bool Reader::probeText(const QString& key, QString& value) {
  if (!m_ok) return false;
  QString text;
  const bool found = m_file.readString(m_section, key, text);
  if (found) value = text;
  return found;
}

void Writer::flag(const QString& key, bool value) {
  if (m_ok) m_ok = writeBool(m_file, m_section, key, value);
}

void Writer::integer(const QString& key, std::int32_t value) {
  if (m_ok) m_ok = m_file.writeInt(m_section, key, value);
}

void Writer::real(const QString& key, double value) {
  if (m_ok) m_ok = writeDouble(m_file, m_section, key, value);
}

void Writer::text(const QString& key, const QString& value) {
  if (m_ok) m_ok = m_file.writeString(m_section, key, value);
}

}  // namespace templatekeys
