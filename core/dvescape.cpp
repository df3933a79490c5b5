#include "dvescape.h"
#include "platform/userinput.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace {

// Application-wide filter that, while a poll runs, swallows user input and notes an Escape
// aimed at the active window.
class EscapeFilter : public QObject
{
public:
    bool polling = false;
    bool seen = false;

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        if (!polling)
            return false;
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape
                && inActiveWindow(receiver))
                seen = true;
            return true;
        case QEvent::Close:
            // Closing a window under a running operation waits until it has ended.
            return event->spontaneous();
        default:
            return IsHeldBackUserInput(event->type());
        }
    }

private:
    static bool inActiveWindow(QObject *receiver)
    {
        if (auto *widget = qobject_cast<QWidget *>(receiver))
            return widget->window() == QApplication::activeWindow();
        if (auto *window = qobject_cast<QWindow *>(receiver))
            return window == QGuiApplication::focusWindow();
        return false;
    }
};

EscapeFilter *filter()
{
    // Lives as long as the application object; made again for a later one.
    static QPointer<EscapeFilter> instance;
    static EscapeFilter orphan; // used while there is no application object
    if (!QCoreApplication::instance())
        return &orphan;
    if (!instance) {
        instance = new EscapeFilter;
        instance->setParent(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(instance);
    }
    return instance;
}

int watchDepth = 0;

} // namespace

void BeginEscapeWatch()
{
    if (watchDepth++ == 0)
        filter()->seen = false;
}

void EndEscapeWatch()
{
    if (watchDepth > 0 && --watchDepth == 0)
        filter()->seen = false;
}

bool EscapePressed()
{
    EscapeFilter *f = filter();
    if (watchDepth == 0)
        f->seen = false;
    if (QCoreApplication::instance() && !f->polling) {
        f->polling = true;
        QCoreApplication::processEvents();
        f->polling = false;
    }
    return f->seen;
}
