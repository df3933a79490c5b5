// The handlers of the commands (actions) of the main window and of the object list windows.
// A command whose handler comes with a later part of the program says in the status bar that
// it is not available yet; setting its handler replaces that, and nothing else changes.
#pragma once

#include <QList>
#include <QString>

#include <functional>

class QAction;

// Sets (or replaces) what the action does when it is triggered.
void SetCommandHandler(QAction *action, std::function<void()> handler);
bool HasCommandHandler(const QAction *action);

// The handler wrapped so that an error of the command is shown in the message box and the
// silent abort ends it without a word.
std::function<void()> Guarded(std::function<void()> handler);

// Every action of the list that has no handler says, when triggered, that it is not available
// yet (status bar of the main window).
void InstallCommandPlaceholders(const QList<QAction *> &actions);

// "「<caption>」はまだ利用できません。", the caption without its accelerator and dots.
QString NotAvailableText(const QAction *action);
