/*
 * Builds the program's icons, addressed by index, from SVG files in an icon folder. A fixed table
 * ties each index to a file name, an optional colour and a description. BuildIcon reads the 16-
 * and 22-pixel versions of that file and recolours them by replacing the theme's text colour. It
 * then renders pixmaps at several sizes into one icon. TdvImageList caches the result per index,
 * including null icons for unknown indexes or missing files, and imgMain gives one shared list.
 */
#include "dvimages.h"

#include "core/dvglobals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace {

// Foreground colours; the object kinds differ in shape and in colour.
constexpr const char *kBlue = "#1d99f3";
constexpr const char *kDarkBlue = "#2980b9";
constexpr const char *kTeal = "#16a085";
constexpr const char *kGreen = "#27ae60";
constexpr const char *kDarkGreen = "#1e8449";
constexpr const char *kOrange = "#f67400";
constexpr const char *kRed = "#da4453";
constexpr const char *kPurple = "#8e44ad";
constexpr const char *kViolet = "#9b59b6";
constexpr const char *kMustard = "#b7950b";
constexpr const char *kBrown = "#a0522d";
constexpr const char *kSlate = "#5d6d7e";
constexpr const char *kGrey = "#95a5a6";
constexpr const char *kJob = "#c0392b";

// The one table of the image list: every index the windows use.
const QList<TdvImageEntry> kImages = {
    {0, "network-server-database", kBlue, "program"},
    {1, "server-database", kDarkBlue, "database"},
    {2, "user", kDarkGreen, "database user"},
    {3, "user-identity", kGreen, "database user (the connection's own)"},
    {4, "folder-database", kMustard, "schema"},
    {5, "network-server", nullptr, "server"},
    {6, "lock", kRed, "locks"},
    {7, "backup", nullptr, "backup, export"},
    {8, "document-import", nullptr, "restore"},
    {9, "document-export-table", nullptr, "bulk copy"},
    {10, "text-x-sql", nullptr, "SQL window, keyword"},
    {11, "run-build-file", nullptr, "script runner"},
    {12, "show_table_column", nullptr, "tables and columns"},
    {13, "network-connect", kGreen, "log on"},
    {14, "network-disconnect", kRed, "log off"},
    {15, "dialog-ok-apply", kGreen, "commit, create, register"},
    {16, "view-refresh", kBlue, "rollback, revert, refresh"},
    {17, "document-open", nullptr, "open"},
    {18, "document-save", nullptr, "script output, save"},
    {19, "edit-undo", nullptr, "undo"},
    {20, "edit-cut", nullptr, "cut"},
    {21, "edit-copy", nullptr, "copy"},
    {22, "edit-paste", nullptr, "paste"},
    {23, "edit-find", nullptr, "find, conditions"},
    {24, "filegrep", nullptr, "full-text search"},
    {25, "window-duplicate", nullptr, "cascade windows"},
    {26, "view-split-top-bottom", nullptr, "tile one above the other"},
    {27, "view-split-left-right", nullptr, "tile side by side"},
    {28, "media-playback-start", kGreen, "execute"},
    {29, "go-previous", nullptr, "previous history entry"},
    {30, "go-next", nullptr, "next history entry"},
    {31, "arrow-right-double", nullptr, "add all"},
    {32, "arrow-right", nullptr, "add, previous page"},
    {33, "arrow-left", nullptr, "remove, next page"},
    {34, "arrow-left-double", nullptr, "remove all"},
    {35, "go-up", nullptr, "move up, previous record"},
    {36, "go-down", nullptr, "move down, output, next record"},
    {37, "go-top", nullptr, "first record"},
    {38, "go-bottom", nullptr, "last record"},
    {39, "list-add", kGreen, "insert a row"},
    {40, "list-remove", kRed, "delete a row"},
    {41, "edit-delete", kRed, "delete"},
    {42, "application-exit", nullptr, "close"},
    {43, "kt-check-data", nullptr, "test"},
    {44, "x-office-spreadsheet", nullptr, "Excel, report"},
    {45, "table", kDarkBlue, "table"},
    {46, "database-index", kOrange, "index"},
    {47, "view-visible", kTeal, "view"},
    {51, "code-block", kPurple, "procedure"},
    {52, "code-function", kGreen, "function"},
    {57, "flash", kRed, "trigger"},
    {60, "insert-link", kSlate, "synonym"},
    {66, "primarykey_constraint", kMustard, "constraint"},
    {68, "group", kViolet, "role"},
    {69, "drive-multidisk", kBrown, "filegroup"},
    {71, "drive-harddisk", kSlate, "database file"},
    {72, "folder", nullptr, "template category"},
    {73, "drive-partition", kDarkBlue, "table partition"},
    {74, "drive-multipartition", kOrange, "index partition"},
    {79, "key-enter", kPurple, "return value"},
    {80, "arrow-right", kBlue, "input parameter"},
    {81, "arrow-left", kGreen, "output parameter"},
    {86, "view-history", nullptr, "history, show trace"},
    {87, "object-rotate-right", nullptr, "change the grid direction"},
    {88, "document-edit", nullptr, "edit mode, comment check"},
    {89, "view-statistics", nullptr, "execution plan"},
    {91, "object-unlocked", kMustard, "privileges"},
    {92, "view-process-all-tree", nullptr, "dependencies"},
    {93, "view-list-text", nullptr, "text, template entry"},
    {94, "view-list-details", kDarkBlue, "object list window"},
    {96, "view-filter", nullptr, "conditions"},
    {97, "system-run", kJob, "Agent job"},
    {98, "document-print", nullptr, "print"},
    {99, "document-preview", nullptr, "preview, sample"},
    {100, "zoom-in", nullptr, "zoom in"},
    {101, "zoom-out", nullptr, "zoom out"},
    {103, "insert-table", kGreen, "test data"},
    {105, "media-record", kRed, "statement capture"},
    {106, "gnumeric-pivottable", nullptr, "table access matrix"},
    {108, "chronometer-start", kGreen, "start the trace"},
    {109, "media-playback-stop", kRed, "stop the trace"},
    {116, "server-database", kGreen, "the connection's own database"},
    {117, "view-calendar", kDarkBlue, "Agent schedule"},
    {118, "server-database", kGrey, "offline database"},
    {119, "im-user-online", kSlate, "login (the connection's own)"},
    {120, "im-user", kSlate, "login"},
    {121, "view-list-tree", nullptr, "databases, then objects"},
    {122, "view-sidetree", nullptr, "objects, then databases"},
    {123, "view-group", nullptr, "list objects on the server node"},
    {124, "view-process-users", nullptr, "sessions"},
    {125, "folder-database", kGreen, "schema (the default one)"},
    {126, "folder-database", kGrey, "schema (another one)"},
    {127, "chronometer", kBlue, "job running or retried"},
    {128, "dialog-ok", kGreen, "job succeeded"},
    {129, "dialog-cancel", kOrange, "job cancelled"},
    {130, "dialog-close", kRed, "job failed"},
};

