// The saved connection list under "DATABASE": reading it in list order and naming new entries.
#include "flogon.h"

#include "core/dvglobals.h"
#include "core/dvpassword.h"
#include "core/dvregistry.h"

#include <QRegularExpression>

namespace {

const QString DatabaseKey = QStringLiteral("\\Software\\Korvane\\DVSR\\DATABASE");

QStringList SplitLines(const QString &text)
{
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n")));
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast(); // the text form ends every line, the last one too
    return lines;
}

qsizetype IndexOfName(const QStringList &names, const QString &name)
{
    for (qsizetype i = 0; i < names.size(); ++i)
        if (names.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace

QList<TLogonEntry> ReadConnectionList()
{
    TdvRegistry &reg = *AppRegistry;
    if (!reg.OpenKey(DatabaseKey, false))
        return {};
    QStringList keys = reg.GetKeyNames();
    QStringList order = SplitLines(reg.ReadStringDef(QStringLiteral("Sort"), keys.join("\r\n")));
    reg.CloseKey();

    // From the last line to the first: drop names whose key is gone, and strike the others
    // from the keys; the keys left over are new entries and go last.
    for (qsizetype i = order.size() - 1; i >= 0; --i) {
        const qsizetype k = IndexOfName(keys, order.at(i));
        if (k < 0)
            order.removeAt(i);
        else
            keys.removeAt(k);
    }
    order.append(keys);

    QList<TLogonEntry> entries;
    for (const QString &name : std::as_const(order)) {
        if (!reg.OpenKey(DatabaseKey + u'\\' + name, false))
            continue;
        TLogonEntry entry;
        entry.UserID = reg.ReadStringDef(QStringLiteral("UserID"), QString());
        entry.Server = reg.ReadStringDef(QStringLiteral("Server"), QString());
        entry.DataBase = reg.ReadStringDef(QStringLiteral("DataBase"), QString());
        entry.Display
            = entry.DataBase.isEmpty() ? entry.Server : entry.Server + u'.' + entry.DataBase;
        entry.Password
            = UnscramblePassword(reg.ReadStringDef(QStringLiteral("Password"), QString()));
        entry.Windows = reg.ReadStringDef(QStringLiteral("Windows"), QStringLiteral("0"));
        entry.KeyName = name;
        reg.CloseKey();
        entries.append(entry);
    }
    return entries;
}

QString NextConnectionKeyName(const QStringList &existing)
{
    for (int n = 0;; ++n) {
        const QString name = QStringLiteral("DB%1").arg(n, 3, 10, QLatin1Char('0'));
        if (IndexOfName(existing, name) < 0)
            return name;
    }
}
