/*
 * Implements TdvRegistry over the in-memory keys of the registry store. The open key is held as
 * its list of path components and is looked up again from the hive root on each access, so a
 * deleted key shows up as null rather than as a dangling pointer. Writes and deletes mark the hive
 * changed and set m_saved. CloseKey, the destructor and SetRootKey then flush all hives, while
 * DeleteKey flushes at once. Integers are stored as REG_DWORD, strings as REG_SZ, and doubles as
 * their 8 raw little-endian bytes in REG_BINARY.
 */
#include "dvregistry.h"

#include "platform/exceptions.h"

#include <QtEndian>

#include <cstring>

using registry::Key;
using registry::Value;

TdvRegistry::TdvRegistry() = default;

TdvRegistry::~TdvRegistry()
{
    if (m_saved)
        Flush();
}

void TdvRegistry::SetRootKey(HKEY root)
{
    // The open path belongs to the old hive, so it is closed first, flushing any pending writes.
    CloseKey();
    m_root = root;
}

QStringList TdvRegistry::resolve(const QString &path) const
{
    // With Software\A open, "B\C" gives Software, A, B, C, while "\X" gives X alone;
    // SkipEmptyParts drops the leading and doubled separators.
    QStringList parts = path.startsWith('\\') ? QStringList() : m_current;
    parts += path.split('\\', Qt::SkipEmptyParts);
    return parts;
}

// With create, each missing component is created and the hive is marked changed, but m_saved stays
// unset. A key that was only created is therefore not flushed by CloseKey.
Key *TdvRegistry::keyAt(const QStringList &parts, bool create) const
{
    Key *key = &registry::hiveRoot(m_root);
    for (const QString &part : parts) {
        Key *next = key->subKey(part);
        if (!next) {
            if (!create)
                return nullptr;
            next = key->createSubKey(part);
            registry::markChanged(m_root);
        }
        key = next;
    }
    return key;
}

Key *TdvRegistry::current() const
{
    // Returns null when no key is open or when the open key was deleted.
    return m_open ? keyAt(m_current, false) : nullptr;
}

bool TdvRegistry::OpenKey(const QString &path, bool canCreate)
{
    const QStringList parts = resolve(path);
    // The target is checked or created before closing, so a failed open leaves the previous key
    // open.
    if (!keyAt(parts, canCreate))
        return false;
    CloseKey();
    m_current = parts;
    m_open = true;
    return true;
}

void TdvRegistry::CloseKey()
{
    m_open = false;
    m_current.clear();
    if (m_saved)
        Flush();
}

QString TdvRegistry::CurrentPath() const
{
    return m_open ? '\\' + m_current.join('\\') : QString();
}

bool TdvRegistry::DeleteKey(const QString &path)
{
    QStringList parts = resolve(path);
    // No components means the hive root, which is never deleted.
    if (parts.isEmpty())
        return false;
    const QString name = parts.takeLast();
    Key *parent = keyAt(parts, false);
    if (!parent || !parent->removeSubKey(name))
        return false;
    registry::markChanged(m_root);
    if (m_open && !keyAt(m_current, false)) { // the open key went with it
        m_open = false;
        m_current.clear();
    }
    // Flushes whether or not m_saved is set, so a deletion reaches the file at once.
    Flush();
    return true;
}

bool TdvRegistry::KeyExists(const QString &path) const
{
    return keyAt(resolve(path), false) != nullptr;
}

QStringList TdvRegistry::GetKeyNames() const
{
    const Key *key = current();
    return key ? key->subKeyNames() : QStringList();
}

QStringList TdvRegistry::GetValueNames() const
{
    const Key *key = current();
    return key ? key->valueNames() : QStringList();
}

const Value *TdvRegistry::value(const QString &name) const
{
    const Key *key = current();
    return key ? key->value(name) : nullptr;
}

bool TdvRegistry::ValueExists(const QString &name) const
{
    return value(name) != nullptr;
}

