// Object-type codes: one byte per kind of database object, also the index of the kind's icon in
// the main window's image list. Conversions to and from type names and catalog type letters.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

using TObjectTypeCode = uint8_t;

inline constexpr TObjectTypeCode otDatabase = 1;
inline constexpr TObjectTypeCode otUser = 2;
inline constexpr TObjectTypeCode otUser2 = 3;
inline constexpr TObjectTypeCode otSchema = 4;
inline constexpr TObjectTypeCode otTable = 45;
inline constexpr TObjectTypeCode otIndex = 46;
inline constexpr TObjectTypeCode otView = 47;
inline constexpr TObjectTypeCode otProcedure = 51;
inline constexpr TObjectTypeCode otFunction = 52;
inline constexpr TObjectTypeCode otTrigger = 57;
inline constexpr TObjectTypeCode otSynonym = 60;
inline constexpr TObjectTypeCode otConstraint = 66;
inline constexpr TObjectTypeCode otRole = 68;
inline constexpr TObjectTypeCode otFileGroup = 69;
inline constexpr TObjectTypeCode otFile = 71;
inline constexpr TObjectTypeCode otTablePartition = 73;
inline constexpr TObjectTypeCode otIndexPartition = 74;
inline constexpr TObjectTypeCode otJob = 97;
inline constexpr TObjectTypeCode otCurrentDatabase = 116; // the connection's own database
inline constexpr TObjectTypeCode otSchedule = 117;
inline constexpr TObjectTypeCode otDatabase2 = 118;
inline constexpr TObjectTypeCode otLogin2 = 119;
inline constexpr TObjectTypeCode otLogin = 120;
inline constexpr TObjectTypeCode otSchema2 = 125;
inline constexpr TObjectTypeCode otSchema3 = 126;
inline constexpr TObjectTypeCode otUnknown = 255;

// The type name of a code ("TABLE"); empty for a code without one.
QString ObjectTypeName(TObjectTypeCode code);
// The code of a type name, compared upper-cased but not trimmed; otUnknown when none.
TObjectTypeCode ObjectTypeOfName(const QString &name);
// The code of catalog type letters ("U", "PK"), upper-cased and trimmed; otUnknown when none.
TObjectTypeCode ObjectTypeOfXType(const QString &letters);
// The type name of catalog type letters, upper-cased and trimmed; empty when none.
QString ObjectTypeNameOfXType(const QString &letters);
// Replaces the lines of list by the catalog type letters of a code (none for most codes).
void XTypesOfObjectType(TObjectTypeCode code, QStringList &list);
