// The settings store of dvs: a registry object over one root key (hive). Paths starting with
// "\" are absolute from the root key; other paths are relative to the open key. Every typed
// read with a default never fails; the plain reads throw Exception on a value of the wrong
// type. What is written or deleted reaches the hive's file when the key is closed (or on
// Flush); a key that was only created stays in memory until then.
#pragma once

#include "platform/registry/registrystore.h"

#include <QString>
#include <QStringList>

using HKEY = registry::Hive;
inline constexpr HKEY HKEY_CURRENT_USER = registry::Hive::CurrentUser;
inline constexpr HKEY HKEY_LOCAL_MACHINE = registry::Hive::LocalMachine;

class TdvRegistry
{
public:
    TdvRegistry();
    ~TdvRegistry();
    TdvRegistry(const TdvRegistry &) = delete;
    TdvRegistry &operator=(const TdvRegistry &) = delete;

    void SetRootKey(HKEY root);
    HKEY RootKey() const { return m_root; }

    // Opens a key, creating it (and its missing parents) when canCreate; false when the key
    // does not exist and may not be created. The previously open key is closed.
    bool OpenKey(const QString &path, bool canCreate);
    bool OpenKeyReadOnly(const QString &path) { return OpenKey(path, false); }
    // Closes the open key; when something was written or deleted since the last flush, the
    // hive's changes go to its file.
    void CloseKey();
    // The absolute path of the open key ("\Software\..."), empty when none is open.
    QString CurrentPath() const;

    // Deletes a key with all its sub-keys; false when it did not exist.
    bool DeleteKey(const QString &path);
    bool KeyExists(const QString &path) const;
    // Names of the sub-keys and of the values of the open key (empty when none is open).
    QStringList GetKeyNames() const;
    QStringList GetValueNames() const;
    bool HasSubKeys() const { return !GetKeyNames().isEmpty(); }
    bool ValueExists(const QString &name) const;
    bool DeleteValue(const QString &name);

    // Writes into the open key; throw Exception when no key is open.
    void WriteBool(const QString &name, bool value);
    void WriteInteger(const QString &name, int value);
    void WriteFloat(const QString &name, double value);
    void WriteString(const QString &name, const QString &value);
    void WriteBinaryData(const QString &name, const QByteArray &value);

    // Plain reads: ReadString gives empty for a missing value; the others throw Exception for
    // a missing value; all throw for a value of another type.
    QString ReadString(const QString &name) const;
    int ReadInteger(const QString &name) const;
    bool ReadBool(const QString &name) const { return ReadInteger(name) != 0; }
    double ReadFloat(const QString &name) const;

    // Reads that fall back to the default: a missing value or one of another type; for
    // ReadStringDef also an empty string.
    bool ReadBoolDef(const QString &name, bool def) const;
    int ReadIntegerDef(const QString &name, int def) const;
    double ReadFloatDef(const QString &name, double def) const;
    QString ReadStringDef(const QString &name, const QString &def) const;

    // Writes pending changes of every hive to its file (a file that cannot be written is
    // reported by the store, and the changes stay pending).
    void Flush();

private:
    QStringList resolve(const QString &path) const;
    registry::Key *keyAt(const QStringList &parts, bool create) const;
    registry::Key *current() const;
    registry::Key &currentForWrite(const QString &name);
    const registry::Value *value(const QString &name) const;

    HKEY m_root = HKEY_CURRENT_USER;
    bool m_open = false;
    bool m_saved = false;  // a value or key was written or deleted since the last flush
    QStringList m_current; // components of the open key below the root
};
