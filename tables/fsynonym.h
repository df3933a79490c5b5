// The synonym window "SYNONYM": one synonym of a database and the base object it stands for
// (database, owner, kind and name). It reads the synonym from the catalog views (version 9 on),
// defines a new one or changes an existing one by dropping and creating it (or runs the edited
// text of its source page, or the privilege statements of its privileges page), opens the base
// object's window, deletes, and writes the CREATE or DROP script for script output.
#pragma once

#include "dvdefform.h"

#include <QString>
#include <QStringList>

class QIODevice;
class QMenu;
class TdvComboBox;
class TdvMemo;
class TdvSQLQuery;
class TfraGrant;

class TfrmSynonym : public TdvDefForm
{
    Q_OBJECT

public:
    // Opens the window of the synonym `name` of `schema` in `database` on the owner's
    // connection; an empty name defines a new synonym, preset with the base object given (and
    // then changed, so that it compiles at once). startPage 1 opens the source page, any other
    // the definition page. An open window of the same synonym comes to the front and the silent
    // abort (EAbort) ends the call, as it does for a synonym not in the catalog.
    static TfrmSynonym *Create(QObject *owner, const QString &database, const QString &schema,
                               const QString &name, int startPage = 0,
                               const QString &baseDatabase = {}, const QString &baseOwner = {},
                               const QString &baseName = {}, const QString &baseKind = {});
    // Script output: the DROP script (script option Drop on) or the CREATE script into the
    // stream; always ends with the silent abort (EAbort). Catalog errors propagate.
    [[noreturn]] static void CreateScript(TfrmObject *owner, const QString &database,
                                          const QString &schema, const QString &name,
                                          QIODevice *stream);

    // "SYNONYM"
    static const QString CaptionKind;

    // The parts of a bracketed base object name ("[db].[owner].[name]"), in order.
    static QStringList SplitBaseName(const QString &baseName);

    // --- Components (besides those of every definition window) ---------------------------
    QAction *actOpen = nullptr; // "参照(&O)"
    QMenu *mnuSynonym = nullptr; // "SYNONYM(&O)"
    QWidget *tabSource = nullptr; // "ソース"
    QWidget *tabGrant = nullptr;  // "権限"
    TdvDropDownComboBox *cmbDatabaseList = nullptr;
    TdvDropDownComboBox *cmbTableOwner = nullptr;
    TdvDropDownComboBox *cmbType = nullptr;
    TdvDropDownComboBox *cmbTableName = nullptr;
    TdvMemo *txtSource = nullptr;
    TfraGrant *fraGrant = nullptr;
    TdvSQLQuery *qrySynonym = nullptr;
    TdvSQLQuery *qryObj = nullptr;

    // The server part of a four-part base name (empty otherwise); the script keeps it.
    QString BaseServer;

    // --- TdvForm -------------------------------------------------------------------------
    void ChangedIsNew() override;
    void Compile(QObject *sender) override;
    void Reload(QObject *sender) override;
    void WMCodeAssist(TCodeAssistEvent *event) override;

    void PrepareQueries();
    void LoadDefinition(bool drop);
    void MakeCreateScript(QStringList &lines);
    void MakeDropScript(QStringList &lines);

    void pagObjectChange();
    void actOpenExecute();
    void actDeleteExecute() override;
    void UpdateActions();

private:
    explicit TfrmSynonym(QObject *owner, bool scriptMode);
    void CreateControls();
    void BindHandlers();
    void ReadSynonym();
    int ServerVersion() const;

    QString m_sqlSynonym, m_sqlObj;
};
