// The schema editor "SCHEMA": one schema of a database with its owner. A new schema is
// created with CREATE SCHEMA … AUTHORIZATION, an existing one handed to its owner with ALTER
// AUTHORIZATION at every compile of the definition page, or dropped and created again from
// the source page; the scripts are previewed and run in the batch execution window.
#pragma once

#include "dvprincipal.h"

#include <QString>
#include <QStringList>

class QIODevice;
class TdvDropDownComboBox;

class TfrmSchema : public TdvPrincipalForm
{
    Q_OBJECT

public:
    // Opens the schema's window (start page 1 the source, otherwise the definition). An open
    // window of the same caption comes to the front and the opening ends with the silent
    // abort; so does a schema the catalog does not know.
    static TfrmSchema *Create(TfrmObject *owner, int startPage, const QString &name,
                              const QString &ownerName, const QString &database);
    // Script mode: writes the DROP script (script option Drop) or the CREATE script into the
    // stream and ends with the silent abort.
    static void CreateScript(TfrmObject *owner, QIODevice *stream, const QString &name,
                             const QString &ownerName, const QString &database);

    // "SCHEMA - " + name + " @ " + server + "." + the schema's database (the connection's when
    // none is given): schemas of one name in two databases are two windows.
    static QString SchemaCaption(const TfrmObject *browser, const QString &name,
                                 const QString &database);

    // --- Components ----------------------------------------------------------------------
    TdvDropDownComboBox *cmbOwner = nullptr; // "スキーマの所有者"

    QString SchemaName() const;
    QString DatabaseName() const;
    QString OwnerName() const;

    // --- Loading and scripts (each statement followed by "go") ----------------------------
    void LoadDefinition(bool drop) override;
    void pagObjectChange() override;
    bool NeedsRebuild() const;
    void MakeCreateScript(QStringList &lines) const override;
    void MakeAlterScript(QStringList &lines) const override;
    void MakeDropScript(QStringList &lines) const override;

    void actDeleteExecute() override;

protected:
    QString ObjectCaption() const override;
    void CompileObject() override;

private:
    TfrmSchema(QObject *owner, bool scriptMode);
    void Init(const QString &name, const QString &ownerName, const QString &database);
};
