// The SQL reference "SQLリファレンス": a stay-on-top window over the template files "*.tpl" of
// the program folder, one per server version. A file holds category lines ("%%%" + name) and
// items, each a header line ("【 " + name + " 】" + any comment) followed by its body; a body
// names other items of the file as "<name>". The tree shows the categories with their items,
// filtered by a search text; the viewer shows the chosen item and, after it, every item it
// references, depth first and each once.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QSplitter;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TdvComboBox;
class TdvMemo;
class TdvStrEdit;

class TfrmTemplate : public QWidget
{
    Q_OBJECT

public:
    // Opens a new reference window (every call another one) over the template files of the
    // program folder, the last version chosen, the tree filtered by the text (upper-cased and
    // trimmed). An unreadable or missing template file raises its error and shows nothing.
    static TfrmTemplate *ShowForm(const QString &text);
    ~TfrmTemplate() override;

    // --- Components ----------------------------------------------------------------------
    QWidget *pnlLeft = nullptr;
    QWidget *pnlTop = nullptr;
    QLabel *lblVersion = nullptr; // "Ver."
    TdvComboBox *cmbVersion = nullptr;
    QLabel *lblFind = nullptr; // "検索"
    TdvStrEdit *txtFind = nullptr;
    QTreeWidget *lstTemplate = nullptr;
    QSplitter *splLeft = nullptr;
    TdvMemo *txtSQL = nullptr;

    // The lines of the loaded file, and its items (name, line of the header) in file order.
    struct TTemplateItem
    {
        QString Name;
        int Line = 0;
    };
    QStringList FileLines;
    QList<TTemplateItem> ItemList;

    // The template file of the chosen version is read again and the tree rebuilt.
    void LoadTemplateFile();
    // The tree of the file lines, filtered by the search text; selects the first node whose
    // caption holds the search text and shows it.
    void BuildTree();
    // The text of a node: nothing for a category; for an item its header and body, then
    // those of the items it references (depth first, each once). `headers` receives the
    // lines that are header lines.
    void GetItemText(const QTreeWidgetItem *node, QStringList &lines,
                     QList<int> *headers = nullptr) const;
    // Collects an item (by its index in ItemList) and, depth first, those it references.
    void CollectItems(int item, QList<int> &collected) const;
    // The item of a name (ignoring case; the first of that name), -1 when none.
    int FindItem(const QString &name) const;
    // The index in ItemList of an item node, -1 for a category node.
    static int NodeItem(const QTreeWidgetItem *node);

    void lstTemplateChange();
    void txtFindExit();
    void cmbVersionChange();
    void LoadLayout();
    void SaveLayout();

    // A category line ("%%%" + name) and an item header line ("【 " + name + " 】...").
    static bool IsCategoryLine(const QString &line);
    static bool IsHeaderLine(const QString &line);
    // The item name of a header line.
    static QString HeaderName(const QString &line);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    TfrmTemplate();
    void CreateControls();
    // The body lines of an item: after its header up to the next header or category line.
    QStringList BodyLines(int item) const;
    void ShowItemText(const QStringList &lines, const QList<int> &headers);

    QTimer *m_changeDelay = nullptr;
    bool m_building = false;
};
