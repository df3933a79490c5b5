// Mouse and key input for widget tests: events sent straight to a widget (no window system).
#pragma once

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

// A press and a release of the button at a point of the widget.
inline void Click(QWidget *target, const QPoint &at,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                  Qt::MouseButton button = Qt::LeftButton)
{
    QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), button, button,
                      modifiers);
    QCoreApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), button,
                        Qt::NoButton, modifiers);
    QCoreApplication::sendEvent(target, &release);
}

// A key press with the text it types.
inline void PressKey(QWidget *target, int key, const QString &text = QString(),
                     Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(target, &press);
}
