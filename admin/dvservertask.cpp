/*
 * Helpers for the server task windows. A registry query gives the server's default backup folder,
 * and server paths are split and joined with the separator the server itself uses. The transaction
 * helpers swallow their own errors, and database names become file names. The window parts build
 * Qt widgets over the project's grid, combo and radio button classes and keep no state, except
 * AdminFileDialog, a global function object the windows call for file choices.
 */
#include "dvservertask.h"

#include "mainwin/fmain.h"
#include "mainwin/fobject.h"

#include "controls/dvgrid.h"

#include "core/dsqlserver.h"
#include "core/dvoptions.h"
#include "platform/exceptions.h"

#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QSysInfo>
#include <QToolButton>

QString BackupDirectorySQL()
{
    // The registry value is read into an output variable and then selected, so the result is one
    // row with one column.
    return QStringLiteral("declare @BackupDirectory nvarchar(512) \r\n"
                          "exec master.dbo.xp_instance_regread N'HKEY_LOCAL_MACHINE', "
                          "N'Software\\Microsoft\\MSSQLServer\\MSSQLServer', N'BackupDirectory', "
                          "@BackupDirectory OUTPUT\r\n"
                          "select @BackupDirectory");
}

QString ReadBackupDirectory(TfrmObject *browser)
{
    if (!browser)
        return QString();
    try {
        TdvSQLQuery *query = browser->OpenQuery(BackupDirectorySQL());
        // An empty result set gives an empty folder rather than an error.
        const QString folder = query->eof() ? QString() : query->field(0).asString().trimmed();
        query->close();
        return folder;
    } catch (const Exception &) {
        // Without the right to read the server's registry the folder stays to be typed.
        return QString();
    }
}

QChar ServerPathSeparator(const QString &serverPath)
{
    // A path with both kinds of separator, or with neither (an empty one), counts as a Windows
    // path: "/var/opt/data" gives '/', while "C:\Bak" and "C:/x\y" give '\'.
    return serverPath.contains(u'/') && !serverPath.contains(u'\\') ? QChar(u'/') : QChar(u'\\');
}

QString JoinServerPath(const QString &folder, const QString &name)
{
    // With folder "C:\Bak" and name "a.bak" the result is "C:\Bak\a.bak"; with "/var/bak/" it is
    // "/var/bak/a.bak".
    const QChar separator = ServerPathSeparator(folder);
    if (folder.endsWith(separator))
        return folder + name;
    return folder + separator + name;
}

bool ServerFilesAreLocal(const TfrmObject *browser, const QString &serverPath)
{
    if (!browser || !browser->DataModule || serverPath.isEmpty())
        return false;
    // "server", "server\instance" or "server,port".
    const QString host = browser->DataModule->GetHostName()
                             .section(u',', 0, 0)
                             .section(u'\\', 0, 0)
                             .trimmed()
                             .toLower();
    // The instance and port suffixes are cut off first, so "Srv\Inst,1433" becomes "srv" before it
    // is compared with the loopback names and this machine's host name.
    const bool here = host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost")
                      || host == QLatin1String("::1") || host == QLatin1String(".")
                      || host == QLatin1String("(local)")
                      || host == QSysInfo::machineHostName().toLower();
    // The path's separator must also be this system's own, so a server path using '\' is not taken
    // as local on a system whose separator is '/'.
    return here && ServerPathSeparator(serverPath) == QDir::separator();
}

void CommitOpenTransaction(TdvSQLConnection *connection)
{
    try {
        // Commits with the connection's own transaction descriptor; any Exception from the check
        // or the commit is dropped.
        if (connection && connection->inTransaction())
            connection->commit(connection->TransDesc);
    } catch (const Exception &) {
    }
}

void StartAutoTransaction(TdvSQLConnection *connection)
{
    try {
        // Does nothing when AutoTran is off or a transaction is already open, so transactions
        // never nest.
        if (connection && AppOption.AutoTran && !connection->inTransaction())
            connection->startTransaction(connection->TransDesc);
    } catch (const Exception &) {
    }
}

QString SafeFileName(const QString &name)
{
    QString safe = name;
    for (QChar &c : safe)
        if (c.unicode() < 0x20 || QStringLiteral("\\/:*?\"<>|").contains(c))
            c = u'_';
    // Only the leading run of dots and blanks is replaced, so "..a:b" becomes "__a_b"; trailing
    // ones stay. An empty name gives "_".
    for (QChar &c : safe) {
        if (c != u'.' && c != u' ')
            break;
        c = u'_';
    }
    return safe.isEmpty() ? QStringLiteral("_") : safe;
}

