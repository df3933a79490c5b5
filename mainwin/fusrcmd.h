// The editor of the user commands: the command files of the data folder's "USERCMD" in a list
// ordered by their numbers, and for the shown command its name, number, shortcut, the three
// run options and the SQL text. The command menus are rebuilt when it closes.
#pragma once

#include <QDialog>
#include <QString>

class QAction;
class QCheckBox;
class QKeySequenceEdit;
class QListWidget;
class QToolBar;
class TdvMemo;
class TdvNumEdit;
class TdvStrEdit;

class TfrmUserCommand : public QDialog
{
    Q_OBJECT

public:
    // The modal editor owned by the main window; the command menus are rebuilt afterwards
    // whatever happened.
    static void Execute();

    explicit TfrmUserCommand(QWidget *owner = nullptr);

    // --- Components ----------------------------------------------------------------------
    QToolBar *tolMain = nullptr;
    QAction *actSave = nullptr;
    QAction *actAdd = nullptr;
    QAction *actDelete = nullptr;
    QAction *actRefresh = nullptr;
    QAction *actExit = nullptr;
    QListWidget *lstCommand = nullptr;
    TdvStrEdit *txtName = nullptr;
    TdvNumEdit *txtSeq = nullptr;
    QKeySequenceEdit *hotCommand = nullptr;
    QCheckBox *chkDialog = nullptr;
    QCheckBox *chkError = nullptr;
    QCheckBox *chkSQLWindow = nullptr;
    TdvMemo *txtSQL = nullptr;

    // The shown command was edited and not saved; the list row it was shown from (-1 none).
    bool Changed = false;
    int ShownIndex = -1;

    // --- Interfaces ------------------------------------------------------------------------
    void LoadCommandList();
    void SortCommandList();
    void ShowCommand();
    // Validates (a warning and the silent abort) and writes the file of the typed name.
    void SaveCommand();

    void actSaveExecute();
    void actAddExecute();
    void actDeleteExecute();
    void actRefreshExecute();
    void lstCommandClick();
    // False keeps the editor open.
    bool FormCloseQuery();
    // The enabled state of the tool bar's commands.
    void UpdateActions();

protected:
    void reject() override;

private:
    void CreateControls();
    void OnChange();
    void SelectRow(int row);

    bool m_loading = false;
    bool m_closing = false;
};
