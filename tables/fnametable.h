// The script name table window "スクリプト名テーブル": chooses which table on a server maps
// objects to the names of their script files, creates it when it is missing, fills it with an
// initial row per object and shows and edits its rows in the embedded data frame. The choice is
// kept per server host in the script options (database.schema.table).
#pragma once

#include "mainwin/dvform.h"

#include <QPointer>
#include <QString>
#include <QStringList>

class QAction;
class QComboBox;
class QMenu;
class QToolBar;
class QToolButton;
class TdvComboBox;
class TdvDropDownComboBox;
class TdvSQLQuery;
class TfraData;

class TfrmNameTable : public TdvForm
{
    Q_OBJECT

public:
    // The modal window on the object list window's connection: created, shown and freed.
    static void Execute(TfrmObject *browser);
    // The window ready to show (the connection chosen and its registered table read), for
    // Execute and for tests; the caller frees it.
    static TfrmNameTable *Prepare(TfrmObject *browser);

    explicit TfrmNameTable(QObject *owner);
    ~TfrmNameTable() override;

    // --- Components ------------------------------------------------------------------------
    QToolBar *tolCmd = nullptr;
    QToolButton *btnCommit = nullptr;
    QMenu *popDataGenerate = nullptr;
    QAction *mnuInstData = nullptr;
    QToolButton *btnExit = nullptr;
    QComboBox *cmbConnection = nullptr;
    TdvComboBox *cmbDatabase = nullptr;
    TdvDropDownComboBox *cmbSchema = nullptr;
    TdvDropDownComboBox *cmbName = nullptr;
    TfraData *fraData = nullptr;
    TdvSQLQuery *qryNametbl = nullptr;

    // True when the last Reload read the table without an error.
    bool TableReadable = false;

    // A registered value split into database, schema and table: the parts before the last "."
    // (none: the connection's database and default schema; one: the schema; two: database and
    // schema; more: both kept as they are) and the text after it.
    static void SplitRegistered(const QString &value, QString &database, QString &schema,
                                QString &name);
    // The statements of the window (after the "use" line).
    static QString SelectSQL(const QString &schema, const QString &name);
    static QString CreateSQL(const QString &schema, const QString &name);
    // The initial-data script: objects of every schema, or of the schema alone.
    static QStringList InitialDataScript(int serverVersion, const QString &database,
                                         const QString &schema, const QString &name,
                                         bool allSchemas);

    void cmbConnectionSelect();
    void btnCommitClick();
    // The initial rows, asked first; only while the frame's data is open.
    void mnuInstDataClick();
    void btnExitClick();
    void cmbSchemaChange();
    void cmbSchemaDropDown();
    void cmbNameDropDown();

    void Reload(QObject *sender) override;
    void DBChange(QObject *sender) override;
    void LoadLayout() override;
    void SaveLayout() override;

private:
    void CreateControls();
    // The main window's connection entries into cmbConnection, `selected` chosen (-1: none).
    void CopyConnections(QObject *selected);
    // The register command; `fromButton`: the initial data follows a created table.
    void Register(bool fromButton);
    QString HostName() const;
    QPointer<QObject> m_connection; // the chosen entry's object list window
};
