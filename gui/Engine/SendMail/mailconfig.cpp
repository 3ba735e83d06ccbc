/*
 * Reads and writes the mail account and the address book through one CXmlPropertyFile, held by a
 * single global object that lives from create to destroy. Saving sets the values in that object
 * first and then writes the file once. The password is enciphered on its way in and deciphered on
 * its way out, with a cipher built from the settings for each call.
 */
#include "Engine/SendMail/mailconfig.h"

#include "Engine/SendMail/stringcipher.h"
#include "WindowPropertyConfig/cxmlpropertyfile.h"
#include "capplog.h"
#include "quillmarsettings.h"

#include <QFile>
#include <QRegularExpression>

#include <sys/stat.h>

namespace {

constexpr const char* kMailConfigSource = "Engine\\SendMail\\mailconfig";
const QString kServerSection = QStringLiteral("Mail_Server");
const QString kAddressSection = QStringLiteral("Address");
const QString kAddressKey = QStringLiteral("mail_address");

MailConfig* g_instance = nullptr;

// The key text: put together here, never kept as one string in the program.
QByteArray builtInKeyText() {
  // The arrays have no terminating zero, so sizeof gives exactly the characters listed and the
  // text has 4 + 4 + 3 = 11 bytes.
  QByteArray text;
  const char first[] = {'Q', 'm', 'R', '7'};
  const char second[] = {'w', '!', 'k', 'e'};
  const char third[] = {'2', 'T', 'z'};
  text.append(first, sizeof first);
  text.append(second, sizeof second);
  text.append(third, sizeof third);
  return text;
}

// The key text and table: Quillmar.ini's when set and well-formed, else
// the built-in ones.
StringCipher makeCipher() {
  StringCipher::Table table = StringCipher::defaultTable();
  const QString tableText = QuillmarSettings::value(QString::fromLatin1(MailConfig::kKeyTableKey), QString()).toString();
  if (!tableText.isEmpty()) {
    const QByteArray bytes = QByteArray::fromHex(tableText.toLatin1());
    // The pattern is needed besides the size test because fromHex skips characters that are not
    // hexadecimal digits: 32 digits with a stray space among them would still give 16 bytes.
    static const QRegularExpression kHex32(QStringLiteral("^[0-9A-Fa-f]{32}$"));
    if (bytes.size() == 16 && kHex32.match(tableText).hasMatch()) {
      for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint8_t>(bytes[static_cast<qsizetype>(i)]);
    } else {
      CAppLog::write(CAppLog::LOG_WARN, kMailConfigSource, __LINE__, "MailConfig::makeCipher",
                     "%s is not 32 hexadecimal digits; the built-in table is used.", MailConfig::kKeyTableKey);
    }
  }
  StringCipher cipher(table);
  // The same table and key text must be in force when a password is stored and when it is read
  // back, so changing either setting affects passwords already in the file.
  const QString keyText = QuillmarSettings::value(QString::fromLatin1(MailConfig::kKeyTextKey), QString()).toString();
  cipher.setKey(keyText.isEmpty() ? builtInKeyText() : keyText.toUtf8());
  return cipher;
}

}  // namespace

MailConfig* MailConfig::create(const QString& path) {
  if (g_instance == nullptr) {
    g_instance = new MailConfig(path.isEmpty() ? QuillmarSettings::settingsFolder() + QLatin1Char('/') +
                                                     QString::fromLatin1(kFileName)
                                               : path);
  }
  return g_instance;
}

// Null before create and after destroy, so callers test the result.
MailConfig* MailConfig::instance() { return g_instance; }

// Clearing the pointer lets a later create make a new object, perhaps on another path. Pointers
// taken from instance() earlier must not be used after this.
void MailConfig::destroy() {
  delete g_instance;
  g_instance = nullptr;
}

