/*
 * Converts object-type codes to and from type names and catalog type letters through four separate
 * tables that do not mirror one another. Codes are mapped with switches; names and letters are
 * looked up in static hashes built on first use. Catalog letters are trimmed and upper-cased
 * before lookup, while type names are only upper-cased.
 */
#include "dvobjtype.h"

#include <QHash>

#include <utility>

// The tables below keep the conversions as they are used, including where they differ from
// each other: a name read back gives the main code only, and some catalog letters have a type
// name but no code.

QString ObjectTypeName(TObjectTypeCode code)
{
    // Several codes share one name, so a name does not identify its code: otSchema2 gives
    // "SCHEMA", which ObjectTypeOfName turns back into otSchema.
    switch (code) {
    case otDatabase:
    case otCurrentDatabase:
    case otDatabase2:
        return QStringLiteral("DATABASE");
    case otUser:
    case otUser2:
        return QStringLiteral("USER");
    case otSchema:
    case otSchema2:
    case otSchema3:
        return QStringLiteral("SCHEMA");
    case otTable:
        return QStringLiteral("TABLE");
    case otIndex:
        return QStringLiteral("INDEX");
    case otView:
        return QStringLiteral("VIEW");
    case otProcedure:
        return QStringLiteral("PROCEDURE");
    case otFunction:
        return QStringLiteral("FUNCTION");
    case otTrigger:
        return QStringLiteral("TRIGGER");
    case otSynonym:
        return QStringLiteral("SYNONYM");
    case otConstraint:
        return QStringLiteral("CONSTRAINT");
    case otRole:
        return QStringLiteral("ROLE");
    case otFileGroup:
        return QStringLiteral("FILEGROUP");
    case otFile:
        return QStringLiteral("FILE");
    case otTablePartition:
        return QStringLiteral("TABLE PARTITION");
    case otIndexPartition:
        return QStringLiteral("INDEX PARTITION");
    case otJob:
        return QStringLiteral("JOB");
    case otSchedule:
        return QStringLiteral("SCHEDULE");
    case otLogin:
    case otLogin2:
        return QStringLiteral("LOGIN");
    // Any code not listed, otUnknown included, gives an empty string.
    default:
        return QString();
    }
}

TObjectTypeCode ObjectTypeOfName(const QString &name)
{
    static const QHash<QString, TObjectTypeCode> codes = {
        {"TABLE", otTable},       {"TABLE PARTITION", otTablePartition},
        {"INDEX", otIndex},       {"INDEX PARTITION", otIndexPartition},
        {"VIEW", otView},         {"PROCEDURE", otProcedure},
        {"FUNCTION", otFunction}, {"TRIGGER", otTrigger},
        {"SYNONYM", otSynonym},   {"CONSTRAINT", otConstraint},
        {"USER", otUser},         {"ROLE", otRole},
        {"DATABASE", otDatabase}, {"JOB", otJob},
        {"SCHEDULE", otSchedule}, {"LOGIN", otLogin},
        {"SCHEMA", otSchema},
    };
    // Not trimmed, so " table" gives otUnknown. Names that ObjectTypeName gives but this table
    // lacks, such as FILEGROUP and FILE, also read back as otUnknown.
    return codes.value(name.toUpper(), otUnknown);
}

TObjectTypeCode ObjectTypeOfXType(const QString &letters)
{
    static const QHash<QString, TObjectTypeCode> codes = {
        {"U", otTable},       {"S", otTable},      {"V", otView},       {"IX", otIndex},
        {"PK", otConstraint}, {"F", otConstraint}, {"C", otConstraint}, {"D", otConstraint},
        {"UQ", otConstraint}, {"P", otProcedure},  {"RF", otProcedure}, {"X", otProcedure},
        {"FN", otFunction},   {"IF", otFunction},  {"TF", otFunction},  {"TR", otTrigger},
        {"SN", otSynonym},
    };
    // Letters such as "PC", "FS" or "TA" have a name in ObjectTypeNameOfXType but give otUnknown
    // here.
    return codes.value(letters.trimmed().toUpper(), otUnknown);
}

QString ObjectTypeNameOfXType(const QString &letters)
{
    static const QHash<QString, QString> names = {
        {"U", "TABLE"},       {"S", "TABLE"},      {"V", "VIEW"},         {"IX", "INDEX"},
        {"PK", "CONSTRAINT"}, {"F", "CONSTRAINT"}, {"C", "CONSTRAINT"},   {"D", "CONSTRAINT"},
        {"UQ", "CONSTRAINT"}, {"P", "PROCEDURE"},  {"RF", "PROCEDURE"},   {"PC", "PROCEDURE"},
        {"X", "PROCEDURE"},   {"FN", "FUNCTION"},  {"IF", "FUNCTION"},    {"TF", "FUNCTION"},
        {"FS", "FUNCTION"},   {"FT", "FUNCTION"},  {"TR", "TRIGGER"},     {"TA", "TRIGGER"},
        {"SN", "SYNONYM"},    {"SQ", "QUEUE"},     {"IT", "INNER TABLE"}, {"R", "RULE"},
    };
    // An unlisted letter gives an empty string.
    return names.value(letters.trimmed().toUpper());
}

void XTypesOfObjectType(TObjectTypeCode code, QStringList &list)
{
    // Cleared first, so a code without letters leaves the list empty.
    list.clear();
    switch (code) {
    case otTable:
        list = {"U", "S"};
        break;
    case otView:
        list = {"V"};
        break;
    case otIndex:
        list = {"IX"};
        break;
    case otConstraint:
        // "K" is listed here, though ObjectTypeOfXType has no entry for it.
        list = {"K", "PK", "F", "C", "D", "UQ"};
        break;
    case otProcedure:
        list = {"P", "RF", "X"};
        break;
    case otFunction:
        list = {"FN", "IF", "TF"};
        break;
    case otTrigger:
        list = {"TR"};
        break;
    case otSynonym:
        list = {"SN"};
        break;
    default:
        break;
    }
}
