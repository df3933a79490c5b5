// The in-place editor of the two data grids: a line edit over the current cell with an
// ellipsis button or a pick list, that hands the keys which leave the cell to the grid, copies
// the grid's selected cells, pastes tab- and line-separated text as new records and clears the
// selected records. Part of the unit dvdbgrid.h.
#pragma once

#include "dvgrid.h" // TEditStyle

#include <QLineEdit>
#include <QList>
#include <QStringList>

class QListWidget;
class QToolButton;
class TdvCustomDBGrid;

// The records of a pasted text: a TAB ends a value, an LF (with a CR before it) ends a value
// and a record; a value whose first character is a double quote runs to its closing quote,
// TABs, line ends and doubled quotes inside it included, and is read without its quotes and
// with each doubled quote as one. A text that does not end with CR LF is read as if it did.
QList<QStringList> ParsePastedRecords(const QString &text);

class TDBGridInplaceEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit TDBGridInplaceEdit(TdvCustomDBGrid *grid);
    ~TDBGridInplaceEdit() override;

    TdvCustomDBGrid *Grid() const { return m_grid; }
    TEditStyle EditStyle() const { return m_editStyle; }
    void SetEditStyle(TEditStyle style);
    int DropDownRows = 7;
    // Set by the grid's edit-style rule for a lookup field (the data sets here have none).
    bool UseLookupList = false;
    QToolButton *Button() const { return m_parts->Button(); }
    QListWidget *ListBox() const { return m_parts->List(); }
    bool ListVisible() const;
    void DropDown();
    void CloseUp(bool accept);

    // Loads the current cell: text, style, read-only state, font.
    void UpdateContents();

    // The edit messages of the main window's commands (copy, paste, delete, select all).
    Q_INVOKABLE void copy();
    Q_INVOKABLE void paste();
    Q_INVOKABLE void cut();
    Q_INVOKABLE void removeSelectedText();
    Q_INVOKABLE void selectAll();

    // Multi-record paste and clear (without the editability test).
    void PasteRecords(const QString &text);
    void ClearRecords();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void EditButtonClick();
    bool Modifies(const QKeyEvent *event) const;

    TdvCustomDBGrid *m_grid;
    TEditStyle m_editStyle = esSimple;
    TInplaceEditParts *m_parts = nullptr;
    bool m_loading = false;
};
