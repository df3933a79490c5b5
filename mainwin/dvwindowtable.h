// The constructor table through which the object list window opens the windows and writes the
// scripts of object kinds whose windows live in later libraries (tables, programmables, admin).
// Those libraries register their constructors by type code at start; the object list window
// only looks them up, so no library links a later one.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <initializer_list>

class QIODevice;
class QWidget;
class TfrmObject;

// What a window opener receives. Each kind's opener takes the values its constructor needs:
// the database, schema (owner) and name of the object, the start page (0 definition, 1 source,
// 2 data, 3 dependencies, 4 privileges), the record count of the data page, and for an index
// the table named in the selected list row (empty when there is none); a new synonym's window
// may get the object it is to stand for (type name, name, owner and database).
struct TObjectWindowArgs
{
    uint8_t TypeCode = 0;
    QString Database;
    int RecordCount = 0;
    bool Flag = false;
    int Page = 0;
    QString Name;
    QString Owner;
    QString TableName;
    QString BaseType;
    QString BaseName;
    QString BaseOwner;
    QString BaseDatabase;
};

// What a script constructor receives: it writes the object's script (DROP or CREATE by the
// script option Drop) into Stream and ends its construction with a silent abort.
struct TObjectScriptArgs
{
    uint8_t TypeCode = 0;
    QString Database;
    QString NewName;
    QString NewOwner;
    QIODevice *Stream = nullptr;
    QString Name;
    QString Owner;
    bool WithIndex = false; // the script option Index, for tables
    QString TableName;      // the table of an index, when known
};

using TObjectWindowOpener = std::function<QWidget *(TfrmObject *owner, const TObjectWindowArgs &)>;
using TObjectScriptWriter = std::function<void(TfrmObject *owner, const TObjectScriptArgs &)>;

// Registers (or replaces) the opener of every code given.
void RegisterObjectWindow(std::initializer_list<uint8_t> codes, TObjectWindowOpener opener);
void RegisterObjectScript(std::initializer_list<uint8_t> codes, TObjectScriptWriter writer);
// Removes every registration (tests).
void ClearObjectWindowTable();

// The registered entries, or an empty function when the code has none.
TObjectWindowOpener FindObjectWindowOpener(uint8_t code);
TObjectScriptWriter FindObjectScriptWriter(uint8_t code);
