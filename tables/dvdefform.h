// What the definition windows of tables, views, indexes, constraints and synonyms share: the
// caption key and the captions by IsNew, the command actions, the layout key, the page change
// that asks to compile first, the catalog reads with the "use" line of a database in front, the
// "use" block of a generated script, the compile road after the checks (preview, source before,
// execution, source after), the delete and revert questions, printing and saving the script,
// and the writing of a script-mode script into a stream.
#pragma once

#include "mainwin/dvform.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QHBoxLayout;
class QIODevice;
class QListWidget;
class QTabWidget;
class QToolBar;
class QToolButton;
class QVBoxLayout;
class TdvDropDownComboBox;
class TdvSQLQuery;
class TdvStrEdit;

// An object name for object_id() in generated SQL: N'[part].[part]…', every part bracketed
// (its "]" doubled) and the quotes of the whole doubled.
QString ObjectNameLiteral(const QStringList &parts);

// The texts of a list's items, in order.
QStringList ListItems(const QListWidget *list);
// The names, each through BracketName, separated by ", ".
QString BracketedList(const QStringList &names);

// The parameters of a catalog read: name and value.
using TCatalogParams = QList<QPair<QString, QString>>;

// Catalog statements of the index and constraint windows (parameters :OWNER, :TABLENAME,
// :IDXNAME; :OWNER, :NAME): the key columns of an index in key order, its included columns
// (version 9 and later) in their order, and the columns of a table in column order.
QString KeyColumnsSQL(int serverVersion);
QString IncludedColumnsSQL();
QString TableColumnsSQL();
// The columns of a PRIMARY KEY, UNIQUE or FOREIGN KEY constraint in key order (:OWNER, :NAME).
QString ConstraintColumnsSQL();

class TdvDefForm : public TdvForm
{
    Q_OBJECT

public:
    // Kind + " - " + database + "." + schema + "." + name + " @ " + the connection's server +
    // "." + the connection's database: the caption of an open window of that object.
    static QString CaptionKey(const QString &kind, const TfrmObject *browser,
                              const QString &database, const QString &schema, const QString &name);

    // The caption kind ("INDEX", "CONSTRAINT" ...) and the layout key under "GUI\".
    const QString Kind;
    const QString LayoutName;

    // --- Components of every definition window ---------------------------------------------
    QToolBar *tolCmd = nullptr;
    QAction *actCompile = nullptr; // "作成(&C)": Compile
    QAction *actDelete = nullptr;  // "削除(&D)": actDeleteExecute
    QAction *actRefresh = nullptr; // "戻す(&R)": Reload
    QAction *actExit = nullptr;    // "終了(&X)": closes
    QWidget *pnlName = nullptr; // database "データベース", schema "所有者", name "名前"
    TdvDropDownComboBox *cmbDatabase = nullptr;
    TdvDropDownComboBox *cmbSchema = nullptr;
    TdvStrEdit *txtName = nullptr;
    QTabWidget *pagObject = nullptr;
    QWidget *tabDefine = nullptr;  // "定義情報"
    TdvSQLQuery *qrySQL = nullptr; // code completion only

    // Deletes the object after the question (the delete command).
    virtual void actDeleteExecute() = 0;
    // The exit command: the window closes (with the compile question when changed).
    virtual void actExitExecute();

    // "use [database]" and "go" at the head of a script: always outside script mode; in script
    // mode by the script option Database: 0 always, 1 when the trimmed database differs from
    // the connection's, 2 and 3 never.
    void AddUseLines(QStringList &lines, const QString &database) const;

protected:
    TdvDefForm(QObject *owner, const QString &kind, const QString &layoutName);

    // The frame of the window: the command bar with one button per command (in that order),
    // the name panel, the page control with the definition page, whose layout is returned.
    // The four commands above are made first, so that `commands` may name them.
    void CreateCommands();
    QVBoxLayout *CreateFrame(const QList<QAction *> &commands);

    // A row of captions and controls, each caption (when not empty) a label before its
    // control, the row closed by a stretch.
    static QHBoxLayout *LabelledRow(QWidget *parent, const QList<QPair<QString, QWidget *>> &items);
    // An editable combo box of names that fills its list as it drops down.
    static TdvDropDownComboBox *EditCombo(QWidget *parent, const char *name, int width);
    // A button beside the column lists.
    static QToolButton *ListButton(QWidget *parent, const char *name, const QString &caption,
                                   int image, int width);
    // The combo's list, filled by `names` each time it drops down; its text stays.
    void FillOnDropDown(TdvDropDownComboBox *combo, const std::function<QStringList()> &names);
    // The lists the drop-downs offer: the accessible databases, the schemas of a database, the
    // tables of an owner in a database.
    QStringList DatabaseNames() const;
    QStringList SchemaNames(const QString &database) const;
    QStringList TableNames(const QString &database, const QString &owner) const;

