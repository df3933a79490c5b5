// The editor commands of the edit menu that act on the focused SQL editor: their update rules,
// box selection, find and replace, SQL formatting, case, indent, jump to a line, the keyboard
// macro commands, the definition of the selected object and the table and column picker.
#include "fmain.h"

#include "dvcommands.h"
#include "dvfinddialog.h"
#include "dvtoolwindows.h"
#include "fobject.h"

#include "controls/dvinputname.h"
#include "controls/dvlistview.h"
#include "controls/dvmemo.h"
#include "core/dsqlserver.h"
#include "core/dvformat.h"
#include "core/dvmsgbox.h"
#include "core/dvobjtype.h"
#include "core/dvoptions.h"
#include "core/dvtext.h"
#include "platform/exceptions.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

namespace {

// The longest line that formatting takes, in bytes of the Japanese ANSI code page.
constexpr int kFormatLineLimit = 10000;

// Sets caption and hints of an action from "short|long".
void SetCaptionAndHint(QAction *action, const QString &caption, const QString &hint)
{
    // Each text is set only when it differs, so a repeated update call leaves the action's current
    // texts alone.
    if (action->text() != caption)
        action->setText(caption);
    // The part before the first bar becomes the tool tip and the rest the status tip: "Find|Finds
    // the text" gives "Find" and "Finds the text"; a hint with no bar supplies both in full.
    const qsizetype bar = hint.indexOf(u'|');
    const QString tip = bar >= 0 ? hint.left(bar) : hint;
    const QString status = bar >= 0 ? hint.mid(bar + 1) : hint;
    if (action->toolTip() != tip)
        action->setToolTip(tip);
    if (action->statusTip() != status)
        action->setStatusTip(status);
}

// Whether the editor holds anything but blanks (without copying its text).
bool HasText(TdvMemo *memo)
{
    // Reads the editor byte by byte and stops at the first byte that is not a blank, so only
    // leading blanks are walked through; an empty editor returns false.
    const long length = memo->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    for (long pos = 0; pos < length; ++pos) {
        const char c = char(memo->SendScintilla(QsciScintillaBase::SCI_GETCHARAT, (unsigned long)pos));
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\0')
            return true;
    }
    return false;
}

// The text of a line without its line end.
QString LineText(TdvMemo *memo, int line)
{
    QString text = memo->text(line);
    // text(line) includes the line end, so a "\r\n" ending needs both chops; the result is used
    // both for byte lengths and as the end index of a whole-line selection.
    while (text.endsWith(u'\n') || text.endsWith(u'\r'))
        text.chop(1);
    return text;
}

// The line edit of a plain edit box or of an editable combo box.
QLineEdit *LineEditOf(QWidget *control)
{
    if (auto *line = qobject_cast<QLineEdit *>(control))
        return line;
    // A combo box that is not editable has no line edit, so the case commands skip it.
    if (auto *combo = qobject_cast<QComboBox *>(control))
        return combo->isEditable() ? combo->lineEdit() : nullptr;
    return nullptr;
}

} // namespace

QWidget *TfrmMain::FocusedControl() const
{
    QWidget *focus = QApplication::focusWidget();
    // While a menu or the find or replace dialog holds the focus, the commands act on the control
    // stored in m_lastFocus instead, so "Find next" pressed in the dialog still searches the
    // editor behind it.
    if (focus && !qobject_cast<QMenu *>(focus->window()) && focus->window() != dlgFind
        && focus->window() != dlgReplace)
        return focus;
    return m_lastFocus;
}

TdvMemo *TfrmMain::FocusedEditor() const
{
    return qobject_cast<TdvMemo *>(FocusedControl());
}

