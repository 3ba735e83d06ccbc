/*
 * Turns bytes into upper-case hexadecimal AES-128 text and back, 16 bytes at a time. setKey has to
 * run first, since it prepares the key that both directions read. Each block passes through
 * runBlock with a context of its own, and nothing is carried from one block to the next, so equal
 * blocks give equal digits. The zero filling of the last block stays in the deciphered bytes, and
 * the caller has to deal with it.
 */
#include "Engine/SendMail/stringcipher.h"

#include <openssl/evp.h>

#include <memory>

namespace {

// Frees the context on each of runBlock's early returns.
struct CtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

bool runBlock(bool encrypt, const AesBlockCipher::Block& in, const std::uint8_t* key, std::size_t keyLength,
              AesBlockCipher::Block& out) {
  if (key == nullptr || keyLength != 16) return false;
  std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return false;
  if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, key, nullptr, encrypt ? 1 : 0) != 1) return false;
  // One block in must be one block out. With padding on, enciphering would write a second block
  // past the end of the 16-byte result.
  if (EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1) return false;
  AesBlockCipher::Block result{};
  int written = 0;
  if (EVP_CipherUpdate(ctx.get(), result.data(), &written, in.data(), static_cast<int>(in.size())) != 1) return false;
  int tail = 0;
  if (EVP_CipherFinal_ex(ctx.get(), result.data() + written, &tail) != 1) return false;
  if (written + tail != static_cast<int>(AesBlockCipher::kBlockSize)) return false;
  // Assigned only after every step succeeded; this also lets in and out be the same block.
  out = result;
  return true;
}

// Lower-case digits give -1 too, since the stored form is upper case only.
int hexValue(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  return -1;
}

}  // namespace

bool AesBlockCipher::encryptBlock(const Block& in, const std::uint8_t* key, std::size_t keyLength, Block& out) {
  return runBlock(true, in, key, keyLength, out);
}

bool AesBlockCipher::decryptBlock(const Block& in, const std::uint8_t* key, std::size_t keyLength, Block& out) {
  return runBlock(false, in, key, keyLength, out);
}

StringCipher::Table StringCipher::defaultTable() {
  // The table goes into every prepared key, so text enciphered under one table does not come back
  // under another.
  return {0x5A, 0x13, 0xC7, 0x2E, 0x91, 0x4B, 0xE8, 0x06, 0x7D, 0xB2, 0x3F, 0x64, 0xA9, 0x10, 0xD5, 0x8C};
}

StringCipher::StringCipher(const Table& table) : m_table(table) {}

void StringCipher::setKey(const QByteArray& keyText) {
  m_key = keyText;
  const qsizetype length = m_key.size();
  if (length <= 16) {
    // Runs downwards: an 11-byte text gets entries 5, 4, 3, 2, 1, 0 and so reaches 17 bytes.
    // Another order would give another key and make stored text unreadable.
    for (qsizetype i = 16 - length; i >= 0; --i) m_key.append(static_cast<char>(m_table[static_cast<std::size_t>(i)]));
  }
  // Covers the filled-up bytes as well, so it must follow the filling.
  for (qsizetype i = 0; i < m_key.size(); ++i)
    m_key[i] = static_cast<char>(static_cast<std::uint8_t>(m_key[i]) ^ m_table[static_cast<std::size_t>(i % 16)]);
}

bool StringCipher::encryptToHex(QString& out, const QByteArray& plain) const {
  if (m_key.size() < 16) return false;
  const auto* key = reinterpret_cast<const std::uint8_t*>(m_key.constData());
  QString hex;
  // 17 bytes make two blocks, the second with 15 zero bytes, and so 64 digits; empty input gives
  // an empty text.
  for (qsizetype at = 0; at < plain.size(); at += 16) {
    AesBlockCipher::Block block{};
    for (qsizetype i = 0; i < 16 && at + i < plain.size(); ++i)
      block[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(plain[at + i]);
    AesBlockCipher::Block cipher{};
    if (!AesBlockCipher::encryptBlock(block, key, 16, cipher)) return false;
    for (std::uint8_t byte : cipher) hex += QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
  }
  out = hex;
  return true;
}

bool StringCipher::decryptHex(QByteArray& out, const QString& hex) const {
  out.clear();
  // 32 digits are one block. This also keeps hex[i + 1] and the 16-byte reads below within range.
  if (hex.size() % 32 != 0) return false;
  if (hex.isEmpty()) return true;
  if (m_key.size() < 16) return false;
  QByteArray bytes;
  bytes.reserve(hex.size() / 2);
  for (qsizetype i = 0; i < hex.size(); i += 2) {
    const int high = hexValue(hex[i]);
    const int low = hexValue(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    // "3A" gives 3 * 16 + 10 = 58.
    bytes.append(static_cast<char>(high * 16 + low));
  }
  const auto* key = reinterpret_cast<const std::uint8_t*>(m_key.constData());
  QByteArray plain;
  plain.reserve(bytes.size());
  for (qsizetype at = 0; at < bytes.size(); at += 16) {
    AesBlockCipher::Block block{};
    for (std::size_t i = 0; i < 16; ++i) block[i] = static_cast<std::uint8_t>(bytes[at + static_cast<qsizetype>(i)]);
    AesBlockCipher::Block clear{};
    if (!AesBlockCipher::decryptBlock(block, key, 16, clear)) return false;
    plain.append(reinterpret_cast<const char*>(clear.data()), static_cast<qsizetype>(clear.size()));
  }
  out = plain;
  return true;
}
