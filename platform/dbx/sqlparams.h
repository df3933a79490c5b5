// Client-side parameters of SQL text: finding the :NAME markers outside quoted texts,
// bracketed names and comments, and putting typed literals in their place.
#pragma once

#include "platform/dbx/param.h"

#include <QList>
#include <QString>

namespace sqlparams {

struct Marker
{
    int start = 0;  // position of the ':'
    int length = 0; // ':' and the name
    QString name;
};

QList<Marker> scan(const QString &sql);
// Distinct names in order of first appearance.
QStringList names(const QList<Marker> &markers);
// The T-SQL literal of a parameter's value; throws EDatabaseError for a value that has no
// safe literal (see the checked values below). A NUL in a text is written as NCHAR(0).
QString literal(const Param &param);

// A parameter's value as it is sent, each throwing EDatabaseError for a value its type cannot
// carry: an integer that is no whole number or lies outside the type's range, a float that
// is no finite number, a decimal that is no plain decimal number, an invalid date or time,
// a text with an unpaired surrogate (which UTF-8 cannot carry).
qint64 integerValue(const Param &param);
double floatValue(const Param &param);
QString decimalValue(const Param &param);
void checkDateTime(const Param &param);
QString textValue(const Param &param);

// The index of the first unpaired surrogate in the text, -1 when there is none.
qsizetype unpairedSurrogate(QStringView text);
// The text with every marker replaced by its parameter's literal.
QString substitute(const QString &sql, const QList<Marker> &markers, const Params &params);

} // namespace sqlparams
