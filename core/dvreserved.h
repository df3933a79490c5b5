// The built-in SQL keyword list.
#pragma once

#include <QStringList>

// Appends the built-in keywords (upper case, alphabetical) to list.
void FillReservedWords(QStringList &list);
