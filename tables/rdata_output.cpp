// The output commands of the data frame: the result to the clipboard, to a workbook, and the
// aggregates of a column. They say in the status bar that they are not available yet.
#include "rdata.h"

#include "mainwin/dvcommands.h"
#include "mainwin/fmain.h"

#include <QAction>
#include <QToolButton>

void TfraData::ShowOutputNotAvailable(QObject *command)
{
    if (!frmMain)
        return;
    if (auto *action = qobject_cast<QAction *>(command))
        frmMain->SetStatusText(NotAvailableText(action));
    else if (auto *button = qobject_cast<QToolButton *>(command))
        frmMain->SetStatusText(QStringLiteral("「%1」はまだ利用できません。").arg(button->toolTip()));
}

void TfraData::btnExcelClick(QObject *sender)
{
    Q_UNUSED(sender);
    ShowOutputNotAvailable(btnExcel);
}

void TfraData::btnCopyClick(QObject *sender)
{
    Q_UNUSED(sender);
    ShowOutputNotAvailable(btnCopy);
}

void TfraData::mnuCountClick()
{
    ShowOutputNotAvailable(mnuCount);
}

void TfraData::mnuSumClick()
{
    ShowOutputNotAvailable(mnuSum);
}

void TfraData::mnuAverageClick()
{
    ShowOutputNotAvailable(mnuAverage);
}

void TfraData::mnuMaxClick()
{
    ShowOutputNotAvailable(mnuMax);
}

void TfraData::mnuMinClick()
{
    ShowOutputNotAvailable(mnuMin);
}
