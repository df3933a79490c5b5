// Small text routines used all over the program: string helpers, quoting of literals and
// identifiers in generated SQL, tolerant value conversions and free file names.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>

class QComboBox;
class QLineEdit;

// Runs the exit handling of the focused control, so that a value being typed is taken over
// before a command uses it.
void ExitActiveControl();

// The characters of S from position From to position To (1-based, both included).
QString CopyRange(const QString &S, int From, int To);

// 1-based position of the first Sub in S at or after position Start; 0 when not found.
int PosFrom(const QString &Sub, const QString &S, int Start);

// S without blanks, tabs, CR and LF at both ends; other control characters stay.
QString TrimBlanks(const QString &S);

// Bytes of a character and of a text in the Japanese ANSI code page: ASCII and half-width
// katakana take one, every other character two.
int AnsiCharBytes(QChar C);
int AnsiByteLength(const QString &S);

// True when S equals one of Values exactly or, with Partial, when one of them occurs in S.
bool MatchesAny(const QString &S, const QStringList &Values, bool Partial);

// S as an SQL string literal: in single quotes, inner single quotes doubled.
QString QuoteLiteral(const QString &S);

// S as a double-quoted identifier where it needs one; inner double quotes are doubled.
QString QuoteIdentifier(const QString &S);

// Name as a bracketed identifier for generated SQL; inner "]" are doubled. A text that is
// already one bracketed identifier, or a dotted run of them, is returned unchanged.
QString BracketName(const QString &Name, bool Force = false);

// Two upper-case hexadecimal digits per byte.
QString BytesToHex(const QByteArray &S);

// Field value conversions that return Default for null values and failed conversions.
double VarToFloatDef(const QVariant &V, double Default);
int VarToIntDef(const QVariant &V, int Default);
QDateTime VarToDateTimeDef(const QVariant &V, const QDateTime &Default);

// FileName when no such file exists, else the first free name with a number of at least two
// digits before the extension (x.sql, x01.sql, ..., x99.sql, x100.sql, ...).
QString UniqueFileName(const QString &FileName);

// While the script option NullLine is on, removes every line that is exactly empty.
void PurgeEmptyLines(QStringList &Lines);

// Shows a size in bytes as a number and the unit "MB", "KB" or "B".
void SizeToEdit(const QString &Bytes, QLineEdit *Edit, QComboBox *UnitCombo);

// The path of an existing file or folder with "/" appended; empty when it does not exist.
// (There are no short names on this platform.)
QString ShortPathWithDelimiter(const QString &Path);

// True when the text is a regular SQL Server identifier (letters, digits, "_", "@", "#",
// "$", not starting with a digit or "$").
bool IsRegularIdentifier(const QString &S);
