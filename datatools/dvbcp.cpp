/*
 * Builds the pieces of freebcp commands. It maps each catalog column to a host field, and
 * BcpFormatFile turns those fields into format-file text. It also makes the catalog query for the
 * columns, the object, file and server names, the switches both directions share, the login and a
 * printable command line. BcpOutputFailed reads the utility's output for server errors.
 */
#include "dvbcp.h"

#include "core/dvtext.h"

#include <QRegularExpression>

namespace {

// The text of a number, a date or a time fits in this many bytes.
constexpr int NumberTextLength = 64;

// The widest UTF-8 form of one character of the server's character types: three bytes per
// byte of a narrow type, three per UTF-16 unit of a wide one.
constexpr int Utf8Bytes = 3;

// name is matched against the trimmed, lower-cased column type. host is the type written in the
// format file. length is the native size in bytes.
struct NativeType
{
    const char *name;
    const char *host;
    int length;
};

// The types with a native host form in the format files freebcp reads.
constexpr NativeType NativeTypes[] = {
    {"bit", "SYBBIT", 1},
    {"tinyint", "SYBINT1", 1},
    {"smallint", "SYBINT2", 2},
    {"int", "SYBINT4", 4},
    {"bigint", "SYBINT8", 8},
    {"real", "SYBREAL", 4},
    {"float", "SYBFLT8", 8},
    {"money", "SYBMONEY", 8},
    {"smallmoney", "SYBMONEY4", 4},
    {"datetime", "SYBDATETIME", 8},
    {"smalldatetime", "SYBDATETIME4", 4},
};

// Returns the argument unchanged when it has at least one character and all of them are in the
// plain set. Otherwise it wraps the argument in single quotes and writes each inner quote as '\''
// (close, escaped quote, reopen), the form a POSIX shell reads. For example, it's becomes
// 'it'\''s' and an empty argument becomes ''.
QString QuotedArgument(const QString &argument)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./:=,+@%-]+$"));
    if (plain.match(argument).hasMatch())
        return argument;
    QString text = argument;
    text.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + text + u'\'';
}

} // namespace

TBcpHostField BcpHostField(const TBcpColumn &column)
{
    // Trimming and lower-casing let a catalog name such as "NVarChar " match the table.
    const QString type = column.Type.trimmed().toLower();
    // Text fields end with the two characters \0 as the format file writes them. A length of zero
    // or less is written as -1, which is used for (max) and for unknown types.
    const auto text = [](int length) {
        return TBcpHostField{QStringLiteral("SYBCHAR"), 0, length <= 0 ? -1 : length,
                             QStringLiteral("\\0")};
    };
    // The utility reads a length prefix of 0 (NULL, or an empty value) as a full-length value
    // and loses its place in the file: only values that are never NULL nor empty are native.
    if (!column.Nullable) {
        // The native forms are tried only here, for NOT NULL columns. Nullable columns of the same
        // types fall through to text at the next loop.
        for (const NativeType &native : NativeTypes)
            if (type == QLatin1String(native.name))
                return {QString::fromLatin1(native.host), 0, native.length, {}};
        // Decimals have a one-byte length prefix and at most 19 bytes.
        if (type == QLatin1String("decimal") || type == QLatin1String("numeric"))
            return {type == QLatin1String("decimal") ? QStringLiteral("SYBDECIMAL")
                                                     : QStringLiteral("SYBNUMERIC"),
                    1,
                    19,
                    {}};
    }
    // Nullable numbers, bits and money are held as text of up to 64 bytes, so an empty text can
    // stand for NULL.
    for (const NativeType &native : NativeTypes)
        if (type == QLatin1String(native.name))
            return text(NumberTextLength);
    if (type == QLatin1String("decimal") || type == QLatin1String("numeric"))
        return text(NumberTextLength);
    const bool max = column.MaxLength < 0;
    if (type == QLatin1String("char") || type == QLatin1String("varchar"))
        return text(max ? -1 : column.MaxLength * Utf8Bytes);
    if (type == QLatin1String("nchar") || type == QLatin1String("nvarchar")
        || type == QLatin1String("sysname"))
        return text(max ? -1 : column.MaxLength / 2 * Utf8Bytes);
    // Binary values as hexadecimal digits.
    if (type == QLatin1String("binary") || type == QLatin1String("varbinary")
        || type == QLatin1String("timestamp") || type == QLatin1String("rowversion"))
        return text(max ? -1 : column.MaxLength * 2);
    if (type == QLatin1String("date") || type == QLatin1String("time")
        || type == QLatin1String("datetime2") || type == QLatin1String("datetimeoffset")
        || type == QLatin1String("uniqueidentifier"))
        return text(NumberTextLength);
    // Any type not matched above becomes unbounded text.
    return text(-1);
}