bool TdvRegistry::DeleteValue(const QString &name)
{
    Key *key = current();
    if (!key || !key->removeValue(name))
        return false;
    registry::markChanged(m_root);
    // Makes the next CloseKey or destruction flush the change.
    m_saved = true;
    return true;
}

Key &TdvRegistry::currentForWrite(const QString &name)
{
    Key *key = current();
    if (!key)
        throw Exception(QStringLiteral("値「%1」の書き込み先のキーが開かれていません。").arg(name));
    // The hive is marked changed before setValue stores the value.
    registry::markChanged(m_root);
    m_saved = true;
    return *key;
}

void TdvRegistry::WriteBool(const QString &name, bool value)
{
    WriteInteger(name, value ? 1 : 0);
}

void TdvRegistry::WriteInteger(const QString &name, int value)
{
    currentForWrite(name).setValue(name, registry::REG_DWORD,
                                   registry::encodeDword(quint32(value)));
}

void TdvRegistry::WriteFloat(const QString &name, double value)
{
    quint64 bits = 0;
    // memcpy copies the bit pattern of the double; little-endian order keeps the stored bytes the
    // same on any host.
    std::memcpy(&bits, &value, sizeof bits);
    QByteArray data(8, '\0');
    qToLittleEndian(bits, data.data());
    WriteBinaryData(name, data);
}

void TdvRegistry::WriteString(const QString &name, const QString &value)
{
    currentForWrite(name).setValue(name, registry::REG_SZ, registry::encodeString(value));
}

void TdvRegistry::WriteBinaryData(const QString &name, const QByteArray &value)
{
    currentForWrite(name).setValue(name, registry::REG_BINARY, value);
}

static Exception wrongType(const QString &name)
{
    return Exception(QStringLiteral("値「%1」のデータ型が正しくありません。").arg(name));
}

QString TdvRegistry::ReadString(const QString &name) const
{
    const Value *v = value(name);
    if (!v)
        return QString();
    // A missing value gives empty, but a present value of another type throws.
    if (!v->isString())
        throw wrongType(name);
    return registry::decodeString(v->data);
}

int TdvRegistry::ReadInteger(const QString &name) const
{
    const Value *v = value(name);
    // Besides the type, exactly 4 bytes are required.
    if (!v || v->type != registry::REG_DWORD || v->data.size() != 4)
        throw wrongType(name);
    return int(qFromLittleEndian<quint32>(v->data.constData()));
}

double TdvRegistry::ReadFloat(const QString &name) const
{
    const Value *v = value(name);
    if (!v || v->type != registry::REG_BINARY || v->data.size() != 8)
        throw wrongType(name);
    const quint64 bits = qFromLittleEndian<quint64>(v->data.constData());
    double result = 0;
    std::memcpy(&result, &bits, sizeof result);
    return result;
}

bool TdvRegistry::ReadBoolDef(const QString &name, bool def) const
{
    try {
        // ReadBool goes through ReadInteger, so any nonzero DWORD counts as true.
        return ReadBool(name);
    } catch (const Exception &) {
        return def;
    }
}

int TdvRegistry::ReadIntegerDef(const QString &name, int def) const
{
    try {
        return ReadInteger(name);
    } catch (const Exception &) {
        return def;
    }
}

double TdvRegistry::ReadFloatDef(const QString &name, double def) const
{
    try {
        return ReadFloat(name);
    } catch (const Exception &) {
        return def;
    }
}

QString TdvRegistry::ReadStringDef(const QString &name, const QString &def) const
{
    try {
        const QString s = ReadString(name);
        return s.isEmpty() ? def : s;
    } catch (const Exception &) {
        return def;
    }
}

void TdvRegistry::Flush()
{
    // Cleared before flushing, so the flag does not outlast this call even when the store cannot
    // write a file.
    m_saved = false;
    registry::flushHives();
}
