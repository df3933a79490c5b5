// The shortcuts of a window's own actions (the object list window's, a definition window's).
// While the focus is inside the window they win over the main window's actions with the same
// keys, also over the focused control, as the window's commands do; elsewhere they do nothing.
// Qt sees two actions on one key as ambiguous and fires neither, so the window's actions never
// take part in Qt's matching of window shortcuts: the window answers their keys itself.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QAction;
class QKeyEvent;
class QWidget;

class TdvLocalShortcuts : public QObject
{
public:
    // `owns` says whether a focused widget belongs to the window; by default the window and
    // the widgets inside it do. The actions' shortcuts may change at any time.
    TdvLocalShortcuts(QWidget *window, QList<QAction *> actions,
                      std::function<bool(QWidget *focus)> owns = {});
    ~TdvLocalShortcuts() override;

    // The enabled action whose shortcut the key press is, while the focus is the window's;
    // nullptr otherwise.
    QAction *ActionOf(const QKeyEvent *event, QObject *receiver) const;

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override;

private:
    QPointer<QWidget> m_window;
    QList<QPointer<QAction>> m_actions;
    std::function<bool(QWidget *)> m_owns;
};
