// The storage space list "ファイルグループ情報": the filegroups or the files of one database of
// a connection with size, maximum, space used, usage bar and free space in a unit the user
// picks, and the commands on them: new and open (the filegroup and file window), script output,
// default and read-only filegroup, file online and offline, shrink file, delete.
#pragma once

#include "dvtoolform.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class QAction;
class QComboBox;
class QMenu;
class QTabWidget;
class QToolBar;
class TdvListItem;
class TdvListView;

// One column of the list: caption, width, alignment (0 left, 1 right, 2 centred), shown.
struct TdvListColumn
{
    QString Caption;
    int Width;
    int Align;
    bool Visible;
};

class TfrmStorage : public TdvToolForm
{
    Q_OBJECT

public:
    // "ファイルグループ情報 - "
    static const QString Prefix;
    // The column tables of the filegroup page (9 rows) and the file page (10 rows).
    static const QList<TdvListColumn> FileGroupColumns;
    static const QList<TdvListColumn> FileColumns;

    // Opens the list for the object list window's connection and `database` (empty: the
    // connection's database). An open list of the same caption comes to the front and the
    // opening ends with the silent abort.
    static TfrmStorage *Create(TfrmObject *browser, const QString &database);

    // Where the script output goes: the folder (or, with the script option OneScript, the
    // file) chosen by the user; empty when cancelled. Tests replace it.
    static std::function<QString(QWidget *parent)> AskScriptTarget;

    // --- Components ------------------------------------------------------------------------
    QToolBar *tolCmd = nullptr;
    QComboBox *cmbConnection = nullptr;
    QComboBox *cmbDatabase = nullptr;
    QComboBox *cmbSize = nullptr; // "MB", "KB", "B"
    QTabWidget *pagStorage = nullptr;
    QWidget *tabTBS = nullptr;  // "ファイルグループ" (69)
    QWidget *tabFile = nullptr; // "ファイル" (71)
    TdvListView *lstObject = nullptr;
    QMenu *mnuStorage = nullptr; // "ファイルグループ情報(&O)"
    QAction *actNew = nullptr;
    QAction *actOpen = nullptr;
    QAction *actScript = nullptr;
    QAction *actOnline = nullptr;
    QAction *actOffline = nullptr;
    QAction *actDefault = nullptr;
    QAction *actReadOnly = nullptr;
    QAction *actShrink = nullptr;
    QAction *actDelete = nullptr;
    QAction *actRefresh = nullptr;
    QAction *actExit = nullptr;
    TdvSQLQuery *qryObject = nullptr;
    TdvSQLQuery *qrySQL = nullptr;

    // The column definitions of this window (widths and visibility from its layout).
    QList<TdvListColumn> GroupColumns;
    QList<TdvListColumn> FileColumnDefs;

    // The type code of the active page: 69 or 71.
    uint8_t PageTypeCode() const;
    // The values of an item by definition row (row 0 the name), whatever columns are shown.
    static QStringList ItemValues(const TdvListItem *item);
    // The usage ratio of size and used bytes: 1 − free / size, 0 without size.
    static double UsageRatio(double size, double used);
    // The shown maximum of pages: "UNLIMITED" for a negative maximum, else the larger of size
    // and maximum in the unit.
    static QString MaximumText(double sizeBytes, qint64 maxPages, const QString &unit);

    void Reload(QObject *sender) override;
    void DBChange(QObject *sender) override;
    void LoadLayout() override;
    void SaveLayout() override;

    // --- Commands ----------------------------------------------------------------------------
    void actNewExecute();
    void actOpenExecute();
    void actScriptExecute();
    void actDefaultExecute();
    void actReadOnlyExecute();
    void actOnlineExecute(bool online);
    void actShrinkExecute();
    void actDeleteExecute();
    void UpdateActions();
    void cmbConnectionChange();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TfrmStorage();
    void CreateControls();
    void Start(TfrmObject *browser, const QString &database);
    void FillDatabases(const QString &database);
    QList<TdvListColumn> &ActiveColumns();
    void TakeColumnWidths();
    void ReadGroups(const QString &unit);
    void ReadFiles(const QString &unit);
    void AddRow(int image, const QStringList &values);
    // The statement on the connection outside a transaction, then the list again.
    void ExecOwnUnit(const QString &statement);

    QList<int> m_shownRows; // the definition row of each list column
    QWidget *m_page = nullptr;
    bool m_loading = false;
};
