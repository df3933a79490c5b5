// Parts that the SQL window and the index adviser share: the connection combo that mirrors the
// main window's connections, the database combo of the chosen connection, and the grid of bind
// variables beside the statement editor.
#pragma once

#include <QStringList>

class QAction;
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

// The editor's lines as a text box lists them (no last empty line after a final break).
QStringList EditorTextLines(const TdvMemo *editor);

// The grid's cell handlers: names read-only on the button colour, values editable.
void SetupBindGrid(TdvStringGrid *grid, QWidget *host);
// Synchronises the grid beside the editor with the statement's parameters and gives them the
// typed values as string input parameters. When the names changed, the grid asks for values
// ("バインド変数値を入力して下さい。" in the status bar) and the run ends silently (EAbort).
void CheckBindGrid(TdvStringGrid *grid, QSplitter *splitter, QWidget *panel, Params &params);
