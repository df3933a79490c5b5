// The files of the test-data generator in the per-user data folder "DATAGEN/": the settings
// file of a table ("<table>.prm", a "DVDOC" document of version 2 with one "DATAGEN" element
// and one "COL<i>" element per column carrying 21 attributes) and the word files of the
// template rule ("<name>.txt", one word per line). Files not owned by the user are not read.
//
// API:
// - DataGenFolder(), DataGenSettingsPath(table), DataGenWordFiles(), ReadWordFile(name, words)
// - SaveDataGenSettings(path, settings, columns): writes the file (creating the folder);
//   false when it cannot be written (callers go on without a message).
// - LoadDataGenSettings(path, settings, columns): Loaded, or Missing / Refused / Unreadable,
//   after which the caller applies the default rules.
// - InstallDataGenWordFiles(): copies the shipped word files into a new "DATAGEN/" folder.
#pragma once

#include "datatools/dvcolparams.h"

#include <QString>
#include <QStringList>

// The mode, counts and parent table of a generator window.
struct TDataGenSettings
{
    int Mode = 0; // 0 normal, 1 parent-table mode
    int Count = 0;
    QString MasterOwner;
    QString MasterTable;
    int CountFrom = 0;
    int CountTo = 0;
};

// The data folder's "DATAGEN/" (an existing folder of that name in any letter case).
QString DataGenFolder();
// The settings file of a table name (no schema or database).
QString DataGenSettingsPath(const QString &table);
// The word-file names (no folder, no extension) of "DATAGEN/*.txt".
QStringList DataGenWordFiles();
// The words of "DATAGEN/<name>.txt", one per line, empty lines included; false when the file
// cannot be read or is not the user's own (words unchanged).
bool ReadWordFile(const QString &name, QStringList &words);

// True when the file belongs to the user running the program.
bool OwnedByUser(const QString &path);

bool SaveDataGenSettings(const QString &path, const TDataGenSettings &settings,
                         const TColParamsList &columns);

enum class TDataGenLoad { Loaded, Missing, Refused, Unreadable };
// Reads the file into `settings` (mode only when it reads 0 or 1) and the records named by
// its column elements (first record of that exact name); other records stay as they are.
TDataGenLoad LoadDataGenSettings(const QString &path, TDataGenSettings &settings,
                                 TColParamsList &columns);

// When "DATAGEN/" does not exist yet, creates it with the word files shipped beside the
// program (its "datagen" folder).
void InstallDataGenWordFiles();

// The date and time texts of the settings file ("DATEFROM", "DATETO"); an empty text is the
// date 0 (a null QDateTime).
QString SettingsDateText(const QDateTime &value);
QDateTime SettingsDate(const QString &text);
