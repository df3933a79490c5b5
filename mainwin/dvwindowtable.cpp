/*
 * Keeps two process-wide maps from type code to window opener and to script writer. The Register
 * calls fill them and the Find calls read them, and registering a code again replaces the earlier
 * entry.
 */
#include "dvwindowtable.h"

#include <map>

namespace {

// The function-local static is built on first use, so registering works whatever order static
// initialisation runs in.
std::map<uint8_t, TObjectWindowOpener> &openers()
{
    static std::map<uint8_t, TObjectWindowOpener> table;
    return table;
}

std::map<uint8_t, TObjectScriptWriter> &writers()
{
    static std::map<uint8_t, TObjectScriptWriter> table;
    return table;
}

} // namespace

void RegisterObjectWindow(std::initializer_list<uint8_t> codes, TObjectWindowOpener opener)
{
    // Each code gets its own copy of the same opener.
    for (uint8_t code : codes)
        openers()[code] = opener;
}

void RegisterObjectScript(std::initializer_list<uint8_t> codes, TObjectScriptWriter writer)
{
    for (uint8_t code : codes)
        writers()[code] = writer;
}

void ClearObjectWindowTable()
{
    openers().clear();
    writers().clear();
}

TObjectWindowOpener FindObjectWindowOpener(uint8_t code)
{
    auto it = openers().find(code);
    // An unknown code gives an empty function, which the caller must test before calling it.
    return it == openers().end() ? TObjectWindowOpener() : it->second;
}

TObjectScriptWriter FindObjectScriptWriter(uint8_t code)
{
    auto it = writers().find(code);
    return it == writers().end() ? TObjectScriptWriter() : it->second;
}
