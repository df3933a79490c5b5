// What the pages of the security editors share: a titled grid panel.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QLabel;
class QWidget;
class TdvStringGrid;

// A panel of a page: its title above a grid with one fixed title row (the header given, the
// columns at the widths given) and no fixed column. Returns the panel; label and grid are set.
QWidget *CreateGridPanel(QWidget *parent, const char *panelName, const QString &title,
                         const char *gridName, const QStringList &header, const QList<int> &widths,
                         QLabel *&label, TdvStringGrid *&grid);
