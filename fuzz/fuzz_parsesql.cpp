// Parses arbitrary text in the strict and the tolerant form; only the parser's own refusal may
// come out.
#include "core/dvparse.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QString &message : {QStringLiteral("refused"), QString()}) {
        TdvParseList items, tables, orderBy;
        QString viewName;
        QStringList having, groupBy, where;
        try {
            ParseSQLStatement(text, items, tables, viewName, message, having, groupBy, where,
                              orderBy);
        } catch (const ESQLParseError &) {
        }
    }
    return 0;
}
