// Edits of formula texts (in A1 notation, as workbook files hold them) that follow changes of
// the sheet: relative references move with a copied cell, and sheet names in references
// follow a rename or a deletion. Texts in double quotes, external and structured references in
// brackets, function names and defined names are left as they stand.
#pragma once

#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

namespace excel {

struct FormulaEdit
{
    // Added to the row and the column of every relative reference; a reference moved out of
    // the sheet becomes "#REF!".
    int rows = 0;
    int columns = 0;
    // Called with the name of each sheet a reference names; a value replaces that reference's
    // sheet prefix (the name and its "!").
    std::function<std::optional<QString>(QStringView sheet)> sheet;
};

QString editFormula(QStringView formula, const FormulaEdit &edit);

// The prefix that names a sheet in a reference: "Sheet1!" or "'売上 一覧'!" (quoted unless the
// name is a plain ASCII word that cannot read as a cell reference).
QString sheetPrefix(QStringView name);

} // namespace excel