void OpenScriptFile(QFile &file, bool append)
{
    // The parent folders are made first, so the open below does not fail for a missing folder.
    QDir().mkpath(QFileInfo(file.fileName()).absolutePath());
    // If the file cannot be opened for appending, control falls through to opening it new and
    // truncated.
    if (append && file.open(QIODevice::ReadWrite | QIODevice::Append))
        return;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Exception(QStringLiteral("ファイル \"%1\" を作成できません。")
                            .arg(QDir::toNativeSeparators(file.fileName())));
}

TAdminFileDialog AdminFileDialog = [](QWidget *parent, const QString &title, const QString &start,
                                      const QString &filter, bool save) {
    // Save dialogs skip the overwrite question; open dialogs pass no options.
    const QFileDialog::Options options = QFileDialog::DontConfirmOverwrite;
    return save ? QFileDialog::getSaveFileName(parent, title, start, filter, nullptr, options)
                : QFileDialog::getOpenFileName(parent, title, start, filter);
};

QString BackupFileFilter()
{
    return QStringLiteral(
        "バックアップファイル(*.bak);;トランザクション ログ バックアップファイル(*.trn)");
}

// --- Parts of these windows -------------------------------------------------------------------

TdvDatabaseCombo::TdvDatabaseCombo(QWidget *parent)
    : TdvComboBox(parent)
{
    setEditable(true);
    // Typed text is not added to the list as a new item.
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(20);
}

void TdvDatabaseCombo::showPopup()
{
    if (OnDropDown) {
        // The typed text is kept across OnDropDown, which refills the list, and is set back before
        // the list opens.
        const QString text = Text();
        OnDropDown();
        SetText(text);
    }
    TdvComboBox::showPopup();
}

QButtonGroup *RadioGroup(QGroupBox *box, const QStringList &captions, int columns)
{
    auto *group = new QButtonGroup(box);
    auto *layout = new QGridLayout(box);
    for (int i = 0; i < captions.size(); ++i) {
        auto *button = new TdvRadioButton(captions.at(i), box);
        group->addButton(button, i);
        // Buttons fill row by row: five captions in two columns sit at rows 0, 0, 1, 1, 2.
        layout->addWidget(button, i / columns, i % columns);
    }
    // The first button is checked only when there is one.
    if (!captions.isEmpty())
        group->button(0)->setChecked(true);
    return group;
}

TdvStringGrid *FileRowsGrid(QWidget *parent, const char *name)
{
    auto *grid = new TdvStringGrid(parent);
    grid->setObjectName(QString::fromLatin1(name));
    // One column and one row, neither of them fixed, so every cell can be edited.
    grid->SetColCount(1);
    grid->SetFixedCols(0);
    grid->SetFixedRows(0);
    grid->SetRowCount(1);
    grid->SetOptions(goEditing | goTabs);
    grid->SetGridMode(geNormal);
    grid->horizontalHeader()->setStretchLastSection(true);
    return grid;
}

QToolButton *RowButton(QWidget *parent, const char *name, bool insert)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    const QString hint = insert ? QStringLiteral("列の追加") : QStringLiteral("列の削除");
    button->setToolTip(hint);
    button->setStatusTip(hint);
    button->setIcon(TfrmMain::imgMain(insert ? 39 : 40));
    button->setAutoRaise(true);
    return button;
}

QStringList FilledRows(const TdvStringGrid *grid, int from)
{
    QStringList rows;
    for (int row = from; row < grid->RowCount(); ++row) {
        // Blank cells are skipped, so the result may be shorter than the grid.
        const QString text = grid->Cells(0, row).trimmed();
        if (!text.isEmpty())
            rows << text;
    }
    return rows;
}

void AppendGridRow(TdvStringGrid *grid)
{
    // The new last row is cleared and given the focus for typing.
    grid->SetRowCount(grid->RowCount() + 1);
    grid->SetRows(grid->RowCount() - 1, {});
    grid->FocusCell(0, grid->RowCount() - 1);
}

void DeleteGridRow(TdvStringGrid *grid)
{
    // When only one editable row is left, it is emptied rather than deleted, so the grid never
    // loses its last row.
    if (grid->RowCount() <= grid->FixedRows() + 1) {
        grid->SetRows(grid->RowCount() - 1, {});
        return;
    }
    grid->DeleteRow(grid->Row());
}