MailConfig::MailConfig(const QString& path) {
  // A file left readable by others (an older copy) is closed to them now,
  // not only at its next write.
  struct stat st {};
  const QByteArray native = QFile::encodeName(path);
  // Only a regular file with some group or other permission bit is touched. The mask keeps the
  // owner's bits as they are: 0644 becomes 0600 and 0755 becomes 0700.
  if (::stat(native.constData(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0) {
    ::chmod(native.constData(), st.st_mode & 0700);
  }
  m_file = std::make_unique<CXmlPropertyFile>(path, QIODevice::ReadWrite);
  m_file->setFileMode(0600);
}

MailConfig::~MailConfig() = default;

QString MailConfig::path() const { return m_file->path(); }

// An empty password is stored as empty text without using the cipher. A failed encryption gives
// empty text as well, so the caller cannot tell the two apart.
QString MailConfig::encipherPassword(const QString& password) {
  if (password.isEmpty()) return QString();
  QString hex;
  if (!makeCipher().encryptToHex(hex, password.toUtf8())) return QString();
  return hex;
}

QString MailConfig::decipherPassword(const QString& stored) {
  QByteArray plain;
  makeCipher().decryptHex(plain, stored);  // a failure leaves plain empty
  // The password ends at the first zero byte: "abc" followed by zero bytes comes back as "abc".
  const qsizetype zero = plain.indexOf('\0');
  if (zero >= 0) plain.truncate(zero);
  return QString::fromUtf8(plain);
}

// The shared value is used only after a successful read, so text from one key never ends up in the
// field of another.
void MailConfig::loadMailServer(MailServerInfo& info) const {
  QString value;
  if (m_file->readString(kServerSection, QStringLiteral("mail_address"), value)) info.mail_address = value;
  if (m_file->readString(kServerSection, QStringLiteral("mail_smtp"), value)) info.mail_smtp = value;
  if (m_file->readString(kServerSection, QStringLiteral("serverport"), value)) info.serverport = value;
  if (m_file->readString(kServerSection, QStringLiteral("account"), value)) info.account = value;
  if (m_file->readString(kServerSection, QStringLiteral("password"), value)) info.password = decipherPassword(value);
  int ssl = 0;
  if (m_file->readInt(kServerSection, QStringLiteral("use_ssl"), ssl)) info.use_ssl = ssl != 0;
}

// All six values are set before the single save. A failed save is only logged; the caller gets no
// result.
void MailConfig::saveMailServer(const MailServerInfo& info) {
  m_file->writeString(kServerSection, QStringLiteral("mail_address"), info.mail_address);
  m_file->writeString(kServerSection, QStringLiteral("mail_smtp"), info.mail_smtp);
  m_file->writeString(kServerSection, QStringLiteral("serverport"), info.serverport);
  m_file->writeString(kServerSection, QStringLiteral("account"), info.account);
  m_file->writeString(kServerSection, QStringLiteral("password"), encipherPassword(info.password));
  m_file->writeString(kServerSection, QStringLiteral("use_ssl"), info.use_ssl ? QStringLiteral("1") : QStringLiteral("0"));
  if (!m_file->save()) {
    CAppLog::write(CAppLog::LOG_ERROR, kMailConfigSource, __LINE__, "MailConfig::saveMailServer", "The mail account was not saved to %s",
                   m_file->path().toUtf8().constData());
  }
}

void MailConfig::loadMailAddress(QStringList& addresses) const { addresses = m_file->readValues(kAddressSection); }

// Hands over the whole book, so callers must pass the complete list and not just the address that
// was added.
void MailConfig::saveMailAddress(const QStringList& addresses) {
  m_file->replaceValues(kAddressSection, kAddressKey, addresses);
  if (!m_file->save()) {
    CAppLog::write(CAppLog::LOG_ERROR, kMailConfigSource, __LINE__, "MailConfig::saveMailAddress", "The address book was not saved to %s",
                   m_file->path().toUtf8().constData());
  }
}
