// Compares the purge of repeated "use" lines with a plain walk over every pair of lines.
#include "core/dvscripttext.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// A line counts as a "use" line only when its first four characters, in any letter case, are "USE
// ", so a bare "use" without the space does not count.
bool isUse(const QString &line)
{
    return line.left(4).toUpper() == QStringLiteral("USE ");
}

// The expected purge by brute force: each "use" line marks the later equal "use" lines up to the
// first different one, with the lines that follow them, and only the unmarked lines are kept.
QStringList reference(const QStringList &script)
{
    std::vector<bool> marked(size_t(script.size()), false);
    for (qsizetype j = 0; j < script.size(); ++j) {
        if (!isUse(script[j]))
            continue;
        for (qsizetype k = j + 1; k < script.size(); ++k) {
            if (!isUse(script[k]))
                continue;
            // Exact comparison, letter case included, so "USE a" after "use a" ends the run.
            if (script[k] != script[j])
                break;
            marked[size_t(k)] = true;
            if (k + 1 < script.size()) {
                const QString next = script[k + 1].toUpper();
                if (next == QStringLiteral("GO") || next.isEmpty())
                    marked[size_t(k + 1)] = true;
                if (next == QStringLiteral("GO") && k + 2 < script.size()
                    && script[k + 2].isEmpty())
                    marked[size_t(k + 2)] = true;
            }
        }
    }
    QStringList kept;
    for (qsizetype k = 0; k < script.size(); ++k) {
        if (!marked[size_t(k)])
            kept << script[k];
    }
    return kept;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList script = text.split(u'\n');
    QStringList purged = script;
    PurgeRepeatedUse(purged);
    // The quadratic reference runs only on scripts of at most 2000 lines.
    if (script.size() <= 2000 && purged != reference(script))
        abort();
    return 0;
}
