// The stored-password cipher: AES-128 against the FIPS-197 vector and the
// openssl tool, the stored form's lengths and round trips, text that does
// not decipher, a key from Quillmar.ini; MailConfig's file: mode 0600,
// upper-case hexadecimal, keys in order and updated in place.
#include "SendMailTests.h"

#include "Engine/SendMail/mailconfig.h"
#include "Engine/SendMail/stringcipher.h"
#include "MailTestTools.h"
#include "quillmarsettings.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// The text must hold at least 32 digits, because the loop reads 16 decoded bytes without looking
// at the length.
AesBlockCipher::Block blockFromHex(const char* hex) {
  const QByteArray bytes = QByteArray::fromHex(hex);
  AesBlockCipher::Block block{};
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(bytes[static_cast<qsizetype>(i)]);
  return block;
}

// Copies the bytes, so the result does not depend on the block staying alive.
QByteArray blockBytes(const AesBlockCipher::Block& block) {
  return QByteArray(reinterpret_cast<const char*>(block.data()), static_cast<qsizetype>(block.size()));
}

unsigned fileMode(const QString& path) {
  struct stat st {};
  // A file that cannot be examined gives 0, which fails a comparison with 0600 as it should.
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 0;
  // Keeps the permission bits and drops the file type that st_mode also carries.
  return st.st_mode & 07777;
}

QByteArray readFileBytes(const QString& path) {
  QFile file(path);
  // A file that cannot be opened reads as empty, so a check that some text is absent says little
  // unless another check shows the file is there.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFileBytes(const QString& path, const QByteArray& bytes) {
  // The folder may not exist yet, and opening a file for writing does not create it.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  // Replaces the earlier content completely. The file is closed on return, so the next reader
  // finds all the bytes.
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(bytes);
}

// The Mail_Server keys of the file in document order with their values.
QStringList serverKeys(const QString& path) {
  QDomDocument doc;
  // The marker keeps a file that does not parse apart from one without keys, which gives an empty
  // list.
  if (!doc.setContent(readFileBytes(path))) return {QStringLiteral("<unreadable>")};
  QStringList keys;
  // Without such a section this is a null element and the loop below does not run.
  const QDomElement section = doc.documentElement().firstChildElement(QStringLiteral("Mail_Server"));
  for (QDomElement e = section.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
    keys << e.tagName() + QLatin1Char('=') + e.attribute(QStringLiteral("value"));
  return keys;
}

}  // namespace

// The slots climb from the single block through StringCipher to MailConfig's password text and
// file. When several fail, start with the first: the later ones build on what it checks.
class CipherTest : public guitest::TestCase {
  Q_OBJECT

 protected:
  // keysInOrderUpdatedInPlace and the end of propertyFileModeAndForm leave a MailConfig behind;
  // this drops it.
  void tearDown() override { MailConfig::destroy(); }

 private slots:
  void fipsVector();
  void randomBlocksEqualOpensslTool();
  void passwordsRoundTrip();
  void badStoredTextGivesEmptyPassword();
  void keyFromSettingsFile();
  void propertyFileModeAndForm();
  void keysInOrderUpdatedInPlace();
};

// Compares with a published result, because a round trip alone would also pass for a wrong cipher
// that merely undoes itself.
void CipherTest::fipsVector() {
  const auto key = blockFromHex("000102030405060708090a0b0c0d0e0f");
  const auto plain = blockFromHex("00112233445566778899aabbccddeeff");
  AesBlockCipher::Block cipher{};
  QVERIFY(AesBlockCipher::encryptBlock(plain, key.data(), key.size(), cipher));
  QCOMPARE(blockBytes(cipher).toHex(), QByteArray("69c4e0d86a7b0430d8cdb78070b4c55a"));
  AesBlockCipher::Block back{};
  QVERIFY(AesBlockCipher::decryptBlock(cipher, key.data(), key.size(), back));
  QCOMPARE(blockBytes(back), blockBytes(plain));
  // Only 16-byte keys.
  AesBlockCipher::Block untouched{};
  // One byte short, then a length that AES in general knows (AES-192) but this class refuses. The
  // key array has only 16 bytes; claiming 24 does no harm because the length is checked before the
  // key is read.
  QVERIFY(!AesBlockCipher::encryptBlock(plain, key.data(), 15, untouched));
  QVERIFY(!AesBlockCipher::encryptBlock(plain, key.data(), 24, untouched));
  QCOMPARE(blockBytes(untouched), QByteArray(16, '\0'));
}

