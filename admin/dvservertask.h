// What the backup, restore, attach and database list windows share: the server's default backup
// folder, paths on the server joined with the server's own separator, the unit of work around
// statements that may not run inside a transaction, safe script file names, and the parts of
// their windows (file dialog, database combo, radio groups, file-row grids).
#pragma once

#include "controls/dvcontrols.h"

#include <QChar>
#include <QString>

#include <functional>

class QFile;
class QWidget;
class TdvSQLConnection;
class TfrmObject;

// The statement that reads the server's default backup folder from its registry.
QString BackupDirectorySQL();
// The server's default backup folder (trimmed), or an empty text when it cannot be read.
QString ReadBackupDirectory(TfrmObject *browser);

// The separator of paths on the server, told by a path the server gave: "/" for a path of a
// Linux server (it holds "/" and no "\"), else "\".
QChar ServerPathSeparator(const QString &serverPath);
// folder + separator + name; a folder that already ends in a separator takes none more.
QString JoinServerPath(const QString &folder, const QString &name);

// True when the server's files lie on this machine: the connection's server is this machine
// and a path the server gave is one of this system. Only then do the windows offer a file
// dialog for a server path; otherwise paths are typed.
bool ServerFilesAreLocal(const TfrmObject *browser, const QString &serverPath);

// Commits an open transaction of the connection; errors are ignored.
void CommitOpenTransaction(TdvSQLConnection *connection);
// Starts a transaction when the option AutoTran is on and none is open; errors are ignored.
void StartAutoTransaction(TdvSQLConnection *connection);

// A file name made from a database name: the characters a file name may not hold (on any
// system the script may be read on), control characters included, become "_"; leading dots
// and blanks too, so the name never leaves its folder.
QString SafeFileName(const QString &name);

// Opens the file a script goes to: for appending, at its end (created when it cannot be opened
// so), else a new file; its folders are created. A file that cannot be written raises.
class QFile;
void OpenScriptStream(QFile &file, bool append);

// The file dialog of these windows: an open (save false) or save dialog with its title, the
// file it starts at and its filters; the chosen file, or an empty text when cancelled. Tests
// replace it.
using TAdminFileDialog = std::function<QString(
    QWidget *parent, const QString &title, const QString &start, const QString &filter, bool save)>;
extern TAdminFileDialog AdminFileDialog;
// The filters of the backup file dialogs.
QString BackupFileFilter();

// --- Parts of these windows -------------------------------------------------------------------

class QButtonGroup;
class QGroupBox;
class QToolButton;
class TdvStringGrid;

// The editable database combo that fills its list when it drops down.
class TdvDatabaseCombo : public TdvComboBox
{
    Q_OBJECT

public:
    explicit TdvDatabaseCombo(QWidget *parent = nullptr);
    std::function<void()> OnDropDown;
    void showPopup() override;
};

// A titled group of radio buttons laid out in `columns` columns, the first chosen; the group's
// ids are the items' positions.
QButtonGroup *RadioGroup(QGroupBox *box, const QStringList &captions, int columns = 1);
// The grid of server files, one per row, in one editable column without a header row.
TdvStringGrid *FileRowsGrid(QWidget *parent, const char *name);
// The row buttons beside such a grid: "列の追加" (image 39) and "列の削除" (image 40).
QToolButton *RowButton(QWidget *parent, const char *name, bool insert);
// The trimmed texts of the grid's column 0 that are not empty, from row `from` on.
QStringList FilledRows(const TdvStringGrid *grid, int from = 0);
// Appends an empty row; removes the current row (the only one is emptied instead).
void AppendGridRow(TdvStringGrid *grid);
void DeleteGridRow(TdvStringGrid *grid);
