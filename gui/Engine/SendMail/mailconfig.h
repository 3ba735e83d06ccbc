// The mail account and the address book in MailProperty.xml (settings
// folder): one global keeper, made at start-up and destroyed at shutdown.
// The file is written with mode 0600; the password in it is enciphered
// with StringCipher, which only obscures it.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class CXmlPropertyFile;

// The SMTP account; field names are the keys of MailProperty.xml.
struct MailServerInfo {
  QString mail_address;
  QString mail_smtp;
  QString account;
  QString serverport;
  QString password;
  bool use_ssl = true;  // the default when the file has no "use_ssl"
};

class MailConfig {
 public:
  static constexpr const char* kFileName = "MailProperty.xml";
  // Quillmar.ini keys that replace the cipher's built-in key text and table
  // (32 hexadecimal digits).
  static constexpr const char* kKeyTextKey = "/Mail/CipherKeyText";
  static constexpr const char* kKeyTableKey = "/Mail/CipherKeyTable";

  // Makes the global object on path (default: the settings folder's
  // MailProperty.xml); a second call changes nothing.
  static MailConfig* create(const QString& path = QString());
  static MailConfig* instance();
  static void destroy();

  // Missing keys leave their fields as they are; a password that cannot be
  // deciphered becomes empty.
  void loadMailServer(MailServerInfo& info) const;
  void saveMailServer(const MailServerInfo& info);
  void loadMailAddress(QStringList& addresses) const;
  void saveMailAddress(const QStringList& addresses);

  QString path() const;

  // The stored form of a password and back, under the configured key.
  static QString encipherPassword(const QString& password);
  static QString decipherPassword(const QString& stored);

  ~MailConfig();
  MailConfig(const MailConfig&) = delete;
  MailConfig& operator=(const MailConfig&) = delete;

 private:
  explicit MailConfig(const QString& path);

  std::unique_ptr<CXmlPropertyFile> m_file;
};