void TfrmMain::ConnectEditorCommands()
{
    // The two dialogs are created here, and the find, replace and find-next handlers dereference
    // them, so this must run before any of those commands fires.
    dlgFind = new TdvFindDialog(TdvFindDialog::fdFind, this);
    dlgReplace = new TdvFindDialog(TdvFindDialog::fdReplace, this);
    // The dialog passes itself, so find-next reads the text and case option of whichever dialog
    // sent it.
    connect(dlgFind, &TdvFindDialog::Find, this, [this] { actEditFindNextExecute(dlgFind); });
    connect(dlgReplace, &TdvFindDialog::Find, this, [this] { actEditFindNextExecute(dlgReplace); });
    connect(dlgReplace, &TdvFindDialog::Replace, this, &TfrmMain::dlgReplaceReplace);
    // The action is checkable so that UpdateEditCommands can show whether box selection is on.
    findAction(QStringLiteral("actEditSelectMode"))->setCheckable(true);

    const auto bind = [this](const char *action, std::function<void()> handler) {
        SetCommandHandler(findAction(QString::fromLatin1(action)), Guarded(std::move(handler)));
    };
    // Toggles box selection in the focused editor, then refreshes the commands at once, since
    // formatting is disabled while box selection is on.
    bind("actEditSelectMode", [this] {
        if (TdvMemo *memo = FocusedEditor())
            memo->SetBoxSelection(!memo->BoxSelection());
        UpdateEditCommands();
    });
    bind("actEditFind", [this] { actEditFindExecute(); });
    bind("actEditFindNext", [this] { actEditFindNextExecute(); });
    bind("actEditFindPrev", [this] { actEditFindPrevExecute(); });
    bind("actEditReplace", [this] { actEditReplaceExecute(); });
    bind("actEditJump", [this] { actEditJumpExecute(); });
    bind("actEditFormat", [this] { actEditFormatExecute(); });
    bind("actEditUpperCase", [this] { actEditCaseExecute(true); });
    bind("actEditLowerCase", [this] { actEditCaseExecute(false); });
    bind("actEditIndentF", [this] { actEditIndentExecute(true); });
    bind("actEditIndentR", [this] { actEditIndentExecute(false); });
    bind("actEditMacroSave", [this] { actEditMacroSaveExecute(); });
    bind("actEditMacroExec", [this] { actEditMacroExecExecute(); });
    bind("actEditOpen", [this] { actEditOpenExecute(); });
}

// ---- Update rules --------------------------------------------------------------------------

void TfrmMain::UpdateEditCommands()
{
    TdvMemo *memo = FocusedEditor();
    const bool readOnlyEditor = memo && memo->isReadOnly();
    const bool editable = memo && !memo->isReadOnly();
    // With no editor focused, selection counts as true, so the case, indent and open actions stay
    // enabled; the case command then works on a focused line edit.
    const bool selection = memo ? editable && memo->hasSelectedText() : true;
    const auto set = [this](const char *name, bool enabled) {
        QAction *action = findAction(QString::fromLatin1(name));
        if (action->isEnabled() != enabled)
            action->setEnabled(enabled);
        return action;
    };
    // Only a read-only SQL editor disables these; every other control keeps them, and the handlers
    // pass them on to that control.
    for (const char *name : {"actEditUndo", "actEditRedo", "actEditCut", "actEditDelete"})
        set(name, !readOnlyEditor);
    set("actEditCopy", true);
    set("actEditSelectAll", true);
    set("actEditPaste", m_clipboardHasText && !readOnlyEditor);
    // set returns the action, so the check mark can follow the editor's box mode.
    QAction *mode = set("actEditSelectMode", memo != nullptr);
    const bool box = memo && memo->BoxSelection();
    if (mode->isChecked() != box)
        mode->setChecked(box);
    for (const char *name : {"actEditFind", "actEditFindNext", "actEditFindPrev", "actEditJump"})
        set(name, memo != nullptr);
    set("actEditReplace", editable);
    set("actEditFormat", editable && !box && HasText(memo));
    for (const char *name :
         {"actEditUpperCase", "actEditLowerCase", "actEditIndentF", "actEditIndentR", "actEditOpen"})
        set(name, selection);

    // editable guards memo against null before MacroList is read.
    const bool recording = editable && memo->MacroList
                           && memo->MacroList->State == TdvMacroList::msRecording;
    // The one action both starts and ends recording, so its caption and hints follow the recording
    // state.
    QAction *record = set("actEditMacroSave", editable);
    if (recording)
        SetCaptionAndHint(record, QStringLiteral("マクロ記録終了"),
                          QStringLiteral("マクロ記録終了|キーボードマクロの記録を終了します。"));
    else
        SetCaptionAndHint(record, QStringLiteral("マクロ記録開始"),
                          QStringLiteral("マクロ記録開始|キーボードマクロの記録を開始します。"));
    set("actEditMacroExec", editable && memo->MacroList
                                && memo->MacroList->State == TdvMacroList::msRecorded
                                && memo->MacroList->Count() > 0);
}

// ---- Find and replace ----------------------------------------------------------------------

