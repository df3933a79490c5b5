// What the editors of security principals (roles, database users, logins, schemas) share: an
// MDI child of the main window with its command tool bar and menu, its size under "GUI\" plus
// its key, its commands enabled by its state, and the "use" line and output of its scripts.
#pragma once

#include "mainwin/dvmdiform.h"

#include <QString>
#include <QStringList>

class QIODevice;
class QLabel;
class QTimer;
class TdvSQLConnection;
class TdvStringGrid;

// A panel of a page: its title above a grid with one fixed title row (the header given, the
// columns at the widths given) and no fixed column. Returns the panel; label and grid are set.
QWidget *CreateGridPanel(QWidget *parent, const char *panelName, const QString &title,
                         const char *gridName, const QStringList &header, const QList<int> &widths,
                         QLabel *&label, TdvStringGrid *&grid);

// Appends "use [database]" and "go" to the script by the rule of the "use" line: always
// outside script mode; in script mode by the script option Database (0 always, 1 only for a
// database other than the connection's, 2 and 3 never). Nothing for an empty database.
void AppendUseLine(const TdvForm *form, const QString &database, QStringList &lines);

// The bytes a script constructor writes: the lines joined by CR LF, each ended by CR LF.
void WriteScriptLines(QIODevice *stream, const QStringList &lines);

// The unit of work around a statement run on its own: an open transaction is committed, and
// with AutoTran a new one is started when none is open; errors of both are ignored.
void CommitOpenTransaction(TdvSQLConnection *connection);
void StartAutoTransaction(TdvSQLConnection *connection);

class TdvPrincipalForm : public TdvMdiForm
{
    Q_OBJECT

public:
    // The layout key below "GUI\" ("ROLE", "USER", ...).
    const QString LayoutKey;

    void LoadLayout() override;
    void SaveLayout() override;

    // Enables the commands by the window's state; runs after edits and on a short timer while
    // the window is shown.
    virtual void UpdateActions() {}

protected:
    TdvPrincipalForm(QObject *owner, const QString &layoutKey);

    void FirstShow() override;

private:
    QTimer *m_updateTimer = nullptr;
};
