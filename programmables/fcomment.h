// The comment check: every line that holds a comment in the CREATE scripts of the objects
// selected in an object list window, one grid row per line, the comment drawn green; from a
// row the object's editor opens at that line; the list goes to a workbook or the clipboard.
#pragma once

#include "dvselection.h"

#include <QList>
#include <QString>
#include <QStringList>

class QAction;
class QLabel;
class QMenu;
class QToolBar;
class QToolButton;
class TdvStringGrid;

// The comment scanner over the lines of one source.
namespace comment {

enum class TState { None, Block, Line, Quote, DoubleQuote };

// Scans one line from the state at its start (a line comment ends with its line and should
// be cleared by the caller); answers whether the line holds a comment: a comment mark on it,
// or a block comment still open at its end. The state at the end is left in `state`.
bool ScanLine(const QString &line, TState &state);

struct TLine
{
    int Index = 0;          // 0-based line of the source
    QString Text;           // without the line end
    bool StartsInBlock = false;
};

// The lines that hold a comment, in order.
QList<TLine> CommentLines(const QStringList &lines);

// The runs of a line drawn green: (start, length) by character, given whether the line starts
// inside a block comment.
QList<QPair<int, int>> GreenRuns(const QString &line, bool startsInBlock);

// The line as the grid draws it: tabs expanded to the editor's tab stops (a double-byte
// character counts as 2 columns); the text ends at a CR or LF. `map` receives, for each drawn
// character, the index of the source character it comes from.
QString ExpandTabs(const QString &line, int tabWidth, QList<int> *map = nullptr);

} // namespace comment

class TfrmComment : public TdvSelectionForm
{
    Q_OBJECT

public:
    // Opens the window over the owner's selection and builds the list.
    static TfrmComment *Create(TfrmObject *owner);
    static const QString NoComment; // "（コメントはありません）"

    QLabel *lblDescription = nullptr;
    TdvStringGrid *grdComment = nullptr;
    QMenu *popGrid = nullptr;
    QAction *mnuSource = nullptr;

    void Reload(QObject *sender) override;
    void LoadLayout() override;
    void SaveLayout() override;

    void FormResize();
    // Opens the current row's object at its line; the window found or opened (nullptr: none).
    QWidget *mnuSourceClick();
    void actExcelExecute() override;
    // Writes the grid into a workbook file (the Excel output after the save dialog).
    void WriteWorkbook(const QString &fileName) override;
    void actCopyExecute() override;

protected:
    explicit TfrmComment(TfrmObject *owner);
    void FirstShow() override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreateControls();
    void grdCommentDrawCell(int col, int row, QPainter &canvas, const QRect &rect);
    // The CREATE script of one object, split into lines (empty when it cannot be written).
    QStringList ScriptLines(const TSelectedObject &object);
};
