// What the process monitor and the lock monitor share: the monitor connection, logged on with
// the object list window's logon values for each read and disconnected after it; the
// connection and database combos with their broadcast rules; the input buffer of a process;
// the drawing of the lists.
#pragma once

#include "dvtoolform.h"

#include "mainwin/fmain.h"

#include "platform/exceptions.h"

#include <QList>
#include <QString>
#include <QStyledItemDelegate>

class QComboBox;
class TdvListItem;
class TdvListView;
class TdvSQLConnection;
class TdvSQLQuery;

// Draws the cells of a monitor list: the background, then the text on one line, vertically
// centred, 5 pixels from both edges, with an ellipsis when it does not fit and aligned as its
// column. A selected row takes the highlight colours; other rows their own text colour
// (ForegroundRole) or the list's.
class TMonitorItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
};

class TdvMonitorForm : public TdvToolForm
{
    Q_OBJECT

public:
    // The monitor connection; connected only while a read runs.
    TdvSQLConnection *Connection2 = nullptr;

    // The first item of the database combos: no database filter.
    static const QString AllDatabases;
    // "権限が不足している為、情報を表示する事が出来ません。"
    static const QString NoRightsMessage;

    // The text colour of the object list window's own process.
    static QColor OwnProcessColor();

    // The connection broadcast (see RefreshConnections).
    void DBChange(QObject *sender) override;

protected:
    // Owned by the main window, like every administration list. The caption prefix and the
    // window's image; the descendant sets ConnectionBox and DatabaseBox.
    TdvMonitorForm(const QString &captionPrefix, int image);

    // The opening of a monitor T for an object list window: an open one of the same caption
    // comes to the front and the silent abort ends the opening; otherwise T is built, started
    // (a failure frees it again and propagates) and shown.
    template<class T>
    static T *OpenMonitor(TfrmObject *browser, const QString &database)
    {
        if (!browser || !frmMain)
            throw EAbort();
        return OpenUnique<T>(
            T::Prefix + ConnectionCaption(browser), [] { return new T(); },
            [&](T *form) { form->Start(browser, database); });
    }
    // Creation: task-bar button, captions, icon, the connection combo on the given window's
    // caption; then, without a database, ConnectionChange, else the database combo on that
    // database and a refresh.
    void Start(TfrmObject *browser, const QString &database);
    // The connection combo's change: bound to the chosen window, databases again, captions,
    // refresh.
    void ConnectionChange();

    const QString CaptionPrefix;
    const int WindowImage;
    QComboBox *ConnectionBox = nullptr;
    QComboBox *DatabaseBox = nullptr;

    // Logs Connection2 on to the browser's server and database as its login (no login under
    // Windows authentication) and points the queries at it. A failed logon raises the
    // driver's error and leaves Connection2 closed.
    void LogonMonitor(const QList<TdvSQLQuery *> &queries);
    // Closes the queries and disconnects Connection2; raises nothing.
    void DisconnectMonitor(const QList<TdvSQLQuery *> &queries);
    // "select @@SPID": the first column of the first row, 0 without a row.
    static int ReadOwnSpid(TdvSQLQuery *query);
    // "dbcc inputbuffer (" + caption + ")": the statement text (third column) with every CR LF
    // as one blank; false when the statement failed or gave no row.
    static bool ReadInputBuffer(TdvSQLQuery *query, const QString &caption, QString &text);

    // The browser's databases with "(すべて)" first; selects the trimmed `database`, no item
    // when it is not listed (an editable box then shows the name), or "(すべて)" when it is
    // empty.
    void FillDatabases(QComboBox *combo, const QString &database = QString());
    // True when the first item is selected and reads "(すべて)".
    static bool NoDatabaseFilter(const QComboBox *combo);

    // A monitor list: report style, whole-row selection, read-only, drawn by the delegate.
    static void SetupList(TdvListView *list);
    // The lower list: one column "最後に実行したSQL" over the whole width, several rows
    // selectable, the main window's copy command as its menu.
    TdvListView *CreateCursorList(QWidget *parent);
    // Colours a row: the object list window's own process in blue.
    void ColourOwnProcess(TdvListItem *item, int spid) const;
};
