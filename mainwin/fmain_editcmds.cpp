// The clipboard, undo and select-all commands of the edit menu: they act on the control that
// has the focus, whatever window it is in.
#include "fmain.h"

#include "dvcommands.h"

#include "controls/dvlistview.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

// Calls an edit slot ("copy", "paste" ...) of the focused control when it has one.
void SendToFocus(const char *slot)
{
    if (QWidget *focus = QApplication::focusWidget())
        QMetaObject::invokeMethod(focus, slot, Qt::DirectConnection);
}

void DeleteSelection()
{
    QWidget *focus = QApplication::focusWidget();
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
    bind("actEditUndo", [] { SendToFocus("undo"); });
    bind("actEditRedo", [] { SendToFocus("redo"); });
    bind("actEditCut", [] { SendToFocus("cut"); });
    bind("actEditCopy", [] {
        if (auto *list = qobject_cast<TdvListView *>(QApplication::focusWidget()))
            list->CopyToClipboard();
        else
            SendToFocus("copy");
    });
    bind("actEditPaste", [] { SendToFocus("paste"); });
    bind("actEditDelete", [] { DeleteSelection(); });
    bind("actEditSelectAll", [] {
        if (auto *list = qobject_cast<TdvListView *>(QApplication::focusWidget()))
            list->SelectText();
        else
            SendToFocus("selectAll");
    });
}
