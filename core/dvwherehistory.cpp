#include "dvwherehistory.h"

#include "dvinifile.h"
#include "dvoptions.h"
#include "platform/exceptions.h"

#include <QDir>

namespace {

const int kMaxEntries = 20;
const QString kSection = QStringLiteral("WHERE");

QString key(int index)
{
    return QString::asprintf("%02d", index);
}

// Table names come from the server's catalog; escape what would let one leave the folder.
QString safePart(const QString &part)
{
    QString safe = part;
    safe.replace(u'%', QStringLiteral("%25"));
    safe.replace(u'/', QStringLiteral("%2F"));
    safe.replace(u'\\', QStringLiteral("%5C"));
    safe.replace(QChar(0), QStringLiteral("%00"));
    return safe;
}

QString workDir()
{
    QString dir = AppOption.TempDir;
    if (!dir.isEmpty() && !dir.endsWith(u'/'))
        dir += u'/';
    return dir;
}

} // namespace

QString WhereHistoryFileName(const QString &First, const QString &Second)
{
    return workDir() + safePart(First) + u'.' + safePart(Second) + QStringLiteral(".ini");
}

void LoadWhereHistory(const QString &First, const QString &Second, QStringList &List)
{
    List.clear();
    if (Second.isEmpty())
        return;
    QDir().mkpath(workDir());
    const TdvIniFile ini(WhereHistoryFileName(First, Second));
    for (int i = 0; i < kMaxEntries; ++i) {
        const QString value = ini.ReadString(kSection, key(i));
        if (!value.isEmpty())
            List.append(value);
    }
}

void SaveWhereHistory(const QString &First, const QString &Second, const QStringList &List)
{
    QDir().mkpath(workDir());
    const QString fileName = WhereHistoryFileName(First, Second);
    TdvIniFile ini(fileName);
    ini.EraseSection(kSection);
    const int count = std::min<int>(kMaxEntries, int(List.size()));
    for (int i = 0; i < count; ++i)
        ini.WriteString(kSection, key(i), List[i]);
    if (!ini.UpdateFile())
        throw Exception(QStringLiteral("ファイル %1 に書き込めません。")
                            .arg(QDir::toNativeSeparators(fileName)));
}