void CipherTest::randomBlocksEqualOpensslTool() {
  QM_QT_REQUIRE_TOOL("openssl");
  QTemporaryDir dir;
  // The fixed seed gives the same keys and texts in each run, so a failure can be repeated.
  QRandomGenerator random(4811);
  for (int round = 0; round < 4; ++round) {
    AesBlockCipher::Block key{};
    for (auto& b : key) b = static_cast<std::uint8_t>(random.bounded(256));
    // Eight blocks, 128 bytes: whole blocks only, as the tool is run without padding.
    QByteArray plain(16 * 8, '\0');
    for (auto& c : plain) c = static_cast<char>(random.bounded(256));
    const QString in = dir.filePath(QStringLiteral("plain.bin"));
    writeFileBytes(in, plain);
    QByteArray expected;
    // Without "-nopad" the tool would add a full block of padding and return 144 bytes instead of
    // 128.
    QVERIFY(sendmailtest::runProgram(QStringLiteral("openssl"),
                                     {QStringLiteral("enc"), QStringLiteral("-aes-128-ecb"), QStringLiteral("-nopad"),
                                      QStringLiteral("-K"), QString::fromLatin1(blockBytes(key).toHex()),
                                      QStringLiteral("-in"), in},
                                     &expected));
    QCOMPARE(expected.size(), plain.size());
    QByteArray ours;
    // In ECB each block stands alone, so enciphering them one by one and joining the results must
    // equal the tool's single pass over the whole file.
    for (qsizetype at = 0; at < plain.size(); at += 16) {
      AesBlockCipher::Block block{};
      for (std::size_t i = 0; i < 16; ++i) block[i] = static_cast<std::uint8_t>(plain[at + static_cast<qsizetype>(i)]);
      AesBlockCipher::Block out{};
      QVERIFY(AesBlockCipher::encryptBlock(block, key.data(), key.size(), out));
      ours += blockBytes(out);
      AesBlockCipher::Block back{};
      QVERIFY(AesBlockCipher::decryptBlock(out, key.data(), key.size(), back));
      QCOMPARE(blockBytes(back), plain.mid(at, 16));
    }
    // Compared as hexadecimal text so that a failure prints readable digits.
    QCOMPARE(ours.toHex(), expected.toHex());
  }
}

void CipherTest::passwordsRoundTrip() {
  struct Case {
    QString password;
    // Expected length of the stored text: 32 digits for each block of 16 UTF-8 bytes begun.
    int digits;
  };
  // Sizes on both sides of the block limit: 0 bytes give 0 digits, 1 and 16 give 32, 17 give 64.
  // The non-ASCII entries show that bytes are counted, not characters.
  const std::vector<Case> cases = {
      {QString(), 0},
      {QStringLiteral("x"), 32},
      {QStringLiteral("0123456789abcdef"), 32},
      {QStringLiteral("0123456789abcdefg"), 64},
      {QStringLiteral("pässwörd-密码"), 64},  // 17 UTF-8 bytes
      {QStringLiteral("密码密码密"), 32},      // 15 UTF-8 bytes
  };
  // "*" rather than "+", because the empty password is stored as empty text.
  static const QRegularExpression kUpperHex(QStringLiteral("^[0-9A-F]*$"));
  for (const Case& c : cases) {
    const QString stored = MailConfig::encipherPassword(c.password);
    QVERIFY2(stored.size() == c.digits, qPrintable(c.password + QStringLiteral(": ") + stored));
    QVERIFY(kUpperHex.match(stored).hasMatch());
    // The exact password must come back, so the zero bytes that filled its last block have to be
    // gone by then.
    QCOMPARE(MailConfig::decipherPassword(stored), c.password);
    QCOMPARE(MailConfig::encipherPassword(c.password), stored);  // the same text each time
  }
  // Passwords sharing their first 16 bytes share their first 32 digits,
  // and a 16-byte password comes back whole from the raw blocks.
  const QString a = MailConfig::encipherPassword(QStringLiteral("0123456789abcdefA"));
  const QString b = MailConfig::encipherPassword(QStringLiteral("0123456789abcdefB"));
  // The 17th byte is the first to differ. It falls into the second block, so the difference shows
  // only from digit 33 on.
  QCOMPARE(a.left(32), b.left(32));
  QVERIFY(a.mid(32) != b.mid(32));
  StringCipher cipher;
  cipher.setKey(QByteArray("abcdefghijk"));
  // 11 bytes of text and 6 from the table.
  QCOMPARE(cipher.preparedKey().size(), 17);
  QString hex;
  QVERIFY(cipher.encryptToHex(hex, QByteArray("0123456789abcdef")));
  QByteArray raw;
  QVERIFY(cipher.decryptHex(raw, hex));
  QCOMPARE(raw, QByteArray("0123456789abcdef"));
  QVERIFY(cipher.encryptToHex(hex, QByteArray("abc")));
  QVERIFY(cipher.decryptHex(raw, hex));
  // At this level the filling is still there: 3 bytes of text and 13 zero bytes make up the block.
  QCOMPARE(raw, QByteArray("abc") + QByteArray(13, '\0'));
  // A short prepared key refuses and leaves the output alone (a key text
  // of 17 bytes or more is not filled up from the table).
  StringCipher none;
  // setKey was not called on this object, so its prepared key is empty. The preset text would show
  // any write to the output.
  QString untouched = QStringLiteral("kept");
  QVERIFY(!none.encryptToHex(untouched, QByteArray("abc")));
  QCOMPARE(untouched, QStringLiteral("kept"));
}

