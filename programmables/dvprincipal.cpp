#include "dvprincipal.h"

#include "mainwin/fobject.h"

#include "controls/dvgrid.h"
#include "core/dsqlserver.h"
#include "core/dvoptions.h"
#include "platform/exceptions.h"

#include <QIODevice>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

void AppendUseLine(const TdvForm *form, const QString &database, QStringList &lines)
{
    TfrmObject *browser = form ? form->Browser() : nullptr;
    if (!browser)
        return;
    const QString use = browser->UseDatabaseSQL(database).trimmed();
    if (use.isEmpty())
        return;
    if (form->ScriptMode) {
        if (ScriptOption.Database == 1) {
            if (browser->DataModule && database.trimmed() == browser->DataModule->GetDataBase())
                return;
        } else if (ScriptOption.Database != 0) {
            return;
        }
    }
    lines << use << QStringLiteral("go");
}

void WriteScriptLines(QIODevice *stream, const QStringList &lines)
{
    if (!stream || lines.isEmpty())
        return;
    const QString crlf = QStringLiteral("\r\n");
    stream->write((lines.join(crlf) + crlf).toUtf8());
}

QWidget *CreateGridPanel(QWidget *parent, const char *panelName, const QString &title,
                         const char *gridName, const QStringList &header, const QList<int> &widths,
                         QLabel *&label, TdvStringGrid *&grid)
{
    auto *panel = new QWidget(parent);
    panel->setObjectName(QString::fromLatin1(panelName));
    auto *box = new QVBoxLayout(panel);
    box->setContentsMargins(0, 0, 0, 0);
    label = new QLabel(title, panel);
    box->addWidget(label);
    grid = new TdvStringGrid(panel);
    grid->setObjectName(QString::fromLatin1(gridName));
    grid->SetColCount(int(header.size()));
    grid->SetRowCount(2);
    grid->SetFixedCols(0);
    grid->SetFixedRows(1);
    grid->SetHeader(header);
    for (int col = 0; col < widths.size(); ++col)
        grid->SetColWidths(col, widths.at(col));
    box->addWidget(grid);
    return panel;
}

void CommitOpenTransaction(TdvSQLConnection *connection)
{
    try {
        if (connection->inTransaction())
            connection->commit(connection->TransDesc);
    } catch (const Exception &) {
    }
}

void StartAutoTransaction(TdvSQLConnection *connection)
{
    try {
        if (AppOption.AutoTran && !connection->inTransaction())
            connection->startTransaction(connection->TransDesc);
    } catch (const Exception &) {
    }
}

TdvPrincipalForm::TdvPrincipalForm(QObject *owner, const QString &layoutKey)
    : TdvMdiForm(owner)
    , LayoutKey(layoutKey)
{
    m_updateTimer = new QTimer(this);
    m_updateTimer->setInterval(200);
    connect(m_updateTimer, &QTimer::timeout, this, [this] { UpdateActions(); });
}

void TdvPrincipalForm::LoadLayout()
{
    if (!ScriptMode)
        LoadFrameLayout(LayoutKey);
}

void TdvPrincipalForm::SaveLayout()
{
    if (!ScriptMode)
        SaveFrameLayout(LayoutKey);
}

void TdvPrincipalForm::FirstShow()
{
    UpdateActions();
    m_updateTimer->start();
}
