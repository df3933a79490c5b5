// The principals list "ユーザー情報": the logins, database users, schemas, database roles and
// server roles of one connection, for one database or all of them, on five pages; from it the
// editors of the selected principals open, new ones are created, the selected ones dropped and
// their scripts (with their permission scripts) written to files.
#pragma once

#include "dvtoolform.h"

#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QComboBox;
class QIODevice;
class QLabel;
class QMenu;
class QTabWidget;
class QToolBar;
class QToolButton;
class TdvListItem;
class TdvListView;

class TfrmUserList : public TdvToolForm
{
    Q_OBJECT

public:
    // Opens the list of the object list window's connection on `database` (empty: the
    // connection's current database); an open one of the same caption comes to the front and
    // the opening ends with the silent abort.
    static TfrmUserList *Create(TfrmObject *browser, const QString &database);
    // "ユーザー情報 - ", followed by the connection caption.
    static const QString Prefix;
    // The first item of the database box: every database.
    static const QString AllDatabases;

    // The listing statement of a page for a server version and a database (the "use" line
    // first where the page has one).
    static QString PageSQL(const TfrmObject *browser, const QWidget *page, const QString &database);

    // Asks for the output of a script run: a file when the script option OneScript is on,
    // else a folder; empty when cancelled. Tests replace it.
    static std::function<QString(QWidget *parent)> AskScriptOutput;

    // --- Components ----------------------------------------------------------------------
    QTabWidget *pagUsrList = nullptr;
    QWidget *tabLogin = nullptr;
    QWidget *tabUser = nullptr;
    QWidget *tabSchema = nullptr;
    QWidget *tabDBRole = nullptr;
    QWidget *tabSRole = nullptr;
    TdvListView *lstObject = nullptr;
    QToolBar *tolCmd = nullptr;
    QToolButton *btnNew = nullptr;
    QToolButton *btnOpen = nullptr;
    QToolButton *btnDelete = nullptr;
    QToolButton *btnRefresh = nullptr;
    QToolButton *btnExit = nullptr;
    QComboBox *cmbConnection = nullptr;
    QLabel *lblDatabase = nullptr;
    QComboBox *cmbDatabase = nullptr;
    QWidget *pnlDatabase = nullptr;
    QMenu *mnuObject = nullptr; // "ユーザー情報(&O)" in the main menu and the list's popup
    QAction *actNew = nullptr;
    QAction *actOpen = nullptr;
    QAction *actScript = nullptr;
    QAction *actDelete = nullptr;
    QAction *actRefresh = nullptr;
    QAction *actExit = nullptr;

    void Reload(QObject *sender) override;
    void DBChange(QObject *sender) override;
    void LoadLayout() override;
    void SaveLayout() override;

    // The active page; choosing another one moves the list onto it and reloads.
    QWidget *ActivePage() const;
    void SetActivePage(QWidget *page);

    // Handlers.
    void cmbConnectionChange();
    void cmbDatabaseChange();
    void pagUsrListChange();
    void actNewExecute();
    void actOpenExecute();
    void actScriptExecute();
    void actDeleteExecute();
    void ActionsUpdate();

    // The permission script of one principal into the stream; every failure is swallowed.
    void OutputResource(int typeCode, const QString &database, const QString &owner,
                        const QString &name, QIODevice *stream);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class TdvToolForm;
    TfrmUserList();
    void CreateControls();
    void Start(TfrmObject *browser, const QString &database);
    void FillDatabases(const QString &database);
    void AddColumns();
    // One listing pass over a database; false when its statement failed.
    bool ReadDatabase(const QString &database, bool repaintRows);
    void AddRow(const QStringList &values);
    // The drop statement of a row on the active page.
    QString DropSQL(const TdvListItem *item) const;
    bool ServerWidePage() const;
    bool m_loading = false;
};
