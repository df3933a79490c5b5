// The trace commands of the table access matrix and the files it reads, on the shared trace.
#include "fsqlcrud.h"

#include <QCloseEvent>
#include <QDateEdit>
#include <QTimeEdit>

void TfrmSQLCRUD::actStartTraceExecute()
{
    Trace.Start(Browser());
}

void TfrmSQLCRUD::actEndTraceExecute()
{
    Trace.Stop(Browser());
}

void TfrmSQLCRUD::actSelectFolderExecute()
{
    SelectTraceFolder(this);
}

// A trace the window started ends with the window: nobody could stop it from here later.
void TfrmSQLCRUD::closeEvent(QCloseEvent *event)
{
    TdvForm::closeEvent(event);
    if (event->isAccepted() && Browser())
        Trace.StopSilently(Browser());
}

QStringList TfrmSQLCRUD::TraceFilesToRead()
{
    dtpFromTime->setDate(dtpFromDate->date());
    const TdvTraceListing listing
        = ListTraceFiles(this, TraceStartPoint(dtpFromDate->date(), dtpFromTime->time()));
    QStringList paths;
    for (const TdvTraceFile &file : listing.Files)
        paths << file.ServerPath;
    return paths;
}
