/*
 * Holds one hive's key tree in memory, with raw little-endian encodings for string and dword data.
 * Sub-keys are kept sorted by their upper-case names as they are inserted; values stay in the
 * order they were first written. Each lookup is a linear, case-insensitive scan.
 */
#include "registrytree.h"

#include <algorithm>

namespace registry {

// Each UTF-16 unit is written low byte first, followed by two zero bytes. For example, "A" becomes
// 41 00 00 00.
QByteArray encodeString(const QString &text)
{
    QByteArray data;
    data.reserve((text.size() + 1) * 2);
    for (QChar c : text) {
        data.append(char(c.unicode() & 0xFF));
        data.append(char(c.unicode() >> 8));
    }
    data.append('\0');
    data.append('\0');
    return data;
}

QString decodeString(const QByteArray &data)
{
    QString text;
    text.reserve(data.size() / 2);
    // An odd last byte is ignored, and only one trailing NUL is dropped, so data that ends in two
    // NUL units keeps one.
    for (qsizetype i = 0; i + 1 < data.size(); i += 2)
        text.append(QChar(char16_t(uchar(data[i]) | (uchar(data[i + 1]) << 8))));
    if (text.endsWith(QChar(0)))
        text.chop(1);
    return text;
}

// The value is written least significant byte first. For example, 10 becomes 0a 00 00 00.
QByteArray encodeDword(quint32 value)
{
    QByteArray data(4, '\0');
    for (int i = 0; i < 4; ++i)
        data[i] = char((value >> (8 * i)) & 0xFF);
    return data;
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

static bool registryLess(const QString &a, const QString &b)
{
    return a.toUpper() < b.toUpper();
}

Key *Key::subKey(const QString &name) const
{
    for (const auto &k : m_subKeys)
        if (sameName(k->name(), name))
            return k.get();
    return nullptr;
}

Key *Key::createSubKey(const QString &name)
{
    if (Key *k = subKey(name))
        return k;
    // The new key goes before the first sub-key whose name sorts after it, so the list stays in
    // upper-case order.
    auto pos = std::find_if(m_subKeys.begin(), m_subKeys.end(),
                            [&](const auto &k) { return registryLess(name, k->name()); });
    return m_subKeys.insert(pos, std::make_unique<Key>(name))->get();
}

bool Key::removeSubKey(const QString &name)
{
    auto pos = std::find_if(m_subKeys.begin(), m_subKeys.end(),
                            [&](const auto &k) { return sameName(k->name(), name); });
    if (pos == m_subKeys.end())
        return false;
    m_subKeys.erase(pos);
    return true;
}

QStringList Key::subKeyNames() const
{
    QStringList names;
    for (const auto &k : m_subKeys)
        names.append(k->name());
    return names;
}

const Value *Key::value(const QString &name) const
{
    for (const auto &v : m_values)
        if (sameName(v.name, name))
            return &v;
    return nullptr;
}

// When a value with a case-insensitive match exists, only its type and data change; a new name is
// appended, which preserves the write order.
void Key::setValue(const QString &name, int type, const QByteArray &data)
{
    for (auto &v : m_values) {
        if (sameName(v.name, name)) {
            v.type = type;
            v.data = data;
            return;
        }
    }
    m_values.push_back(Value{name, type, data});
}

bool Key::removeValue(const QString &name)
{
    auto pos = std::find_if(m_values.begin(), m_values.end(),
                            [&](const Value &v) { return sameName(v.name, name); });
    if (pos == m_values.end())
        return false;
    m_values.erase(pos);
    return true;
}

QStringList Key::valueNames() const
{
    QStringList names;
    for (const auto &v : m_values)
        names.append(v.name);
    return names;
}

void Key::clear()
{
    m_subKeys.clear();
    m_values.clear();
}

} // namespace registry
