// The clipboard, undo and select-all commands of the edit menu: they act on the control that
// has the focus, whatever window it is in (an SQL editor, a plain edit, a data grid or its
// in-place editor, a list view).
#include "fmain.h"

#include "dvcommands.h"

#include "controls/dvlistview.h"
#include "controls/dvmemo.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

// Calls an edit slot ("copy", "paste" ...) of the control when it has one.
void SendTo(QWidget *control, const char *slot)
{
    if (control)
        QMetaObject::invokeMethod(control, slot, Qt::DirectConnection);
}

void DeleteSelection(QWidget *focus)
{
    // A control with a delete command of its own (the SQL editor, the data grids' editor,
    // which deletes the grid's selected records) takes it.
    if (focus && focus->metaObject()->indexOfMethod("removeSelectedText()") >= 0) {
        QMetaObject::invokeMethod(focus, "removeSelectedText", Qt::DirectConnection);
    } else if (auto *line = qobject_cast<QLineEdit *>(focus)) {
        if (!line->isReadOnly())
            line->del();
    } else if (auto *text = qobject_cast<QTextEdit *>(focus)) {
        if (!text->isReadOnly())
            text->textCursor().removeSelectedText();
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(focus)) {
        if (!plain->isReadOnly())
            plain->textCursor().removeSelectedText();
    }
}

} // namespace

void TfrmMain::ConnectEditCommands()
{
    const auto bind = [this](const char *action, std::function<void()> handler) {
        SetCommandHandler(findAction(QString::fromLatin1(action)), std::move(handler));
    };
    // The undo message: an SQL editor takes 1 as redo; any other control gets an ordinary
    // undo for both.
    bind("actEditUndo", [this] {
        if (TdvMemo *memo = FocusedEditor())
            memo->WMUndo(0);
        else
            SendTo(FocusedControl(), "undo");
    });
    bind("actEditRedo", [this] {
        if (TdvMemo *memo = FocusedEditor())
            memo->WMUndo(1);
        else
            SendTo(FocusedControl(), "undo");
    });
    // Changes never reach a read-only SQL editor.
    const auto unlessReadOnly = [this](const char *slot) {
        return [this, slot] {
            TdvMemo *memo = FocusedEditor();
            if (!memo || !memo->isReadOnly())
                SendTo(FocusedControl(), slot);
        };
    };
    bind("actEditCut", unlessReadOnly("cut"));
    bind("actEditCopy", [this] {
        if (auto *list = qobject_cast<TdvListView *>(FocusedControl()))
            list->CopyToClipboard();
        else
            SendTo(FocusedControl(), "copy");
    });
    bind("actEditPaste", unlessReadOnly("paste"));
    bind("actEditDelete", [this] {
        TdvMemo *memo = FocusedEditor();
        if (!memo || !memo->isReadOnly())
            DeleteSelection(FocusedControl());
    });
    bind("actEditSelectAll", [this] { actEditSelectAllExecute(); });
}

void TfrmMain::actEditSelectAllExecute()
{
    // A data grid marks all its records (its in-place editor decides whether the key is for
    // its own text first); a list view selects all its items; any other control its text.
    QWidget *focus = FocusedControl();
    if (auto *list = qobject_cast<TdvListView *>(focus))
        list->SelectText();
    else
        SendTo(focus, "selectAll");
}