void CipherTest::badStoredTextGivesEmptyPassword() {
  const QString good = MailConfig::encipherPassword(QStringLiteral("secret"));
  QCOMPARE(MailConfig::decipherPassword(good), QStringLiteral("secret"));
  // "secret" fits one block, so good has 32 digits. The entries of 31, 33 and 48 characters fail
  // on length; the lower-case one and those with "G" or a blank keep 32 and have to be caught by
  // the digit check.
  const QStringList bad = {good.toLower(), good.left(31), good + QStringLiteral("0"), good.left(30) + QStringLiteral("G0"),
                           good.left(31) + QStringLiteral(" "), good + good.left(16)};
  StringCipher cipher;
  // A prepared key is needed here: without one, the texts of proper length would be refused for
  // the missing key and the digit check would not be reached.
  cipher.setKey(QByteArray("abcdefghijk"));
  for (const QString& text : bad) {
    QCOMPARE(MailConfig::decipherPassword(text), QString());
    // Filled beforehand to show that a refusal also empties the output.
    QByteArray out("left over");
    QVERIFY(!cipher.decryptHex(out, text));
    QVERIFY(out.isEmpty());
  }
  QByteArray out("left over");
  // Empty text is no error; it is how an empty password is stored.
  QVERIFY(cipher.decryptHex(out, QString()));
  QVERIFY(out.isEmpty());
}

void CipherTest::keyFromSettingsFile() {
  // Taken before the settings file is written, as the reference for both comparisons below.
  const QString builtIn = MailConfig::encipherPassword(QStringLiteral("secret"));
  writeFileBytes(QuillmarSettings::filePath(), "[Mail]\nCipherKeyText=another key\n"
                                               "CipherKeyTable=00112233445566778899AABBCCDDEEFF\n");
  // No reload stands between writing the file and this call, so the new key has to be picked up by
  // the call itself.
  const QString own = MailConfig::encipherPassword(QStringLiteral("secret"));
  QVERIFY(own != builtIn);
  QCOMPARE(MailConfig::decipherPassword(own), QStringLiteral("secret"));
  // Deciphering under the wrong key does not fail by itself, as the stored form holds no check
  // value. All that can be expected is a result other than the password.
  QVERIFY(MailConfig::decipherPassword(builtIn) != QStringLiteral("secret"));
  // A table that is not 32 hexadecimal digits falls back to the built-in one.
  writeFileBytes(QuillmarSettings::filePath(), "[Mail]\nCipherKeyTable=0011\n");
  // The second file replaced the first, so the key text is back to the built-in one too; otherwise
  // the two results would differ.
  QCOMPARE(MailConfig::encipherPassword(QStringLiteral("secret")), builtIn);
}

void CipherTest::propertyFileModeAndForm() {
  const QString path = home().path() + QStringLiteral("/MailProperty.xml");
  MailConfig* config = MailConfig::create(path);
  MailServerInfo info;
  MailServerInfo loaded;
  // Loaded before the first save, to see the defaults.
  config->loadMailServer(loaded);
  QVERIFY(loaded.use_ssl);  // never saved: SSL on
  info.mail_address = QStringLiteral("me@x.org");
  info.mail_smtp = QStringLiteral("smtp.x.org");
  info.serverport = QStringLiteral("465");
  info.account = QStringLiteral("me");
  info.password = QStringLiteral("pässwort");
  info.use_ssl = false;
  config->saveMailServer(info);
  // Read and write for the owner, nothing for anyone else.
  QCOMPARE(fileMode(path), 0600u);
  const QStringList keys = serverKeys(path);
  QCOMPARE(keys.size(), 6);
  // "pässwort" has 9 UTF-8 bytes, which makes one block and 32 digits.
  static const QRegularExpression kStored(QStringLiteral("^password=[0-9A-F]{32}$"));
  QVERIFY2(kStored.match(keys.at(4)).hasMatch(), qPrintable(keys.at(4)));
  // Searches the whole file, so the plain password may not turn up under another key either.
  QVERIFY(!readFileBytes(path).contains("pässwort"));
  MailServerInfo back;
  config->loadMailServer(back);
  QCOMPARE(back.password, info.password);
  QCOMPARE(back.use_ssl, false);
  QCOMPARE(back.serverport, QStringLiteral("465"));

  info.password.clear();
  config->saveMailServer(info);
  // Clearing the password empties the value but keeps the key at its place, the fifth.
  QCOMPARE(serverKeys(path).at(4), QStringLiteral("password="));
  config->saveMailAddress({QStringLiteral("a@b.com"), QStringLiteral("c@d.org")});
  QStringList book;
  config->loadMailAddress(book);
  QCOMPARE(book, (QStringList{QStringLiteral("a@b.com"), QStringLiteral("c@d.org")}));
  // Checked again because the file has been saved twice more since, and each save must keep it
  // closed to others.
  QCOMPARE(fileMode(path), 0600u);
  // Lets the create below open the file afresh.
  MailConfig::destroy();

  // An older file readable by others is closed to them when it is opened.
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                  QFileDevice::ReadOther);
  // Makes sure the wider mode really took effect; otherwise the 0600 check after create would
  // prove nothing.
  QCOMPARE(fileMode(path), 0644u);
  // Nothing is loaded or saved here: opening alone has to tighten the mode.
  MailConfig::create(path);
  QCOMPARE(fileMode(path), 0600u);
  // A second opinion on the XML from an outside parser, left out where the tool is not installed.
  if (guitest::haveTool(QStringLiteral("xmllint"))) {
    QVERIFY(sendmailtest::runProgram(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path}));
  }
}