    // New: kind + " - 新規" and "新規" on the task bar; existing: kind + " - " + database + "."
    // + the object caption of schema and name with the database part, the name on the task bar.
    void ShowCaptions(const QString &database, const QString &schema, const QString &name);

    // A command of the window (its tool bar, its menu) with the main window's button image.
    QAction *AddAction(const char *name, const QString &caption, int image,
                       const std::function<void()> &handler);

    // Width and Height under GUI\ + LayoutName, only in the normal window state.
    void LoadLayout() override;
    void SaveLayout() override;

    // Leaving a page of a changed window asks "情報が変更されています。コンパイルしますか？":
    // Cancel stays, Yes compiles, No drops the changes; the page changes only when the window
    // is unchanged afterwards, and then `changed` runs (it reloads the object).
    void GuardPages(QTabWidget *pages, const std::function<void()> &changed);
    // Shows a page without the question and without the change handler.
    void ShowPageQuietly(QWidget *page);

    // Opens a query of the window on the statement, with the "use" line of the database in
    // front and the parameters set by name.
    void OpenCatalog(TdvSQLQuery *query, const QString &database, const QString &statement,
                     const TCatalogParams &params) const;
    // The first column of every row of a catalog read; the query is closed afterwards.
    QStringList ReadNames(TdvSQLQuery *query, const QString &database, const QString &statement,
                          const TCatalogParams &params) const;

    // The first checks of every compile: a pending exit handler runs, then an empty name
    // ("名前を入力して下さい。") or schema ("スキーマ名を入力して下さい。") refuses.
    void CheckNameAndSchema();
    // The compile road once the checks passed and the script is built. An empty script
    // reports "変更箇所が見つかりませんでした。", the object is no longer new and `reload` runs:
    // false. Otherwise the preview (with previewDatabase's "use" block when given; false when
    // cancelled), the source before the change of an existing object, the batch execution and
    // the wait for its window: true. With `commitFirst` an open transaction is committed (errors
    // ignored) before the execution. Errors of the execution propagate (the silent abort of a
    // run stopped at an error). The caller then saves the source after the change
    // (SaveSourceAfter), clears IsNew and reloads. With `shown` (the script with its secrets
    // masked) the preview and the execution log show that text in place of `lines`.
    // `failedBatches`, when given, becomes -1 as the execution starts and the number of failed
    // batches once it has run, so a caller tells a run that stopped (-1) from one that never
    // started (the value it set).
    bool RunScript(QStringList &lines, const QString &previewDatabase,
                   const std::function<void()> &reload, bool commitFirst = false,
                   QStringList *shown = nullptr, int *failedBatches = nullptr);
    void SaveSourceAfter(const QString &database, const QString &schema, const QString &name);
    // The delete command: after "オブジェクトを削除しますか？" (No preselected) the statement
    // runs with the "use" line of the database in front, "オブジェクトが削除されました。" is
    // shown and the window closes unchanged. Nothing for a new object. With `ownUnitOfWork` an
    // open transaction is committed before the statement and, with AutoTran, a new one started
    // after it (errors of both ignored).
    void DeleteObject(const QString &database, const QString &statement,
                      bool ownUnitOfWork = false);

    // A handler of the window's controls: exceptions end it and are shown as the event loop
    // shows them (the silent abort shows nothing).
    static std::function<void()> Guarded(const std::function<void()> &handler);
    // Runs the handler when the focus leaves the control (not when another window takes it)
    // and, for a combo box, when an item is chosen in it.
    void OnExit(QWidget *control, const std::function<void()> &handler);
    // Runs the handler for a key pressed in the control; the key goes no further.
    void OnKey(QWidget *control, int key, const std::function<void()> &handler);

    // True when the window is unchanged or the user said Yes to "全ての変更を取り消しますか？".
    bool AskRevert() const;

    // A failed input check: the message with the warning icon, the focus on the control, then
    // the silent abort.
    [[noreturn]] static void Refuse(const QString &message, QWidget *focus);
    // An object not in the catalog: "定義情報を読み込めませんでした。" (error icon) outside
    // script mode, then the silent abort.
    [[noreturn]] void NotFound() const;

    // Script mode: the lines with repeated "use" blocks and (by NullLine) empty lines removed,
    // each written with CR-LF into the stream.
    static void WriteScript(QStringList lines, QIODevice *stream);
    // Prints the lines under the title.
    void PrintScript(const QString &title, const QStringList &lines);
    // Asks for a file in FileDir (schema.name.sql proposed), writes the lines and reports
    // "スクリプトが出力されました。"; FileDir becomes the file's folder.
    void SaveScriptFile(const QString &schema, const QString &name, const QStringList &lines);

    // Runs `step` with the events of `blocked` held back (loads that set controls).
    static void Quietly(const QList<QObject *> &blocked, const std::function<void()> &step);

private:
    int m_page = 0;
    bool m_paging = false;
};
