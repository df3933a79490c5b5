// The trigger editor: one DML trigger (57) of a table, with its source and its dependencies on
// two pages and the error list below them. The source compiles as a drop and create (the
// source engine), whose messages list the server's lines as they are; the trigger drops. A new
// trigger starts with the CREATE TRIGGER and ON lines of its table (or of a placeholder table).
// Without showing itself the class writes a trigger's CREATE or DROP script for the object
// list window's script output.
#pragma once

#include "dvmodule.h"

class QToolButton;

class TfrmTrigger : public TdvModuleForm
{
    Q_OBJECT

public:
    // Opens the editor of the trigger (an empty name: a new one of `parentTable`, which may be
    // empty) on the start page (3 the dependencies, any other the source). An open editor of
    // the same trigger comes to the front and the opening ends with the silent abort.
    static TfrmTrigger *Create(TfrmObject *owner, const QString &parentTable, int page,
                               const QString &name, const QString &schema, const QString &database);
    // Script mode: the CREATE script (header on headerSchema.headerName when both are given)
    // or, with the script option Drop, the DROP script into the stream; ends with the silent
    // abort.
    static void CreateScript(TfrmObject *owner, const QString &headerName,
                             const QString &headerSchema, QIODevice *stream, const QString &name,
                             const QString &schema, const QString &database);

    // --- Components ----------------------------------------------------------------------
    QToolButton *btnCompile = nullptr;
    QToolButton *btnDelete = nullptr;
    QToolButton *btnRollback = nullptr;
    QToolButton *btnExit = nullptr;
    TdvSQLQuery *qryTrigger = nullptr;
    TdvSQLQuery *qryTable = nullptr;

    void ChangedIsNew() override;
    void LoadPage() override { LoadPage(false); }
    // Fills the editor with the DROP script (wanted) or the CREATE script, the lines of a new
    // trigger of a known table, and the dependencies page when it is shown.
    void LoadPage(bool dropScript);

protected:
    QStringList TemplateLines() const override;
    int SchemaRenameCount() const override { return 2; }
    void UpdateActions() override;
    void DoCompile() override;

private:
    explicit TfrmTrigger(QObject *owner);
    void CreateControls();
};