void TfrmMain::actEditFindExecute()
{
    TdvMemo *memo = FocusedEditor();
    if (!memo)
        return;
    // The selected text seeds the dialog's search field.
    dlgFind->SetFindText(memo->selectedText());
    dlgFind->Execute();
}

namespace {

// The editor takes the focus back (its window becomes the active one).
void FocusEditor(TdvMemo *memo)
{
    if (!memo->window()->isActiveWindow())
        memo->window()->activateWindow();
    memo->setFocus();
}

void SearchNext(TdvMemo *memo, const QString &text, bool matchCase, bool backward)
{
    // The editor gets the focus before the search and again after it, because the message box
    // takes the focus when nothing is found.
    FocusEditor(memo);
    if (!memo->SearchText(text, matchCase, backward))
        ShowMessageBox(QStringLiteral("検索文字列 ") + text + QStringLiteral(" は見つかりませんでした。"),
                       MB_ICONWARNING);
    FocusEditor(memo);
}

} // namespace

void TfrmMain::actEditFindNextExecute(TdvFindDialog *sender)
{
    TdvMemo *memo = FocusedEditor();
    if (!memo)
        return;
    // Menu and keyboard calls pass no sender, so they use the find dialog's settings.
    const TdvFindDialog *dialog = sender ? sender : dlgFind;
    SearchNext(memo, dialog->FindText(), dialog->MatchCase(), false);
}

void TfrmMain::actEditFindPrevExecute()
{
    TdvMemo *memo = FocusedEditor();
    if (!memo)
        return;
    // Searching backward reuses the find dialog's text and case option.
    SearchNext(memo, dlgFind->FindText(), dlgFind->MatchCase(), true);
}

void TfrmMain::actEditReplaceExecute()
{
    TdvMemo *memo = FocusedEditor();
    if (!memo || memo->isReadOnly())
        return;
    dlgReplace->SetFindText(memo->selectedText());
    dlgReplace->Execute();
}

void TfrmMain::dlgReplaceReplace(bool all)
{
    TdvMemo *memo = FocusedEditor();
    if (!memo || memo->isReadOnly())
        return;
    const QString text = dlgReplace->FindText();
    const QString replacement = dlgReplace->ReplaceText();
    const bool matchCase = dlgReplace->MatchCase();
    if (all) {
        // From the top: every occurrence, one undo step for all of them.
        int count = 0;
        // Replace-all starts at the top, and each match that SearchText finds is replaced through
        // the selection, so SearchText has to leave the match selected.
        memo->setCursorPosition(0, 0);
        // beginUndoAction and endUndoAction bracket the loop, so one undo restores every
        // replacement.
        memo->beginUndoAction();
        while (memo->SearchText(text, matchCase)) {
            memo->replaceSelectedText(replacement);
            ++count;
        }
        memo->endUndoAction();
        ShowMessageBox(QString::number(count) + QStringLiteral("個の置換を行いました。"),
                       MB_ICONINFORMATION);
        return;
    }
    // The current selection is replaced only if it equals the search text under the case option: a
    // selected "FROM" is replaced for "from" without match case, but with match case nothing is
    // replaced and only the next search runs.
    if (memo->hasSelectedText()
        && memo->selectedText().compare(text, matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive)
               == 0)
        memo->replaceSelectedText(replacement);
    // After a replacement, or none, the next match is found and selected, ready for the next
    // Replace.
    if (!memo->SearchText(text, matchCase))
        ShowMessageBox(QStringLiteral("検索文字列") + text + QStringLiteral("は見つかりませんでした。"),
                       MB_ICONWARNING);
}

// ---- Format, case, indent ------------------------------------------------------------------

void TfrmMain::actEditFormatExecute()
{
    TdvMemo *memo = FocusedEditor();
    if (!memo || memo->isReadOnly() || memo->BoxSelection())
        return;
    // One line over the limit anywhere in the editor blocks formatting, even when that line lies
    // outside the selection.
    for (int line = 0; line < memo->lines(); ++line)
        if (AnsiByteLength(LineText(memo, line)) > kFormatLineLimit) {
            ShowMessageBox(QStringLiteral("1行の文字数が10000文字を超えているため、整形できません。"),
                           MB_ICONWARNING);
            return;
        }
    if (memo->hasSelectedText()) {
        // From the start of the line that holds the selection's start to its end.
        int fromLine = 0, fromIndex = 0, toLine = 0, toIndex = 0;
        memo->getSelection(&fromLine, &fromIndex, &toLine, &toIndex);
        // The selection is widened to the start of its first line, so formatting begins on a whole
        // line; its end stays where it was.
        memo->setSelection(fromLine, 0, toLine, toIndex);
    } else {
        // With no selection, the whole text is formatted.
        memo->selectAll(true);
    }
    memo->replaceSelectedText(FormatSQL(memo->selectedText()));
}

