// The command line of the main window's first paint.
#include "fmain.h"

namespace {

// Splits "user/password@server": the user ends at the first "/" (or, without one, at the
// first "@"); the password runs from that "/" to the next "@"; the server follows the first "@".
void SplitLogon(const QString &text, TdvCommandLine &result)
{
    const qsizetype slash = text.indexOf(u'/');
    const qsizetype at = text.indexOf(u'@');
    if (slash >= 0) {
        result.UserID = text.left(slash);
        const qsizetype atAfter = text.indexOf(u'@', slash + 1);
        result.Password
            = atAfter >= 0 ? text.mid(slash + 1, atAfter - slash - 1) : text.mid(slash + 1);
    } else {
        result.UserID = at >= 0 ? text.left(at) : text;
        result.Password.clear();
    }
    result.Server = at >= 0 ? text.mid(at + 1) : QString();
    result.HasUser = !result.UserID.isEmpty();
}

} // namespace

TdvCommandLine ParseCommandLine(const QStringList &arguments)
{
    TdvCommandLine result;
    for (const QString &argument : arguments) {
        const QString upper = argument.toUpper();
        if (upper.startsWith(QLatin1String("/U="))) {
            SplitLogon(argument.mid(3), result);
        } else if (upper.startsWith(QLatin1String("/V="))) {
            bool ok = false;
            const int version = argument.mid(3).toInt(&ok);
            result.ForcedVersion = ok ? version : 0;
            result.VersionGiven = true;
        }
    }
    return result;
}
