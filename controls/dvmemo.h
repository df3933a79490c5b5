// The SQL editor of dvs and what belongs to it: TdvMemo on QScintilla with SQL colouring, the
// word rules of code completion, the completion popup it owns while open (dvcodeassist.h),
// undo and redo through one entry point, caret helpers, the shared settings holder
// TdvMemoProp and the keyboard macros recorded into one list for every editor
// (GlobalMacroList). RunCodeAssist fills and opens the completion popup from the catalog.
#pragma once

#include "dvmemo_assist.h"
#include "dvmemomsg.h"

#include "core/dveditoroption.h"

#include <Qsci/qscilexersql.h>
#include <Qsci/qsciscintilla.h>

#include <QByteArray>
#include <QEvent>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>

class QWidget;
class SQLQuery;
class TdvSQLQuery;

// --- Keyboard macros ---------------------------------------------------------------------

// One recorded input: a key press (key, modifiers, text, auto-repeat) or the string that the
// input method committed.
struct TdvMacroRecord
{
    QEvent::Type Type = QEvent::KeyPress; // KeyPress or InputMethod
    int Key = 0;
    Qt::KeyboardModifiers Modifiers;
    QString Text;
    bool AutoRepeat = false;

    bool operator==(const TdvMacroRecord &) const = default;
};

// The records of one macro and the state of the macro commands.
class TdvMacroList
{
public:
    enum : uint8_t { msIdle = 0, msRecording = 1, msRecorded = 2, msPlaying = 3 };

    virtual ~TdvMacroList() = default;

    uint8_t State = msIdle;

    int Count() const { return int(m_records.size()); }
    const QList<TdvMacroRecord> &Records() const { return m_records; }
    // Removes every record; State stays.
    void Clear() { m_records.clear(); }
    // Records a key press or a committed input-method string; nullptr for anything else (a
    // key release, a preedit update).
    virtual const TdvMacroRecord *AddMessage(const QEvent *event);

private:
    QList<TdvMacroRecord> m_records;
};

// The one macro list of the program, shared by every editor.
extern TdvMacroList GlobalMacroList;

// --- Colouring ---------------------------------------------------------------------------

// The SQL lexer with the keyword list of the editor settings (any letter case).
class TdvSQLLexer : public QsciLexerSQL
{
    Q_OBJECT

public:
    explicit TdvSQLLexer(QObject *parent = nullptr);

    void SetKeywords(const QStringList &words);
    const char *keywords(int set) const override;

private:
    QByteArray m_keywords;
};

// --- The editor --------------------------------------------------------------------------

// The remembered size of the completion popup: width, height and the widths of its name and
// kind columns.
struct TdvCodeAssistSize
{
    int Width = 256;
    int Height = 150;
    std::array<int, 2> ColumnWidths{125, 90};
};

class TdvMemoProp;

class TdvMemo : public QsciScintilla
{
    Q_OBJECT

public:
    explicit TdvMemo(QWidget *parent = nullptr);
    ~TdvMemo() override;

    // The shared macro list; unset, the macro operations do nothing.
    TdvMacroList *MacroList = nullptr;
    TdvCodeAssistSize AssistSize;

    // The open completion popup; nullptr while none is open.
    TdvCodeAssist *CodeAssistPopup() const { return m_popup; }
    void SetCodeAssistPopup(TdvCodeAssist *popup);
    // Remembers the popup's size and column widths, frees it and gives the focus back to the
    // editor (only when `refocus`). Nothing when no popup is open.
    void CloseCodeAssist(bool refocus = true);

    // Macro commands.
    virtual void StartMacroRecording();
    virtual void StopMacroRecording();
    virtual void CancelMacroRecording();
    virtual void PlayMacro();
    virtual void StopMacroPlaying();

    // The settings the editor shows (as TdvMemoProp gives them) and its keyword list.
    const TdvEditorOption &Settings() const { return m_settings; }
    const QStringList &ReserveWordList() const { return m_keywords; }
    void SetSettings(const TdvEditorOption &settings, const QStringList &keywords);
    // The context menu; without one the editor shows a menu of its own.
    void SetPopupMenu(QMenu *menu) { m_popupMenu = menu; }
    QMenu *PopupMenu() const { return m_popupMenu; }

    // Selects the word under point (viewport coordinates) by the SQL delimiters; nothing on
    // a delimiter or outside the text.
    void SelectWordAtPoint(const QPoint &point);
    // The dotted word that ends at the caret; see the word rules in dvmemo.cpp.
    void GetWordBeforeCaret(QString &Word) const;
    // Selects lines StartLine to EndLine (0-based) whole.
    void SelectRange(int StartLine, int EndLine);
    // Puts the caret on 0-based row and column and scrolls it into view; out-of-range
    // values raise Exception.
    void MoveCaret(int Row, int Column);
    // Undo (0) or redo (1); nothing while read-only.
    void WMUndo(int wParam);
    void undo() override;
    void redo() override;
    // Finds Text from the caret on (or backward), selects it and marks it in the search
    // colours; false when it is not found.
    bool SearchText(const QString &Text, bool MatchCase, bool Backward = false);

