// The wait cursor of long operations: shown while the guard lives, restored in every case.
#pragma once

#include <QApplication>
#include <QCursor>

class TWaitCursor
{
public:
    TWaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor &) = delete;
    TWaitCursor &operator=(const TWaitCursor &) = delete;
};
