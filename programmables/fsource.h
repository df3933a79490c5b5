// The procedure and function editor: one stored procedure (51) or function (52) of a
// connection, with its source and error list, its privileges and its dependencies on three
// pages. The source compiles as a drop and create (the source engine), the privileges through
// the DDL preview and the batch execution window; the module runs in the execution window, its
// text prints, saves to a file and the module drops. A new module starts from a template, and
// the sample window shows example code beside it. Without showing itself the class writes a
// module's CREATE or DROP script for the object list window's script output.
#pragma once

#include "dvmodule.h"

#include <functional>

class QMenu;
class QToolButton;
class TfraGrant;
class TfrmSample;

class TfrmSource : public TdvModuleForm
{
    Q_OBJECT

public:
    // Opens the editor of the module (an empty name: a new one) on the start page (3 the
    // dependencies, 4 the privileges, any other the source). An open editor of the same module
    // comes to the front and the opening ends with the silent abort, as does a module whose
    // text cannot be read.
    static TfrmSource *Create(TfrmObject *owner, int page, uint8_t typeCode, const QString &name,
                              const QString &schema, const QString &database);
    // Script mode: writes the module's CREATE script (its header on headerSchema.headerName
    // when both are given) or, with the script option Drop, its DROP script into the stream,
    // and ends with the silent abort.
    static void CreateScript(TfrmObject *owner, const QString &headerName,
                             const QString &headerSchema, QIODevice *stream, uint8_t typeCode,
                             const QString &name, const QString &schema, const QString &database);

    // The save dialog of the source file: parent, proposed file name and filter; the chosen
    // name, empty when cancelled. Tests replace it.
    static std::function<QString(QWidget *, const QString &, const QString &)> SaveFileDialog;

    // --- Components ----------------------------------------------------------------------
    QToolButton *btnCompile = nullptr;
    QToolButton *btnExec = nullptr;
    QToolButton *btnOutput = nullptr;
    QToolButton *btnDelete = nullptr;
    QToolButton *btnRollback = nullptr;
    QToolButton *btnExit = nullptr;
    QAction *btnSep2 = nullptr;
    QToolButton *btnSample = nullptr;
    QMenu *popOutput = nullptr;
    QWidget *tabGrant = nullptr;
    TfraGrant *fraGrant = nullptr;
    QAction *actExec = nullptr;
    QAction *actOutput = nullptr;
    QAction *actPrint = nullptr;
    QAction *actSave = nullptr;
    QAction *actSample = nullptr;
    TdvSQLQuery *qrySource = nullptr;

    // The sample window this editor owns (none until the sample is first shown).
    QPointer<TfrmSample> SampleWindow;

    void ChangedIsNew() override;
    void LoadPage() override;

    // --- Handlers ----------------------------------------------------------------------------
    void actExecExecute();
    void actOutputExecute();
    void actPrintExecute();
    void actSaveExecute();
    void actSampleExecute();

protected:
    QStringList TemplateLines() const override;
    void UpdateActions() override;
    void DoCompile() override;

private:
    TfrmSource(QObject *owner, uint8_t typeCode);
    void CreateControls();
};