QString BcpFormatFile(const QList<TBcpColumn> &columns, int serverVersion)
{
    // Version 9 and later get the "9.0" header, and older servers get "8.0".
    QString text = serverVersion >= 9 ? QStringLiteral("9.0\n") : QStringLiteral("8.0\n");
    text += QString::number(columns.size()) + u'\n';
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const TBcpHostField field = BcpHostField(columns[i]);
        // The name is for the reader only (the server column number counts); blanks would
        // split it into further fields.
        QString name = columns[i].Name;
        // All whitespace becomes "_", so "Unit Price" is written as Unit_Price.
        name.replace(QRegularExpression(QStringLiteral("\\s")), QStringLiteral("_"));
        // %1 appears twice, so the server column number equals the host column number and data
        // fields map to table columns in order. The last arg call fills %5 and %6 together. Native
        // fields have an empty terminator and are written as "".
        text += QStringLiteral("%1\t%2\t%3\t%4\t\"%5\"\t%1\t%6\t\"\"\n")
                    .arg(i + 1)
                    .arg(field.Type)
                    .arg(field.Prefix)
                    .arg(field.Length)
                    .arg(field.Terminator, name);
    }
    return text;
}

QString BcpColumnsSQL(const QString &owner, const QString &name, int serverVersion)
{
    // The object is passed as an N'...' literal of the bracketed owner.name, which object_id
    // resolves in the current database.
    const QString object
        = u'N' + QuoteLiteral(BracketName(owner, true) + u'.' + BracketName(name, true));
    // On version 9 and later, the type is joined on the column's system type id, so t.name gives
    // the base type and not a user type. Both queries order by column id, which matches the server
    // column numbers of the format file.
    if (serverVersion >= 9)
        return QStringLiteral("select c.name, t.name, c.max_length, c.precision, c.scale, "
                              "c.is_nullable from sys.columns as c inner join sys.types as t on "
                              "t.user_type_id = c.system_type_id where c.object_id = object_id(")
               + object + QStringLiteral(") order by c.column_id");
    return QStringLiteral("select c.name, t.name, c.length, c.xprec, c.xscale, c.isnullable from "
                          "dbo.syscolumns as c inner join dbo.systypes as t on t.xusertype = "
                          "c.xtype where c.id = object_id(")
           + object + QStringLiteral(") order by c.colid");
}

QString BcpObjectName(const QStringList &parts)
{
    QStringList bracketed;
    for (const QString &part : parts)
        bracketed << BracketName(part, true);
    return bracketed.join(u'.');
}

QString BcpFileName(const QString &object)
{
    QString name = object;
    name.replace(u'/', u'_');
    name.replace(QChar(0), u'_');
    return name;
}

QString BcpServerName(const QString &host)
{
    QString h = host.trimmed();
    // Only the last comma splits, and only when something comes before it. For example, " db1 ,
    // 1433 " becomes "db1:1433", while ",1433" is only trimmed.
    const qsizetype comma = h.lastIndexOf(u',');
    if (comma > 0)
        h = h.left(comma).trimmed() + u':' + h.mid(comma + 1).trimmed();
    return h;
}

QStringList BcpCommonArguments(const TBcpSwitches &switches)
{
    QStringList arguments;
    // Values are trimmed. A switch whose value is blank is left out entirely, not passed empty.
    const auto add = [&](const char *option, const QString &value) {
        if (!value.trimmed().isEmpty())
            arguments << QString::fromLatin1(option) << value.trimmed();
    };
    add("-e", switches.BadFile);
    add("-F", switches.FirstRow);
    add("-L", switches.LastRow);
    add("-m", switches.Errors);
    add("-b", switches.Rows);
    add("-A", switches.PacketSize);
    // Without it the utility cuts text, image and (max) values to 4096 bytes.
    arguments << QStringLiteral("-T") << QStringLiteral("2147483647");
    // -S is always added, even when the server text is empty.
    arguments << QStringLiteral("-S") << switches.Server.trimmed();
    return arguments;
}

TBcpLogin BcpLogin(bool integrated, const QString &user, const QString &password)
{
    // A blank user name is treated the same as an integrated login: no switches and no input.
    if (integrated || user.trimmed().isEmpty())
        return {};
    // "-P -" makes the password come from standard input, so it never appears in the argument
    // list. The input is the password in the local 8-bit encoding followed by a line end.
    return {{QStringLiteral("-U"), user.trimmed(), QStringLiteral("-P"), QStringLiteral("-")},
            password.toLocal8Bit() + '\n'};
}

QString BcpCommandText(const QString &program, const QStringList &arguments)
{
    // The program and each argument are quoted separately and joined by single spaces.
    QStringList words{QuotedArgument(program)};
    for (const QString &argument : arguments)
        words << QuotedArgument(argument);
    return words.join(u' ');
}

bool BcpOutputFailed(const QStringList &lines)
{
    // Matches lines such as "Msg 4864, Level 16, State 1", with leading blanks allowed. Level 16 >
    // 10 counts as failure, and Level 10 does not.
    static const QRegularExpression message(QStringLiteral("^\\s*Msg \\d+, Level (\\d+)"));
    for (const QString &line : lines) {
        const QRegularExpressionMatch m = message.match(line);
        if (m.hasMatch() && m.captured(1).toInt() > 10)
            return true;
    }
    return false;
}
