/*
 * Gathers small string, quoting, conversion and file-name helpers that share little state. The
 * quoting functions read AppOption.UserLowerName and PurgeEmptyLines reads ScriptOption.NullLine,
 * so their results follow the current options. Quoting first checks whether a text is already one
 * delimited identifier (isDelimitedRun) and returns it unchanged if so; otherwise delimit wraps it
 * and doubles the closing character. The position helpers take and give 1-based positions and
 * clamp starts that are out of range. ExitActiveControl replays a focus-out and a focus-in on the
 * focused widget, so that pending edits are taken over without moving the focus.
 */
#include "dvtext.h"

#include "dvoptions.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <limits>

void ExitActiveControl()
{
    QWidget *control = QApplication::focusWidget();
    if (!control)
        return;
    // The guard notices when committing or the focus-out handling deletes the control, and nothing
    // more is touched after that.
    QPointer<QWidget> guard(control);
    // An item view's editor hands its value to the view; the editor stays open.
    for (QWidget *editor = control; editor && editor->parentWidget();
         editor = editor->parentWidget()) {
        // An item view's editor is a child of the view's viewport, so the editor's grandparent is
        // checked. The loop walks upward, so a focused inner widget of an editor, such as a
        // combo's line edit, still finds that editor.
        auto *view = qobject_cast<QAbstractItemView *>(editor->parentWidget()->parentWidget());
        // The view ignores a child of its viewport that edits no item of it.
        if (view && editor->parentWidget() == view->viewport()) {
            QMetaObject::invokeMethod(view, "commitData", Qt::DirectConnection,
                                      Q_ARG(QWidget *, editor));
            break;
        }
    }
    if (!guard)
        return;
    // The exit handling of the control is its focus-out. The control keeps the focus: the
    // focus-in that tells it so is the one of a window returning to the front, which is no
    // entering of the control (no saved value is taken, no text is selected).
    auto *combo = qobject_cast<QComboBox *>(control);
    QLineEdit *line = combo ? combo->lineEdit() : qobject_cast<QLineEdit *>(control);
    // The cursor and the selection are saved because the focus events can move or clear them.
    const int cursor = line ? line->cursorPosition() : 0;
    const int start = line ? line->selectionStart() : -1;
    const int length = line && start >= 0 ? int(line->selectedText().size()) : 0;
    QFocusEvent leave(QEvent::FocusOut, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(control, &leave);
    // If the focus-out moved the focus elsewhere or deleted the control, no focus-in is sent.
    if (!guard || !guard->hasFocus())
        return;
    QFocusEvent back(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(guard, &back);
    if (line && guard) {
        // With no selection the cursor is put back. A cursor at the selection's start means the
        // selection was made leftwards, so it is rebuilt from its end with a negative length,
        // which leaves the cursor at the start again.
        if (start < 0)
            line->setCursorPosition(cursor);
        else if (cursor == start)
            line->setSelection(start + length, -length);
        else
            line->setSelection(start, length);
    }
}

QString CopyRange(const QString &S, int From, int To)
{
    // From below 1 is raised to 1, and a To past the end stops at the end because mid clips;
    // CopyRange("abcdef", 2, 4) takes mid(1, 3) = "bcd".
    if (From < 1)
        From = 1;
    if (To < From || From > S.size())
        return QString();
    return S.mid(From - 1, To - From + 1);
}

int PosFrom(const QString &Sub, const QString &S, int Start)
{
    // An empty Sub, or a Start past the end, gives 0, and indexOf's -1 for "not found" becomes 0
    // after the +1; PosFrom("c", "abcabc", 4) searches from index 3, finds 5 and returns 6.
    if (Sub.isEmpty() || Start > S.size())
        return 0;
    if (Start < 1)
        Start = 1;
    return int(S.indexOf(Sub, Start - 1)) + 1;
}

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// Characters that make a name need brackets even while brackets are optional.
bool needsBrackets(QChar c)
{
    static const QString special = QStringLiteral(".,?/\\:;{}@!\"#$%&()=^|");
    return special.contains(c);
}

// True when S from position i is one well-formed delimited identifier (open ... close, with
// doubled close characters inside) or a dotted run of them, with nothing else around.
bool isDelimitedRun(const QString &S, QChar open, QChar close)
{
    const qsizetype n = S.size();
    qsizetype i = 0;
    if (n == 0)
        return false;
    // Reads one part per pass: a doubled close character is skipped as content, a single one ends
    // the part, and after it only the end of the text or a dot and another part is accepted.
    // "[a]]b].[c]" passes, while "[a]x" and "[a" fail.
    for (;;) {
        if (i >= n || S[i] != open)
            return false;
        ++i;
        bool closed = false;
        while (i < n) {
            if (S[i] == close) {
                if (i + 1 < n && S[i + 1] == close) {
                    i += 2;
                    continue;
                }
                ++i;
                closed = true;
                break;
            }
            ++i;
        }
        if (!closed)
            return false;
        if (i == n)
            return true;
        if (S[i] != u'.')
            return false;
        ++i;
    }
}

QString delimit(const QString &S, QChar open, QChar close)
{
    QString doubled = S;
    // Doubling the close character keeps it inside the name, so a]b becomes [a]]b].
    doubled.replace(close, QString(2, close));
    return open + doubled + close;
}

} // namespace

QString TrimBlanks(const QString &S)
{
    qsizetype first = 0;
    qsizetype last = S.size();
    while (first < last && isBlank(S[first]))
        ++first;
    while (last > first && isBlank(S[last - 1]))
        --last;
    return S.mid(first, last - first);
}

bool MatchesAny(const QString &S, const QStringList &Values, bool Partial)
{
    for (const QString &value : Values) {
        if (S == value)
            return true;
        if (Partial && S.contains(value))
            return true;
    }
    return false;
}

int AnsiCharBytes(QChar C)
{
    const ushort u = C.unicode();
    // For example, "aあ" counts 1 + 2 = 3 bytes.
    return (u < 0x80 || (u >= 0xFF61 && u <= 0xFF9F)) ? 1 : 2;
}

int AnsiByteLength(const QString &S)
{
    int bytes = 0;
    for (QChar c : S)
        bytes += AnsiCharBytes(c);
    return bytes;
}

QString QuoteLiteral(const QString &S)
{
    return delimit(S, u'\'', u'\'');
}

bool IsRegularIdentifier(const QString &S)
{
    if (S.isEmpty())
        return false;
    if (S[0].isDigit() || S[0] == u'$')
        return false;
    for (QChar c : S) {
        if (!(c.isLetterOrNumber() || c == u'_' || c == u'@' || c == u'#' || c == u'$'))
            return false;
    }
    return true;
}

QString QuoteIdentifier(const QString &S)
{
    // An already quoted text is returned as given, blanks around it included.
    if (isDelimitedRun(TrimBlanks(S), u'"', u'"'))
        return S;
    const QString trimmed = TrimBlanks(S);
    // A lower-case letter, or a blank at either end, makes the trimmed text differ from the
    // upper-cased original: "Emp" and " EMP" are quoted, while "EMP" is not.
    const bool caseOrBlanks = trimmed != S.toUpper();
    if (caseOrBlanks || S.contains(u'-') || AppOption.UserLowerName)
        return delimit(S, u'"', u'"');
    if (S.contains(u'(') || S.contains(u')') || S.contains(QChar(0xFF08))
        || S.contains(QChar(0xFF09)))
        return delimit(S, u'"', u'"');
    // An empty S ends here as an empty result, unless UserLowerName was set above, which gives a
    // pair of double quotes.
    if (!S.isEmpty() && !IsRegularIdentifier(S))
        return delimit(S, u'"', u'"');
    return S;
}

QString BracketName(const QString &Name, bool Force)
{
    if (isDelimitedRun(TrimBlanks(Name), u'[', u']'))
        return Name;
    // With UserLowerName or Force every name is bracketed, even an empty one, which becomes "[]".
    if (AppOption.UserLowerName || Force)
        return delimit(Name, u'[', u']');
    if (Name.isEmpty())
        return Name;
    for (QChar c : Name) {
        if (needsBrackets(c))
            return delimit(Name, u'[', u']');
    }
    // Catches the remaining cases, such as blanks, "-" or a leading digit: "1st" gives "[1st]".
    if (!IsRegularIdentifier(Name))
        return delimit(Name, u'[', u']');
    return Name;
}

QString BytesToHex(const QByteArray &S)
{
    return QString::fromLatin1(S.toHex().toUpper());
}

double VarToFloatDef(const QVariant &V, double Default)
{
    if (V.isNull() || !V.isValid())
        return Default;
    bool ok = false;
    const double value = V.toDouble(&ok);
    // A string that does not parse, such as "abc", clears ok and so yields Default.
    return ok ? value : Default;
}

int VarToIntDef(const QVariant &V, int Default)
{
    if (V.isNull() || !V.isValid())
        return Default;
    bool ok = false;
    const qlonglong value = V.toLongLong(&ok);
    // The conversion goes through 64 bits, so a number outside the int range, such as 3000000000,
    // returns Default instead of being cut down.
    if (!ok || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return Default;
    return int(value);
}

QDateTime VarToDateTimeDef(const QVariant &V, const QDateTime &Default)
{
    if (V.isNull() || !V.isValid())
        return Default;
    QDateTime value;
    // A date becomes the start of that day in local time; a string must be in ISO format, with or
    // without milliseconds, or Default is returned.
    if (V.typeId() == QMetaType::QDate)
        value = V.toDate().startOfDay();
    else if (V.typeId() == QMetaType::QString)
        value = QDateTime::fromString(V.toString().trimmed(), Qt::ISODateWithMs);
    else if (V.canConvert<QDateTime>())
        value = V.toDateTime();
    return value.isValid() ? value : Default;
}

QString UniqueFileName(const QString &FileName)
{
    if (!QFileInfo::exists(FileName))
        return FileName;
    // The extension starts at the last dot of the last path element.
    const qsizetype slash = FileName.lastIndexOf(u'/');
    qsizetype dot = FileName.lastIndexOf(u'.');
    // A dot that only appears in a folder name ("dir.x/file") lies before the last slash, so the
    // name counts as having no extension and the number goes at the end.
    if (dot <= slash)
        dot = FileName.size();
    const QString base = FileName.left(dot);
    const QString ext = FileName.mid(dot);
    // "%.2lld" pads to at least two digits, so x.sql first tries x01.sql and the 100th try is
    // x100.sql; the loop stops at the first name that is not on disk.
    for (qint64 n = 1;; ++n) {
        const QString candidate
            = base + QString::asprintf("%.2lld", static_cast<long long>(n)) + ext;
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

void PurgeEmptyLines(QStringList &Lines)
{
    if (!ScriptOption.NullLine)
        return;
    Lines.removeIf([](const QString &line) { return line.isEmpty(); });
}

void SizeToEdit(const QString &Bytes, QLineEdit *Edit, QComboBox *UnitCombo)
{
    if (TrimBlanks(Bytes).isEmpty()) {
        Edit->clear();
        UnitCombo->setCurrentIndex(-1);
        return;
    }
    bool ok = false;
    qint64 n = TrimBlanks(Bytes).toLongLong(&ok);
    // Text that is not a number counts as 0, which divides evenly and is shown as 0 MB.
    if (!ok)
        n = 0;
    const qint64 mb = 1048576;
    QString unit;
    // The largest unit that divides exactly wins: 2097152 gives 2 MB, 3072 gives 3 KB and 1000
    // stays 1000 B.
    if (n % mb == 0) {
        n /= mb;
        unit = QStringLiteral("MB");
    } else if (n % 1024 == 0) {
        n /= 1024;
        unit = QStringLiteral("KB");
    } else {
        unit = QStringLiteral("B");
    }
    Edit->setText(QString::number(n));
    // findText gives -1 when the combo has no such unit text, which leaves no unit selected.
    UnitCombo->setCurrentIndex(UnitCombo->findText(unit));
}

QString ShortPathWithDelimiter(const QString &Path)
{
    if (Path.isEmpty() || !QFileInfo::exists(Path))
        return QString();
    return Path.endsWith(u'/') ? Path : Path + u'/';
}
