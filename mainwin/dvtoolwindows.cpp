/*
 * Keeps a table that maps class names to openers, which create tool windows for an object browser.
 * Registering a name adds its entry or replaces the existing one. Opening looks the name up and
 * calls its opener, and gives null when the browser is missing or no opener is registered.
 */
#include "dvtoolwindows.h"

#include "dvcommands.h"
#include "fmain.h"

#include <QHash>

namespace {

QHash<QString, TToolWindowOpener> &openers()
{
    // A function-local static is created on first use, so a registration made from anywhere finds
    // the table ready.
    static QHash<QString, TToolWindowOpener> table;
    return table;
}

} // namespace

void RegisterToolWindow(const QString &className, TToolWindowOpener opener)
{
    openers().insert(className, std::move(opener));
}

void ClearToolWindowTable()
{
    openers().clear();
}

TToolWindowOpener FindToolWindowOpener(const QString &className)
{
    // value gives a default-constructed opener for an unknown name, and callers test it before
    // calling.
    return openers().value(className);
}

QWidget *OpenToolWindow(const QString &className, TfrmObject *browser, const TToolWindowArgs &args)
{
    if (!browser)
        return nullptr;
    const TToolWindowOpener opener = FindToolWindowOpener(className);
    return opener ? opener(browser, args) : nullptr;
}

QWidget *OpenToolCommand(const QString &className, TfrmObject *browser, const QAction *command,
                         const TToolWindowArgs &args)
{
    if (!browser)
        return nullptr;
    // Unlike OpenToolWindow, this reports a missing opener in the status bar with the command's
    // not-available text.
    if (!FindToolWindowOpener(className)) {
        if (frmMain && command)
            frmMain->SetStatusText(NotAvailableText(command));
        return nullptr;
    }
    return OpenToolWindow(className, browser, args);
}
