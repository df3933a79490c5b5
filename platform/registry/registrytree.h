// The in-memory key tree of one registry hive: keys with sub-keys and typed values. Key and
// value names compare without regard to letter case and keep the case they were first written
// with. Values hold their data as the registry does: a type code and raw bytes.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace registry {

// Value type codes as the registry numbers them.
enum ValueType : int {
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
};

struct Value
{
    QString name;
    int type = REG_NONE;
    QByteArray data;

    bool isString() const { return type == REG_SZ || type == REG_EXPAND_SZ; }
};

// Raw data of a string value: UTF-16LE with the terminating NUL.
QByteArray encodeString(const QString &text);
// The text of raw string data; a trailing NUL is dropped.
QString decodeString(const QByteArray &data);
QByteArray encodeDword(quint32 value);

bool sameName(const QString &a, const QString &b);

class Key
{
public:
    explicit Key(QString name = QString())
        : m_name(std::move(name))
    {}

    const QString &name() const { return m_name; }

    Key *subKey(const QString &name) const;
    // The sub-key of that name, created when missing.
    Key *createSubKey(const QString &name);
    bool removeSubKey(const QString &name);
    // Sub-key names in the registry's order: sorted by their upper-case form.
    QStringList subKeyNames() const;
    const std::vector<std::unique_ptr<Key>> &subKeys() const { return m_subKeys; }

    const Value *value(const QString &name) const;
    // Sets a value; an existing value keeps the case of its name.
    void setValue(const QString &name, int type, const QByteArray &data);
    bool removeValue(const QString &name);
    // Value names in the order they were first written.
    QStringList valueNames() const;
    const std::vector<Value> &values() const { return m_values; }

    void clear();

private:
    QString m_name;
    std::vector<std::unique_ptr<Key>> m_subKeys;
    std::vector<Value> m_values;
};

} // namespace registry