void CipherTest::keysInOrderUpdatedInPlace() {
  const QString path = home().path() + QStringLiteral("/MailProperty.xml");
  // A real enciphered text for the hand-written file, so that loading it can be checked down to
  // the password.
  const QString storedPassword = MailConfig::encipherPassword(QStringLiteral("old"));
  // Keys in an unusual order, three of the six missing, and one that MailServerInfo has no field
  // for.
  writeFileBytes(path, QStringLiteral("<?xml version='1.0' encoding='UTF-8'?>\n<Root>\n"
                                      " <Address><mail_address value=\"z@y.org\"/><other value=\"q@r.net\"/></Address>\n"
                                      " <Mail_Server>\n  <use_ssl value=\"0\"/>\n  <account value=\"old\"/>\n"
                                      "  <password value=\"%1\"/>\n  <extra value=\"kept\"/>\n </Mail_Server>\n</Root>\n")
                           .arg(storedPassword)
                           .toUtf8());
  MailConfig* config = MailConfig::create(path);
  MailServerInfo loaded;
  // Preset because the file has no mail_smtp key, to show that loading does not blank a field it
  // finds nothing for.
  loaded.mail_smtp = QStringLiteral("unchanged");
  config->loadMailServer(loaded);
  QCOMPARE(loaded.mail_smtp, QStringLiteral("unchanged"));  // missing key: field as it was
  QCOMPARE(loaded.account, QStringLiteral("old"));
  QCOMPARE(loaded.password, QStringLiteral("old"));
  QCOMPARE(loaded.use_ssl, false);
  QStringList book;
  config->loadMailAddress(book);
  // The second address sits in an element called "other", so entries are taken whatever their tag
  // name.
  QCOMPARE(book, (QStringList{QStringLiteral("z@y.org"), QStringLiteral("q@r.net")}));

  // The password is left unset on purpose: saving must then empty the old stored value, not keep
  // it.
  MailServerInfo info;
  info.mail_address = QStringLiteral("me@x.org");
  info.mail_smtp = QStringLiteral("smtp.x.org");
  info.serverport = QStringLiteral("25");
  info.account = QStringLiteral("new");
  info.use_ssl = true;
  config->saveMailServer(info);
  // use_ssl, account and password change where they stand, "extra" is left alone, and the three
  // missing keys are added at the end.
  QCOMPARE(serverKeys(path), (QStringList{QStringLiteral("use_ssl=1"), QStringLiteral("account=new"),
                                          QStringLiteral("password="), QStringLiteral("extra=kept"),
                                          QStringLiteral("mail_address=me@x.org"), QStringLiteral("mail_smtp=smtp.x.org"),
                                          QStringLiteral("serverport=25")}));
  config->saveMailAddress({QStringLiteral("n@m.org")});
  // book still holds the two old addresses, so a single entry afterwards shows that loading
  // replaces the list and does not add to it.
  config->loadMailAddress(book);
  QCOMPARE(book, QStringList{QStringLiteral("n@m.org")});
  QVERIFY(readFileBytes(path).contains("<mail_address value=\"n@m.org\"/>"));
  // The old entry under the other tag name has to go as well: saving addresses replaces the whole
  // section.
  QVERIFY(!readFileBytes(path).contains("q@r.net"));
}

// The class is defined in this source file alone, so other code gets the test through here as a
// plain QObject, which the caller then owns.
std::unique_ptr<QObject> makeCipherTest() { return std::make_unique<CipherTest>(); }

#include "CipherTest.moc"
