// The constructor table through which the object list window's report command has the table
// and view windows (later libraries) write the definition document of one object. Those
// windows register their two script-mode document constructors by type code at start (45 the
// table window, 47 the view window); the report command only looks them up.
//
// A constructor builds its window invisibly on the owner's connection, loads the object and
// writes the document; it never leaves a window behind. Its end by the silent abort (EAbort),
// or a normal return, means the document was written; any other exception is the failure of
// that object, which the report counts and names.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

class TfrmObject;
namespace excel {
class Worksheet;
}

// Which document of which object: the definition's name, the object's database, schema
// (owner) and name.
struct TDocumentArgs
{
    QString Definition;
    QString Database;
    QString Schema;
    QString Name;
};

// Writes one workbook for the object into the folder (ending with "/"): the file is the
// folder + the object's name + ".xlsx", made unique.
using TDocumentCreator
    = std::function<void(TfrmObject *owner, const TDocumentArgs &args, const QString &folder)>;
// Fills the sheet, which the caller has prepared in a workbook it keeps; opens, saves and
// closes nothing.
using TDocumentSheetCreator = std::function<void(TfrmObject *owner, const TDocumentArgs &args,
                                                 excel::Worksheet &sheet)>;

// Registers (or replaces) the two constructors of a type code.
void RegisterDocumentConstructors(uint8_t typeCode, TDocumentCreator document,
                                  TDocumentSheetCreator sheet);
// Removes every registration (tests).
void ClearDocumentConstructors();
// The registered constructors, or empty functions.
TDocumentCreator FindDocumentCreator(uint8_t typeCode);
TDocumentSheetCreator FindDocumentSheetCreator(uint8_t typeCode);