void TfrmMain::actEditCaseExecute(bool upper)
{
    QWidget *focus = FocusedControl();
    const auto convert = [upper](const QString &text) {
        // The locale's case mapping converts the full-width letters too.
        const QLocale locale = QLocale::system();
        return upper ? locale.toUpper(text) : locale.toLower(text);
    };
    if (auto *memo = qobject_cast<TdvMemo *>(focus)) {
        if (memo->isReadOnly() || !memo->hasSelectedText())
            return;
        int fromLine = 0, fromIndex = 0, toLine = 0, toIndex = 0;
        memo->getSelection(&fromLine, &fromIndex, &toLine, &toIndex);
        const QString converted = convert(memo->selectedText());
        memo->replaceSelectedText(converted);
        // The converted text stays selected.
        int endLine = 0, endIndex = 0;
        // The converted text can differ in length from the original, so its end is taken from the
        // cursor after the replacement rather than from the old selection end.
        memo->getCursorPosition(&endLine, &endIndex);
        memo->setSelection(fromLine, fromIndex, endLine, endIndex);
    } else if (QLineEdit *line = LineEditOf(focus)) {
        if (line->isReadOnly() || !line->hasSelectedText())
            return;
        const int start = line->selectionStart();
        const QString converted = convert(line->selectedText());
        // insert replaces the selection; the converted text is then selected again, from the old
        // start over its own length.
        line->insert(converted);
        line->setSelection(start, int(converted.size()));
    }
}

void TfrmMain::actEditIndentExecute(bool forward)
{
    TdvMemo *memo = FocusedEditor();
    if (!memo || memo->isReadOnly() || !memo->hasSelectedText())
        return;
    int fromLine = 0, fromIndex = 0, toLine = 0, toIndex = 0;
    memo->getSelection(&fromLine, &fromIndex, &toLine, &toIndex);
    // A selection that ends at the start of a line leaves that line alone.
    const int lastLine = toIndex == 0 && toLine > fromLine ? toLine - 1 : toLine;
    // All the lines are changed within one undo step.
    memo->beginUndoAction();
    for (int line = fromLine; line <= lastLine; ++line) {
        if (forward)
            memo->indent(line);
        else
            memo->unindent(line);
    }
    memo->endUndoAction();
    // The lines stay selected, whole.
    memo->setSelection(fromLine, 0, lastLine, LineText(memo, lastLine).size());
}

// ---- Jump, macros --------------------------------------------------------------------------

void TfrmMain::actEditJumpExecute()
{
    TdvMemo *memo = FocusedEditor();
    if (!memo)
        return;
    QString answer;
    QString owner;
    if (!InputNameDialog(QStringLiteral("行ジャンプ"), QStringLiteral("指定行"), answer, false,
                         owner, {}, {}))
        return;
    bool numeric = false;
    const int line = answer.trimmed().toInt(&numeric);
    if (!numeric || line < 1 || line > memo->lines()) {
        ShowMessageBox(QStringLiteral("指定行 ") + answer + QStringLiteral(" は見つかりませんでした。"),
                       MB_ICONWARNING);
        return;
    }
    ShowLineInContext(memo, line);
}

void TfrmMain::actEditMacroSaveExecute()
{
    TdvMemo *memo = FocusedEditor();
    if (!memo || memo->isReadOnly() || !memo->MacroList)
        return;
    // The one command toggles between recording and stopping, then refreshes the caption and
    // whether playing the macro is allowed.
    if (memo->MacroList->State == TdvMacroList::msRecording)
        memo->StopMacroRecording();
    else
        memo->StartMacroRecording();
    UpdateEditCommands();
}

void TfrmMain::actEditMacroExecExecute()
{
    TdvMemo *memo = FocusedEditor();
    // Playback needs a finished recording; while recording is in progress nothing happens.
    if (!memo || memo->isReadOnly() || !memo->MacroList
        || memo->MacroList->State != TdvMacroList::msRecorded)
        return;
    memo->PlayMacro();
}

// ---- Names from the selection --------------------------------------------------------------

