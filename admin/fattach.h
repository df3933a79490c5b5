// The attach window "アタッチ": attaches a database to the connection's server from its primary
// data file. The server names the database and lists its files (DBCC CHECKPRIMARYFILE); the user
// may correct the name and the paths; executing runs sp_attach_db.
#pragma once

#include "dvtoolform.h"

#include <QString>
#include <QStringList>

class QAction;
class QComboBox;
class QLabel;
class QToolBar;
class QToolButton;
class TdvStrEdit;
class TdvStringGrid;

class TfrmAttach : public TdvToolForm
{
    Q_OBJECT

public:
    // Opens the window for the object list window's connection; an open one of the same caption
    // comes to the front and the opening ends with the silent abort.
    static TfrmAttach *Execute(TfrmObject *browser);
    // "アタッチ - ", followed by the connection caption.
    static const QString Prefix;

    // "DATA" for .MDF and .NDF files, "LOG" for .LDF files, else empty.
    static QString FileKind(const QString &path);
    // "sp_attach_db 'name','file1','file2'..." (an empty file gives an empty literal).
    static QString AttachStatement(const QString &database, const QStringList &files);

    // --- Components ----------------------------------------------------------------------
    QToolBar *tolCmd = nullptr;
    QToolButton *btnExec = nullptr;
    QToolButton *btnExit = nullptr;
    QComboBox *cmbConnection = nullptr;
    QWidget *pnlAttach = nullptr;
    QLabel *lblMdfFile = nullptr;
    TdvStrEdit *txtMdfFile = nullptr;
    QToolButton *btnMDFFile = nullptr;
    TdvStrEdit *txtdatabase = nullptr;
    TdvStringGrid *grdFile = nullptr;
    QAction *actExec = nullptr;
    QAction *actExit = nullptr;

    // The name (when the name edit is empty) and the files of a primary file, from the server.
    void ReadPrimaryFile(const QString &file);
    void DBChange(QObject *sender) override;
    void LoadLayout() override;
    void SaveLayout() override;

    // Handlers.
    void actExecExecute();
    void actExecUpdate();
    void btnMDFFileClick();

private:
    friend class TdvToolForm;
    TfrmAttach();
    void CreateControls();
    void Start(TfrmObject *browser);

    QString m_readFile; // the primary file the grid was read for
};
