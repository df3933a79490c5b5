/*
 * Keeps the document constructors in one map from type code to a pair of constructors, made on the
 * first call of Table. Registering a code again replaces both of its constructors. Looking up a
 * code that was never registered returns an empty function, which callers can test before calling
 * it.
 */
#include "dvdocuments.h"

#include <map>

namespace {

struct TDocumentConstructors
{
    TDocumentCreator Document;
    TDocumentSheetCreator Sheet;
};

std::map<uint8_t, TDocumentConstructors> &Table()
{
    static std::map<uint8_t, TDocumentConstructors> table;
    return table;
}

} // namespace

void RegisterDocumentConstructors(uint8_t typeCode, TDocumentCreator document,
                                  TDocumentSheetCreator sheet)
{
    Table()[typeCode] = {std::move(document), std::move(sheet)};
}

void ClearDocumentConstructors()
{
    Table().clear();
}

TDocumentCreator FindDocumentCreator(uint8_t typeCode)
{
    const auto found = Table().find(typeCode);
    return found == Table().end() ? TDocumentCreator() : found->second.Document;
}

TDocumentSheetCreator FindDocumentSheetCreator(uint8_t typeCode)
{
    const auto found = Table().find(typeCode);
    return found == Table().end() ? TDocumentSheetCreator() : found->second.Sheet;
}