void TfrmMain::actEditOpenExecute()
{
    TfrmObject *form = CurrentObjectForm();
    TdvMemo *memo = FocusedEditor();
    if (!form || !memo || !memo->hasSelectedText())
        return;
    const QString name = memo->selectedText().trimmed();
    if (name.isEmpty())
        return;
    try {
        // A three-part name names its database; brackets around it go.
        QString database;
        // With two or more dots the first part names the database: "[sales].dbo.orders" gives
        // "sales", while "dbo.orders" uses the object form's current database.
        if (name.count(u'.') >= 2) {
            database = name.left(name.indexOf(u'.'));
            if (database.startsWith(u'[') && database.endsWith(u']') && database.size() >= 2)
                database = database.mid(1, database.size() - 2);
        } else {
            database = form->DataModule->GetDataBase();
        }
        qryMain->close();
        qryMain->setConnection(form->DataModule->Connection);
        qryMain->clearParams();
        // The query runs in the chosen database and looks the whole name up through object_id, so
        // it returns at most the object that name resolves to, with its owner, type code and name.
        qryMain->setSQL(form->UseDatabaseSQL(database) + QStringLiteral("select ")
                        + form->ByVersion(9, QStringLiteral("schema_name(uid)"),
                                          QStringLiteral("user_name(uid)"))
                        + QStringLiteral(", xtype, name from sysobjects where id = object_id(N")
                        + QuoteLiteral(name) + u')');
        qryMain->open();
        struct Objects
        {
            QString Owner, Name;
            uint8_t Code;
        };
        // The rows are copied and the query closed before any window opens, so qryMain is not left
        // open while the object windows are opened.
        QList<Objects> objects;
        for (; !qryMain->eof(); qryMain->next())
            objects.append({qryMain->field(0).asString(), qryMain->field(2).asString(),
                            ObjectTypeOfXType(qryMain->field(1).asString().trimmed())});
        qryMain->close();
        for (const Objects &object : std::as_const(objects)) {
            // Partition entries get no object window of their own.
            if (object.Code == otTablePartition || object.Code == otIndexPartition)
                continue;
            form->OpenObjectWindow(object.Code, database, 0, false, AppOption.OpenMode,
                                   object.Name, object.Owner);
        }
    } catch (...) {
        // A name that resolves to nothing, or any failure, opens nothing.
        qryMain->close();
    }
}

void TfrmMain::actViewFieldExecute()
{
    TfrmObject *form = CurrentObjectForm();
    if (!form)
        return;
    TToolWindowArgs args;
    QWidget *focus = FocusedControl();
    if (auto *memo = qobject_cast<TdvMemo *>(focus)) {
        QString text = memo->selectedText();
        // Brackets are dropped before splitting, so "[db].[dbo].[t]" gives the three parts db, dbo
        // and t.
        text.remove(u'[');
        text.remove(u']');
        const QStringList parts = text.split(u'.');
        if (parts.size() == 1) {
            args.Database = form->DataModule->GetDataBase();
            args.Owner = parts.at(0);
        } else if (parts.size() == 2) {
            args.Database = parts.at(0);
            args.Owner = parts.at(1);
        } else {
            args.Database = parts.at(0);
            args.Owner = parts.at(1);
            args.Name = parts.at(2);
        }
    } else if (auto *list = qobject_cast<TdvListView *>(focus)) {
        // A list item fills the arguments only when it has sub-items to read the database and
        // owner from.
        if (const TdvListItem *item = list->Selected(); item && !item->SubItems().isEmpty()) {
            args.Database = item->SubItem(0);
            args.Owner = item->SubItem(1);
            args.Name = item->Caption();
        }
    }
    // Any database or owner still empty after this is taken from the form's connection.
    TdvSQLConnection *connection = form->DataModule->Connection;
    if (args.Database.isEmpty())
        args.Database = connection->DataBase;
    if (args.Owner.isEmpty())
        args.Owner = connection->DefaultSchema;
    OpenToolCommand(QStringLiteral("TfrmField"), form, findAction(QStringLiteral("actViewField")),
                    args);
}

void TfrmMain::actViewTemplateExecute()
{
    TToolWindowArgs args;
    // The selected editor text goes to the template window; with no editor focused, the text stays
    // empty.
    if (TdvMemo *memo = FocusedEditor())
        args.Text = memo->selectedText();
    OpenToolCommand(QStringLiteral("TfrmTemplate"), CurrentObjectForm(),
                    findAction(QStringLiteral("actViewTemplate")), args);
}