    // Box selection mode: while it is on, mouse drags and the caret keys with Shift select a
    // rectangle of columns; off, they select a stream of text.
    bool BoxSelection() const { return m_boxSelection; }
    void SetBoxSelection(bool on) { m_boxSelection = on; }

    // The caret's position in pixels in the editor (the position WM_CODEASSIST carries).
    QPoint CaretPoint() const;
    // Height of a text line in pixels.
    int LineHeight() const;
    // Offers WM_CODEASSIST to the parent widgets, nearest first, until one accepts it.
    void RequestCodeAssist();

    // Used by the popup: replaces `before` characters before and `after` characters after the
    // caret by text, caret behind it.
    void ReplaceAroundCaret(int before, int after, const QString &text);
    // Used by the popup: input mirrored into the editor (never recorded).
    void SendMirroredEvent(QEvent *event);
    // Used by the popup when it loses the focus to another control.
    void PopupFocusLost();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void inputMethodEvent(QInputMethodEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;

private:
    friend class TdvMemoProp;
    void ApplySettings();
    void PropChanged();
    void RecordInput(const QEvent *e);
    void PlaceRuler();
    void PaintMarks();
    void ClearSearchMark();

    TdvSQLLexer *m_lexer = nullptr;
    QWidget *m_ruler = nullptr;
    QPointer<TdvCodeAssist> m_popup;
    QPointer<QMenu> m_popupMenu;
    QPointer<TdvMemoProp> m_prop;
    TdvEditorOption m_settings;
    QStringList m_keywords;
    bool m_mirroring = false;
    bool m_searchMarked = false;
    bool m_boxSelection = false;
    int m_wheelRest = 0;
};

// Shows 1-based line Line with about ten lines above and below it in view, the caret at its
// first column. Rows beyond the text are skipped for the context; a bad Line raises.
void ShowLineInContext(TdvMemo *Editor, int Line);

// After a statement failed: selects lines FirstLine to LastLine (0-based lines of the batch)
// and shows them, unless the user has a selection, which is left alone. Query, Owner and
// ErrorText are not needed with SQL Server's messages.
void LocateSQLError(TdvMemo *Editor, SQLQuery *Query, QObject *Owner, const QString &ErrorText,
                    int LastLine, int FirstLine);

// --- Shared settings ---------------------------------------------------------------------

// The settings holder of every editor: the stored "EDITOR" values and the keyword list of the
// option store (EditorOption, ReservedWords). The main window holds the one instance
// (prpEditor); ApplyDisplaySettings gives it to each editor, which follows its changes.
class TdvMemoProp : public QObject
{
    Q_OBJECT

public:
    explicit TdvMemoProp(QObject *parent = nullptr);

    // The values (after LoadOptions; the defaults before).
    TdvEditorOption Values() const;
    QStringList ReserveWordList() const;
    void SetValues(const TdvEditorOption &values);
    void SetReserveWordList(const QStringList &words);

    // Gives the settings to an editor, which follows later changes.
    void AssignTo(TdvMemo *editor);
    // Takes over the settings of an editor (the options dialog's sample) and tells every
    // editor.
    void Assign(const TdvMemo *editor);

signals:
    void SettingsChanged();
};

// The editor settings for a log: the display settings with every class of text in the font
// colour on the editor's background, no keywords and no bracket matching (plain text).
void ApplyPlainTextSettings(TdvMemo *editor);

// The main window's settings holder and editor menu, which ApplyDisplaySettings gives every
// editor; without them editors take the option store's values and a menu of their own.
void SetEditorEnvironment(TdvMemoProp *settings, QMenu *popupMenu);

// --- Code completion ---------------------------------------------------------------------

// Fills and opens the completion popup of Editor for the dotted word before its caret,
// querying the catalog of Database through Query (a query of the host's connection). Host is
// the window that holds the editor (the popup's parent); CaretY and CaretX come from
// WM_CODEASSIST. Nothing while the option CodeAssist is off or a popup is open. Catalog
// errors reach the caller; Escape during a lookup ends in EAbort.
void RunCodeAssist(TdvMemo *Editor, QWidget *Host, TdvSQLQuery *Query, int CaretY, int CaretX,
                   int ServerVersion, const QString &DefaultSchema, const QString &Database);
