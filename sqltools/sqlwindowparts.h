// Parts that the SQL window and the index adviser share: the connection combo that mirrors the
// main window's connections, the database combo of the chosen connection, and the grid of bind
// variables beside the statement editor.
#pragma once

#include <QStringList>

class QAction;
class QBoxLayout;
class QByteArray;
class QColor;
class QComboBox;
class QObject;
class QSplitter;
class QWidget;
class Params;
class TdvMemo;
class TdvStringGrid;

class TfrmObject;

// Fills the combo with the main window's connection entries and selects the one of `chosen`
// (-1 when it is not among them). Returns the selected index.
int FillConnectionCombo(QComboBox *combo, const QObject *chosen);
// The object list window of the combo's selected entry; nullptr without one (or without its
// connection).
TfrmObject *SelectedConnection(const QComboBox *combo);
// After a connection opened or closed: refills the combo and selects the entry that read as
// before (the one of `bound` among equal texts). False when that connection is gone.
bool RefillConnectionCombo(QComboBox *combo, const QObject *bound);
// The databases of the connection, its own database selected.
void FillDatabaseCombo(QComboBox *combo, TfrmObject *browser);

// A command of a window: its object name, caption, image of the main image list (none below
// 0) and hint "tool tip|status text" (one text for both without "|").
QAction *CreateWindowAction(QObject *owner, const char *name, const QString &caption,
                            const QString &hint, int image);

// The panel "接続" [connection combo] "データベース" [database combo], its layout without
// margins; the combos get the names given.
QWidget *CreateConnectionPanel(QWidget *parent, const char *connectionName, QComboBox *&connection,
                               QComboBox *&database);

// A line that ends a batch in the SQL window and the script runner: trimmed of blanks and
// control characters at both ends and in lower case, it reads "go".
bool IsGoLine(const QString &line);

// The text of a script or template file: UTF-8 when the bytes are valid UTF-8, else the
// Japanese ANSI code page.
QString DecodeScriptText(const QByteArray &bytes);
// The lines of a text at every line break (CR-LF, LF or a lone CR).
QStringList SplitTextLines(const QString &text);
// The lines of a text file (decoded as DecodeScriptText; a final line break gives no empty
// last line). An unreadable file raises Exception "ファイル … を開けません。".
QStringList ReadScriptFileLines(const QString &path);

// Shows a line of the editor in a text colour of its own, over the colouring (a log's or a
// viewer's header line); a line that is out of range is left alone.
void PaintLineText(TdvMemo *editor, int line, const QColor &colour);
// Shows the text between the positions (0-based, in characters of the line) of a line in the
// editor's literal colour.
void PaintLiteralRange(TdvMemo *editor, int line, int from, int to);

// The same panel as a row of its own under a window's tool bar, added to the layout: the
// connection and the database stay whole in a narrow window.
QWidget *AddConnectionRow(QBoxLayout *layout, QWidget *parent, const char *connectionName,
                          QComboBox *&connection, QComboBox *&database);

// The editor's lines as a text box lists them (no last empty line after a final break).
QStringList EditorTextLines(const TdvMemo *editor);

// The grid's cell handlers: names read-only on the button colour, values editable.
void SetupBindGrid(TdvStringGrid *grid, QWidget *host);
// Synchronises the grid beside the editor with the statement's parameters and gives them the
// typed values as string input parameters. When the names changed, the grid asks for values
// ("バインド変数値を入力して下さい。" in the status bar) and the run ends silently (EAbort).
void CheckBindGrid(TdvStringGrid *grid, QSplitter *splitter, QWidget *panel, Params &params);
