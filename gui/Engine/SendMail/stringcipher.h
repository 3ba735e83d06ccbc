// The stored-password cipher of MailProperty.xml. The SMTP password is kept
// as AES-128 (ECB, blocks filled up with zero bytes) written as upper-case
// hexadecimal text. Its key is derived at run time from a key text and a
// 16-byte table; both are fixed by the program and may be replaced in
// Quillmar.ini (see MailConfig). This keeps the password from standing in
// the file in plain text; it does not protect it from anyone who can read
// both the file and the program.
#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>

// One AES-128 block operation (FIPS-197) through OpenSSL's EVP interface.
class AesBlockCipher {
 public:
  static constexpr std::size_t kBlockSize = 16;
  using Block = std::array<std::uint8_t, kBlockSize>;

  // Enciphers or deciphers one 16-byte block under a 16-byte key. False
  // (out untouched) when the key length is not 16 or OpenSSL fails.
  static bool encryptBlock(const Block& in, const std::uint8_t* key, std::size_t keyLength, Block& out);
  static bool decryptBlock(const Block& in, const std::uint8_t* key, std::size_t keyLength, Block& out);
};

class StringCipher {
 public:
  using Table = std::array<std::uint8_t, 16>;

  // The program's own table T.
  static Table defaultTable();

  explicit StringCipher(const Table& table = defaultTable());

  // Prepares the key: the key text, filled up from the table to 17 bytes
  // when it is 16 bytes or shorter, each byte XOR the table; the AES key is
  // its first 16 bytes.
  void setKey(const QByteArray& keyText);
  const QByteArray& preparedKey() const { return m_key; }

  // Upper-case hexadecimal text of the enciphered bytes (zero-filled last
  // block). False, out unchanged, when the prepared key is short.
  bool encryptToHex(QString& out, const QByteArray& plain) const;
  // The deciphered blocks (zero filling included). False with out empty
  // when the length is not a multiple of 32 or a character is not one of
  // "0"-"9", "A"-"F"; an empty text gives true and an empty out.
  bool decryptHex(QByteArray& out, const QString& hex) const;

 private:
  Table m_table;
  QByteArray m_key;
};
