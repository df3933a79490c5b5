// The SQL formatter: rewrites an SQL text into the house layout chosen by the FORMAT options
// (Indent, ItemReturn, ReservePos, CommaPos, AndPos, ReserveTrans, ItemTrans). It never fails;
// it changes only layout and letter case, never the tokens of the text, and copies quoted
// texts, bracketed names and comments exactly.
#pragma once

#include <QString>

void FormatSQL(const QString &Text, QString &Result);
QString FormatSQL(const QString &Text);

// True when Word (any case) is one of the built-in keywords.
bool IsReservedWord(QStringView Word);
