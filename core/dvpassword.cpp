/*
 * Encrypts and decrypts stored passwords with libsodium's secretbox under a key kept in a file in
 * the configuration folder. ScramblePassword reads that key, or creates it when no file exists. It
 * seals the UTF-8 text behind a fresh random nonce and returns the base64 of the nonce followed by
 * the sealed bytes. UnscramblePassword reverses this and answers empty on any failure instead of
 * throwing. The key bytes are wiped after each use.
 */
#include "dvpassword.h"

#include "platform/exceptions.h"
#include "platform/registry/registrystore.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace {

void initSodium()
{
    // The static local runs sodium_init once per process; a failure is cached, so every later call
    // throws again.
    static const bool ok = sodium_init() >= 0;
    if (!ok)
        throw Exception(QStringLiteral("暗号ライブラリを初期化できません。"));
}

std::optional<QByteArray> readKey(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Reading one byte more than the key size lets a file that is too long be rejected as well as
    // one that is too short.
    QByteArray key = file.read(crypto_secretbox_KEYBYTES + 1);
    if (key.size() != crypto_secretbox_KEYBYTES)
        return std::nullopt;
    return key;
}

// Creates the key file without ever replacing one that another process made meanwhile: the
// key is written to a temporary file that is then hard-linked to the final name.
QByteArray createKey(const QString &path)
{
    QByteArray key(crypto_secretbox_KEYBYTES, '\0');
    randombytes_buf(key.data(), size_t(key.size()));
    // The temporary file sits beside the final name, so the hard link stays within one filesystem.
    QTemporaryFile temp(path + ".XXXXXX");
    if (!temp.open() || temp.write(key) != key.size() || !temp.flush())
        throw Exception(QStringLiteral("パスワードの鍵ファイル「%1」を作成できません。")
                            .arg(QDir::toNativeSeparators(path)));
    // Permissions are narrowed before linking, so the final name never appears with wider access.
    temp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The key bytes reach the disk before the name that makes them visible exists.
    fsync(temp.handle());
    // Unlike a rename, link fails with EEXIST instead of replacing an existing file. The temporary
    // name is removed when temp goes out of scope, and the data stay under path.
    if (::link(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(path).constData())
        != 0) {
        // Another process won the race; its key is used so that both processes encrypt under the
        // same key.
        if (errno == EEXIST)
            if (auto existing = readKey(path))
                return *existing;
        throw Exception(QStringLiteral("パスワードの鍵ファイル「%1」を作成できません。")
                            .arg(QDir::toNativeSeparators(path)));
    }
    return key;
}

} // namespace

QString PasswordKeyFilePath()
{
    return registry::configDir() + "password.key";
}

QString ScramblePassword(const QString &password)
{
    if (password.isEmpty())
        return QString();
    initSodium();
    const QString path = PasswordKeyFilePath();
    QByteArray key;
    // A file that exists but is unreadable or of the wrong size raises an error rather than being
    // overwritten, since a new key would leave earlier stored passwords unreadable.
    if (auto existing = readKey(path))
        key = *existing;
    else if (QFile::exists(path))
        throw Exception(QStringLiteral("パスワードの鍵ファイル「%1」を読み込めません。")
                            .arg(QDir::toNativeSeparators(path)));
    else
        key = createKey(path);

    const QByteArray plain = password.toUtf8();
    // The layout is nonce (24 bytes), MAC (16), then cipher text; a 5-byte password gives 45 bytes
    // and 60 base64 characters.
    QByteArray box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
    auto *nonce = reinterpret_cast<unsigned char *>(box.data());
    // A new nonce on each call makes the stored form differ even for the same password.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(plain.constData()),
                          size_t(plain.size()), nonce,
                          reinterpret_cast<const unsigned char *>(key.constData()));
    sodium_memzero(key.data(), size_t(key.size()));
    return QString::fromLatin1(box.toBase64());
}

QString UnscramblePassword(const QString &stored)
{
    if (stored.isEmpty())
        return QString();
    try {
        initSodium();
    } catch (const Exception &) {
        return QString();
    }
    const auto decoded = QByteArray::fromBase64Encoding(
        stored.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray &box = decoded.decoded;
    // Anything shorter than 40 bytes cannot hold a nonce and a MAC; this check also keeps the
    // plain-text size below from going negative.
    if (!decoded || box.size() < qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        return QString();
    // Only reads the key and never creates one, since a new key could not open anything stored
    // before.
    auto key = readKey(PasswordKeyFilePath());
    if (!key)
        return QString();
    const auto *nonce = reinterpret_cast<const unsigned char *>(box.constData());
    const qsizetype cipherSize = box.size() - crypto_secretbox_NONCEBYTES;
    QByteArray plain(cipherSize - crypto_secretbox_MACBYTES, '\0');
    const int rc = crypto_secretbox_open_easy(
        reinterpret_cast<unsigned char *>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
        size_t(cipherSize), nonce, reinterpret_cast<const unsigned char *>(key->constData()));
    sodium_memzero(key->data(), size_t(key->size()));
    // A nonzero result means the MAC did not verify: wrong key or altered text.
    if (rc != 0)
        return QString();
    return QString::fromUtf8(plain);
}
