// The shortcuts of the main window's commands, key "SHORTCUT": one text value per command
// ("Ctrl+S", "Shift+F3"; empty for none). LoadOptions fills ShortcutOptions, the main window
// applies it to its actions and gives it back before SaveOptions writes it.
#pragma once

#include <QKeySequence>
#include <QMap>
#include <QString>

#include <array>

struct TdvShortcutEntry
{
    const char *ValueName;   // registry value name, e.g. "EditUndo"
    const char *CommandName; // the main window's action, e.g. "actEditUndo"
    const char *BuiltIn;     // built-in shortcut text; empty for none
};

// Every command, in the order its value is read and written.
extern const std::array<TdvShortcutEntry, 67> ShortcutTable;

// Value name -> shortcut text.
extern QMap<QString, QString> ShortcutOptions;

// The shortcut of a text; an empty sequence for a text that names no single shortcut.
QKeySequence TextToShortcut(const QString &text);
// The stored text of a shortcut ("Ctrl+S"); empty for none.
QString ShortcutToText(const QKeySequence &shortcut);

// The key of a shortcut code as the command files store it (virtual-key code plus 0x2000 Shift,
// 0x4000 Ctrl, 0x8000 Alt); an empty sequence for 0 or a key it cannot name. And back (0 for
// none).
QKeySequence ShortcutCodeToKey(int code);
int KeyToShortcutCode(const QKeySequence &shortcut);
