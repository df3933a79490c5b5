// Names and values in the statements the provider generates: every identifier in brackets
// with "]" doubled, every value a literal of its column's type, so that no value can change
// what a statement does.
#pragma once

#include "platform/dbx/rowfield.h"

#include <QString>
#include <QStringList>
#include <QVariant>

// [name], "]" doubled.
QString bracketName(const QString &name);
// The non-empty parts bracketed and joined by ".".
QString qualifiedName(const QStringList &parts);

// The T-SQL literal of a value of the given kind: N'...' with quotes doubled (a NUL as
// NCHAR(0), since the batch text cannot carry one), 0x... for bytes, invariant numbers, ISO
// date-times ('yyyy-MM-ddThh:mm:ss.fff'), the exact decimal text; NULL for a NULL value.
// Throws EDatabaseError for a value that has no literal of that kind (a malformed decimal,
// an infinite float).
QString sqlLiteral(const QVariant &value, FieldKind kind);