// The foreground colour the theme's monochrome icons are drawn in.
constexpr const char *kThemeText = "#232629";

// An empty string means there is no override; SetIconDir stores a non-empty value with a trailing
// slash.
QString &IconDirOverride()
{
    static QString dir;
    return dir;
}

// An unreadable file gives an empty array, which BuildIcon treats as a missing size. A null colour
// keeps the file's own colours. The replacement is textual and case-sensitive: every occurrence of
// the exact string is replaced, and other spellings of the colour stay as they are.
QByteArray ReadSvg(const QString &path, const char *colour)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray svg = file.readAll();
    if (colour)
        svg.replace(kThemeText, colour);
    return svg;
}

QIcon BuildIcon(const TdvImageEntry &entry)
{
    const QString dir = TdvImageList::IconDir();
    // Both sizes use the same file name, in the subfolders "16/" and "22/" of the icon folder.
    const QString name = QString::fromLatin1(entry.File) + QStringLiteral(".svg");
    const QByteArray small = ReadSvg(dir + QStringLiteral("16/") + name, entry.Colour);
    const QByteArray large = ReadSvg(dir + QStringLiteral("22/") + name, entry.Colour);
    if (small.isEmpty() && large.isEmpty())
        return {};
    QIcon icon;
    for (int size : {16, 20, 22, 24, 32, 48}) {
        // Sizes below 22 use the small file when it exists; the other sizes use the large one
        // unless it is empty. With both files present, 16 and 20 come from the small file and 22,
        // 24, 32 and 48 from the large one. With only one file present, all six sizes come from
        // it.
        const QByteArray &source
            = (size < 22 && !small.isEmpty()) || large.isEmpty() ? small : large;
        QSvgRenderer renderer(source);
        // An invalid SVG skips that size; if every size fails, the icon has no pixmaps and is
        // null.
        if (!renderer.isValid())
            continue;
        // The renderer scales the picture to the whole pixmap; the transparent fill keeps any area
        // it leaves uncovered clear.
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

const TdvImageEntry *FindEntry(int index)
{
    // A linear search over the table. Indexes in the gaps, such as 48 to 50, give nullptr.
    for (const TdvImageEntry &entry : kImages)
        if (entry.Index == index)
            return &entry;
    return nullptr;
}

} // namespace

const QList<TdvImageEntry> &ImageTable()
{
    return kImages;
}

QString TdvImageList::IconDir()
{
    // The override comes first; otherwise AppDir, or the executable's folder when AppDir is empty,
    // is joined with "icons/".
    if (!IconDirOverride().isEmpty())
        return IconDirOverride();
    const QString base = AppDir.isEmpty() ? QCoreApplication::applicationDirPath() + u'/' : AppDir;
    return base + QStringLiteral("icons/");
}

void TdvImageList::SetIconDir(const QString &dir)
{
    // An empty string clears the override; any other value gets a trailing slash if it lacks one.
    IconDirOverride() = dir.isEmpty() || dir.endsWith(u'/') ? dir : dir + u'/';
}

QIcon TdvImageList::icon(int index) const
{
    // Results are kept per index, null ones included, so the files are read at most once per index
    // per list. A later SetIconDir does not change icons that are already built.
    const auto cached = m_cache.constFind(index);
    if (cached != m_cache.constEnd())
        return *cached;
    const TdvImageEntry *entry = FindEntry(index);
    QIcon result = entry ? BuildIcon(*entry) : QIcon();
    m_cache.insert(index, result);
    return result;
}

bool TdvImageList::hasImage(int index) const
{
    // Only the table decides this; whether the icon files exist is not checked.
    return FindEntry(index) != nullptr;
}

int TdvImageList::count() const
{
    // The last entry's index plus one, which holds while the table ends with its highest index.
    // With 130 last, this gives 131, gaps included; hasImage tells the real slots from the gaps.
    return kImages.isEmpty() ? 0 : kImages.last().Index + 1;
}

const TdvImageList &imgMain()
{
    // Built on the first call and shared by every caller afterwards.
    static TdvImageList list;
    return list;
}
