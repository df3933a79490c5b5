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
// safe literal (a malformed decimal, an infinite float).
QString literal(const Param &param);
// The text with every marker replaced by its parameter's literal.
QString substitute(const QString &sql, const QList<Marker> &markers, const Params &params);

} // namespace sqlparams
