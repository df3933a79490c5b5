// Strips comments from arbitrary lines, with and without the cut at a semicolon.
#include "core/dvparse.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList lines = text.split(u'\n');
    // Each cut mode strips its own copy of the input, so the second pass starts from the unchanged
    // lines.
    for (bool cut : {false, true}) {
        QStringList stripped = lines;
        StripScriptComments(stripped, cut);
        // Stripping may drop lines or characters but never add any: neither the line count nor the
        // total length may grow.
        if (stripped.size() > lines.size())
            abort();
        qsizetype before = 0, after = 0;
        for (const QString &line : lines)
            before += line.size();
        for (const QString &line : stripped)
            after += line.size();
        if (after > before)
            abort();
    }
    return 0;
}
