// The stored place of a dialog window: "Left", "Top", "Width" and "Height" under a settings key.
#pragma once

#include <QString>

class QWidget;

// Restores the place stored under the key when the key exists; otherwise centres the window
// on the main window (its design size kept).
void LoadWindowPlace(QWidget *window, const QString &key);
// Writes the window's place under the key, creating it when missing.
void SaveWindowPlace(const QWidget *window, const QString &key);
