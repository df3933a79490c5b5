#include "dvprincipal.h"

#include "controls/dvgrid.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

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
