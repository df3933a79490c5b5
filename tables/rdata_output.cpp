// The output commands of the data frame: the result to the clipboard, to a workbook, and the
// aggregates of a column. They report in the status bar that they are not available yet.
#include "rdata.h"

#include "mainwin/fmain.h"

void TfraData::ShowOutputNotAvailable()
{
    if (frmMain)
        frmMain->SetStatusText(QStringLiteral("この出力機能はまだ使用できません。"));
}

void TfraData::btnExcelClick(QObject *sender)
{
    Q_UNUSED(sender);
    ShowOutputNotAvailable();
}

void TfraData::btnCopyClick(QObject *sender)
{
    Q_UNUSED(sender);
    ShowOutputNotAvailable();
}

void TfraData::mnuCountClick()
{
    ShowOutputNotAvailable();
}

void TfraData::mnuSumClick()
{
    ShowOutputNotAvailable();
}

void TfraData::mnuAverageClick()
{
    ShowOutputNotAvailable();
}

void TfraData::mnuMaxClick()
{
    ShowOutputNotAvailable();
}

void TfraData::mnuMinClick()
{
    ShowOutputNotAvailable();
}
