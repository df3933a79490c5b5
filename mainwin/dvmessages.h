// The program's own window messages, delivered as custom event types to MDI children.
#pragma once

#include "controls/dvmemomsg.h" // WM_CODEASSIST, sent by the SQL editor to its host window

#include <QEvent>

// A connection was opened or closed somewhere; every MDI child gets it synchronously.
inline const QEvent::Type WM_DBCHANGE = QEvent::Type(QEvent::User + 1);
// The refresh command: the active window re-reads its data.
inline const QEvent::Type WM_RELOAD = QEvent::Type(QEvent::User + 2);
