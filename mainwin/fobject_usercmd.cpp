// The user's own commands on the object list window: a command file of the data folder's
// "USERCMD" run once, or once per selected object with its placeholders replaced, directly or
// in a new SQL window.
#include "fobject.h"

#include "dvdoc.h"
#include "dvtoolwindows.h"
#include "dvusercmdfile.h"
#include "dvwaitcursor.h"
#include "fmain.h"

#include "controls/dvlistview.h"
#include "controls/dvmemo.h"
#include "core/dvescape.h"
#include "core/dvmsgbox.h"
#include "core/dvobjtype.h"
#include "platform/exceptions.h"

#include <QAction>
#include <QMenu>

#include <exception>

// Loads the named file, takes its first USERCMD payload and fills the flags and SQL of command
// from that element's attributes. Any std::exception on the way makes it return false, and
// RunUserCommand then does nothing. A file with no such payload returns true and leaves command
// exactly as the caller built it.
bool TfrmObject::ReadUserCommand(const QString &name, TUserCommand &command)
{
    try {
        QDomDocument document;
        if (!LoadXmlDocument(UserCommandPath(name), document))
            throw EAbort();
        const QDomElement element
            = FirstPayload(CheckDVDOCEnvelope(document), QStringLiteral("USERCMD"));
        if (element.isNull())
            return true;
        // Each flag is on for a non-zero IntegerAttribute or for the text "true" in any letter
        // case, so DIALOG="TRUE" and DIALOG="true" both ask for confirmation. A missing attribute
        // leaves the flag off.
        command.Dialog = IntegerAttribute(element, QStringLiteral("DIALOG")) != 0
                         || element.attribute(QStringLiteral("DIALOG")).compare(
                                QStringLiteral("true"), Qt::CaseInsensitive)
                                == 0;
        command.SQLWindow = IntegerAttribute(element, QStringLiteral("SQLWINDOW")) != 0
                            || element.attribute(QStringLiteral("SQLWINDOW"))
                                       .compare(QStringLiteral("true"), Qt::CaseInsensitive)
                                   == 0;
        command.IgnoreErrors = IntegerAttribute(element, QStringLiteral("ERROR")) != 0
                               || element.attribute(QStringLiteral("ERROR"))
                                          .compare(QStringLiteral("true"), Qt::CaseInsensitive)
                                      == 0;
        // A missing SQL attribute gives an empty statement.
        command.SQL = element.attribute(QStringLiteral("SQL"));
        return true;
    } catch (const std::exception &) {
        // A missing, malformed or refused file runs nothing.
        return false;
    }
}

// Replaces the placeholders of sql case-insensitively with the row's columns. The named ones come
// first, then "&0" for the caption, then "&n" for SubItem(n-1). So "&1" gives the same column as
// "&DATABASE" and "&2" the same as "&OWNER". With 12 sub-items the loop replaces "&12", "&11" and
// "&10" before "&1".
QString TfrmObject::SubstituteUserCommand(const QString &sql, const TdvListItem *item)
{
    QString text = sql;
    const auto replace = [&text](const QString &placeholder, const QString &value) {
        text.replace(placeholder, value, Qt::CaseInsensitive);
    };
    replace(QStringLiteral("&NAME"), item->Caption());
    replace(QStringLiteral("&DATABASE"), item->SubItem(0));
    replace(QStringLiteral("&OWNER"), item->SubItem(1));
    // The row's icon index, cut to a byte, serves as the object type code.
    replace(QStringLiteral("&TYPE"), ObjectTypeName(uint8_t(item->ImageIndex())));
    replace(QStringLiteral("&0"), item->Caption());
    // The highest numbers first, so that "&1" never cuts into "&10".
    for (int n = int(item->SubItems().size()); n >= 1; --n)
        replace(u'&' + QString::number(n), item->SubItem(n - 1));
    return text;
}

// Runs sql directly, or hands it to a new SQL window that executes it. Errors from ExecSQL or from
// opening the window reach the caller.
void TfrmObject::RunUserCommandText(const QString &sql, bool sqlWindow)
{
    if (!sqlWindow) {
        ExecSQL(sql);
        return;
    }
    QWidget *window = OpenToolWindow(QStringLiteral("TfrmSQL"), this);
    if (!window)
        throw Exception(QStringLiteral("SQL実行画面を開けません。"));
    // Without a child editor named "txtSQL", no text is placed, but execution is still requested.
    if (auto *memo = window->findChild<TdvMemo *>(QStringLiteral("txtSQL")))
        memo->setText(sql);
    // The window's slot is called by name through the meta-object system with a null sender, so
    // only its name and its QObject* parameter must match.
    QMetaObject::invokeMethod(window, "actExecExecute", Q_ARG(QObject *, nullptr));
}

// The action's text names the command file. SQL without any '&' runs once. SQL with one runs once
// for each selected list row, with that row's values filled in.
void TfrmObject::RunUserCommand(QAction *item)
{
    if (!item || !item->isVisible())
        return;
    const QString name = item->text();
    TUserCommand command;
    if (!ReadUserCommand(name, command))
        return;
    // Anything but Yes cancels, and only commands marked Dialog ask.
    if (command.Dialog
        && ShowMessageBox(name + QStringLiteral(" を実行しますか？"), MB_ICONQUESTION | MB_YESNO)
               != IDYES)
        return;

    TWaitCursor wait;
    // Any '&' counts as a placeholder, even one that matches no name, and such SQL needs a
    // selection.
    if (!command.SQL.contains(u'&')) {
        try {
            RunUserCommandText(command.SQL, command.SQLWindow);
        } catch (const EAbort &) {
            return;
        } catch (const std::exception &error) {
            // A failed statement is reported as in the per-object run; no success word follows.
            ShowMessageBox(QString::fromUtf8(error.what()) + QStringLiteral("\r\n\r\n") + command.SQL,
                           MB_ICONERROR);
            return;
        }
        // The SQL window shows its own outcome, so only a direct run reports success.
        if (!command.SQLWindow)
            ShowMessageBox(QStringLiteral("コマンドを実行しました。"), MB_ICONINFORMATION);
        return;
    }
    // With no selected row, nothing runs and nothing is shown.
    if (lstObject->selectedItems().isEmpty())
        return;
    // Set by the first reported error. Every later row then returns at once without running, and
    // the final success message is left out.
    bool stopped = false;
    ForEachSelectedUntil(
        [&](TdvListItem *object) {
            if (stopped)
                return false;
            // Each row substitutes into the original command.SQL, never into the previous row's
            // text.
            const QString text = SubstituteUserCommand(command.SQL, object);
            try {
                RunUserCommandText(text, command.SQLWindow);
            } catch (const EAbort &) {
                // EAbort leaves the loop and this method. The single run, by contrast, swallows
                // it.
                throw;
            } catch (const std::exception &error) {
                // With IgnoreErrors, the error is neither shown nor recorded in stopped, so the
                // following rows still run.
                if (command.IgnoreErrors)
                    return false;
                ShowMessageBox(QString::fromUtf8(error.what()) + QStringLiteral("\r\n\r\n") + text,
                               MB_ICONERROR);
                stopped = true;
                return false;
            }
            return true;
        },
        true);
    // Only when no error was reported and the run was direct.
    if (!stopped && !command.SQLWindow)
        ShowMessageBox(QStringLiteral("コマンドを実行しました。"), MB_ICONINFORMATION);
}
