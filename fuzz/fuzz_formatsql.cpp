// Formats arbitrary text under option sets taken from the first byte, and checks that the
// result holds the same code tokens and comments as the input and stays linear in size.
#include "core/dvformat.h"
#include "core/dvoptions.h"
#include "tests/support/sqltokens.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t o = data[0];
    Indent = (o & 3) * 2;
    ItemReturn = (o >> 2) & 1;
    ReservePos = (o >> 3) & 1;
    CommaPos = (o >> 4) & 1;
    AndPos = (o >> 5) & 1;
    ReserveTrans = (o >> 6) % 3;
    ItemTrans = ((o >> 6) + 1) % 3;
    const QString text
        = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const QString result = FormatSQL(text);
    if (SqlCodeTokens(result) != SqlCodeTokens(text))
        abort();
    if (SqlCodeTokens(result, true) != SqlCodeTokens(text, true))
        abort();
    if (result.size() > 100 * text.size() + 100)
        abort();
    return 0;
}
