// The filegroup and file window: one filegroup (type code 69) or one database file (type code
// 71) of a database. The grid shows the files with their sizes, growth, maximum, space used and
// usage; the edit becomes ALTER DATABASE statements (ADD FILEGROUP, ADD FILE, ADD LOG FILE,
// MODIFY FILE) that run through the DDL preview and the batch execution window. A filegroup's
// third page lists the objects stored in it. A script-mode constructor writes the CREATE script
// or the REMOVE FILE / REMOVE FILEGROUP script into a stream.
#pragma once

#include "tables/dvdefform.h"

#include <QStringList>

#include <cstdint>

class QAction;
class QIODevice;
class QMenu;
class TdvListItem;
class TdvListView;
class TdvMemo;
class TdvStringGrid;

class TfrmTBS : public TdvDefForm
{
    Q_OBJECT

public:
    // The columns of the file grid; a mode shows some of them (Column gives the position).
    enum TFileColumn {
        fcName,     // "データファイル名" (filegroup mode)
        fcPath,     // "ファイルパス"
        fcKind,     // "種類" (file mode)
        fcGroup,    // "ファイルグループ" (file mode)
        fcSize,     // "サイズ(M)"
        fcGrowth,   // "増分値"
        fcUnit,     // "増分単位"
        fcMax,      // "最大(M)"
        fcUsed,     // "使用済(M)"
        fcUsage,    // "使用率" (per mille)
        fcCount
    };

    // Opens the window of the filegroup (69) or file (71) `name` of `database`; an empty name
    // opens a new one. Start page 1 is the source page, 0 and 2 the definition page. An open
    // window of the same caption comes to the front and the opening ends with the silent abort.
    static TfrmTBS *Create(TfrmObject *browser, int page, uint8_t typeCode, const QString &name,
                           const QString &database);
    // Script mode: the CREATE script, or the REMOVE script with the script option Drop, into
    // the stream; always ends with the silent abort.
    static void CreateScript(TfrmObject *browser, QIODevice *stream, uint8_t typeCode,
                             const QString &name, const QString &database);

    // --- Components ------------------------------------------------------------------------
    QWidget *tabSource = nullptr;   // "ソース"
    QWidget *tabContents = nullptr; // "格納オブジェクト"
    TdvStringGrid *grdFile = nullptr;
    TdvMemo *txtSource = nullptr;
    TdvListView *lstObject = nullptr; // the stored objects
    QMenu *mnuFile = nullptr;         // "ファイル情報(&O)"
    QMenu *mnuContents = nullptr;
    QAction *popOpen = nullptr;
    QAction *popDel = nullptr;
    TdvSQLQuery *qryFile = nullptr;
    TdvSQLQuery *qryContents = nullptr;
    TdvSQLQuery *qryConst1 = nullptr;
    TdvSQLQuery *qryConst2 = nullptr;
    TdvSQLQuery *qryConst3 = nullptr;

    bool FileGroupMode() const { return m_typeCode == 69; }
    // The grid position of a column, -1 when the mode has none.
    int Column(TFileColumn column) const { return m_columns[column]; }
    QString Cell(TFileColumn column, int row) const;
    QString DatabaseName() const;
    bool IsCreateMode() const;
    // Rows 1 to LoadedRows() - 2 were read from the server; the row after them is the first new.
    int LoadedRows() const { return m_loadedRows; }

    // --- Operations --------------------------------------------------------------------------
    void ChangedIsNew() override;
    void Compile(QObject *sender) override;
    void Reload(QObject *sender) override;
    void LoadLayout() override;
    void SaveLayout() override;
    void WMCodeAssist(TCodeAssistEvent *event) override;
    void actDeleteExecute() override;

    void LoadDefinition(bool drop);
    void MakeCreateScript(QStringList &lines) const;
    void MakeAlterScript(QStringList &lines) const;
    void MakeDropScript(QStringList &lines) const;

    // The stored-objects page.
    void LoadContents();
    void popOpenClick();
    void popDelClick();

    // --- Grid handlers -----------------------------------------------------------------------
    bool CellEditable(int col, int row) const;
    void grdFileSelectCell(int col, int row);
    void grdFileSetEditText(int col, int row, const QString &value);
    void grdFileGetPickListItems(int col, int row, QStringList &items);
    void grdFileEditButtonClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void FirstShow() override;

private:
    TfrmTBS(TfrmObject *browser, uint8_t typeCode);
    void CreateControls();
    void SetColumns();
    void PrepareQueries();
    void PrepareContentsQueries();
    void Start(int page, const QString &name, const QString &database);
    void pagObjectChange();
    void ReadFiles();
    void CheckRows();
    void FillSource(bool drop);
    void actCompileUpdate();
    // The MODIFY FILE items after NAME: SIZE (grown only), MAXSIZE, FILEGROWTH.
    QString ModifyItems(int row, bool log) const;
    // The items of ADD FILE: NAME, FILENAME, SIZE, MAXSIZE, FILEGROWTH ("NAME" first).
    QString AddItems(int row) const;
    QStringList FileGroupNames();
    QString Caption(bool withConnection) const;

    uint8_t m_typeCode;
    int m_columns[fcCount];
    int m_loadedRows = 2;
    bool m_loading = false;
    bool m_groupsRead = false;
    QStringList m_groups; // the filegroup names of the database, read at first use
    QStringList m_scriptLines;
    QString m_fileSQL;
    QString m_contentsSQL;
};
