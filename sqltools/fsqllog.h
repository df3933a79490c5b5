// The SQL history list "SQL 一覧": every history entry as the first lines of its text, a
// preview of the current one, and the commands to choose, delete, move and find entries.
#pragma once

#include <QDialog>
#include <QList>

class QLineEdit;
class QListWidget;
class QSplitter;
class QToolBar;
class QToolButton;
class TdvMemo;

// The history commands of a window that shows history entries in an editor and keeps its place
// in the history (-1: the editor shows no entry). Each returns whether the editor's text changed.
//
// Loads entry `index` into the editor (empty for an entry that cannot be read), with the
// modified flag and the undo list cleared and the caret on the first line.
void LoadSQLHistoryInto(TdvMemo *editor, int index);
// Previous: one entry older, while there is one.
bool SQLHistoryPrevious(TdvMemo *editor, int &historyIndex);
// Next: one entry newer; from the newest the editor is emptied.
bool SQLHistoryNext(TdvMemo *editor, int &historyIndex);
// The list dialog over `form`: the chosen entry becomes the place and is loaded.
bool SQLHistoryChoose(QWidget *form, TdvMemo *editor, int &historyIndex);

class TfrmSQLLog : public QDialog
{
    Q_OBJECT

public:
    // Shows the list modally over the window; the index of the chosen entry, or -1.
    static int Execute(QWidget *form);

    explicit TfrmSQLLog(QWidget *form);

    QToolBar *tolCmd = nullptr;
    QToolButton *btnSelect = nullptr;
    QToolButton *btnExit = nullptr;
    QToolButton *btnUp = nullptr;
    QToolButton *btnDown = nullptr;
    QToolButton *btnDel = nullptr;
    QToolButton *btnFind = nullptr;
    QWidget *pnlFind = nullptr;
    QLineEdit *txtFind = nullptr;
    QListWidget *lstSQL = nullptr;
    QSplitter *splSQL = nullptr;
    TdvMemo *txtSQL = nullptr;

    // The list item of each entry: its first lines (at most 5) joined by blanks, tabs as
    // blanks; empty for an entry whose file cannot be read.
    static QString ItemText(int index);

    void lstSQLClick();
    void btnSelectClick();
    void btnExitClick();
    void btnDelClick();
    void btnUpClick();
    void btnDownClick();
    void btnFindClick();
    // Whether an entry's item is marked by the last find (drawn in blue).
    bool IsMarked(int row) const;
    // The result: the current item when the dialog was closed by the select command.
    int Result() const;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Move(int step);
    void LoadLayout();
    void SaveLayout();

    bool m_chosen = false;
    bool m_shown = false;
};
