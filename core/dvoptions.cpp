// Loading and saving of every option record. The records are described once, as tables of
// (value name, field, default), which both directions walk in the same order.
#include "dvoptions.h"

#include "dvglobals.h"
#include "dvpassword.h"
#include "dvregistry.h"
#include "dvreserved.h"
#include "dvshortcuts.h"
#include "platform/exceptions.h"

#include <QVariant>

#include <variant>
#include <vector>

// The one definition of the editor record; LoadOptions fills it from the EDITOR key and
// SaveOptions writes it back.
TdvEditorOption EditorOption;

namespace {

// Root of every key this file opens; openKey appends subkey names after a backslash.
const QString ProductKey = QStringLiteral("\\Software\\Korvane\\DVSR");
// Written as the Version value; a stored value below it makes checkVersion reset the window
// layouts.
constexpr int CurrentVersion = 80004;

// Merges several lambdas into one visitor, so std::visit picks the one whose parameter matches the
// member pointer's type.
template<class... F>
struct Overloaded : F...
{
    using F::operator()...;
};
template<class... F>
Overloaded(F...) -> Overloaded<F...>;

// One option value: its registry value name, the member of record R it fills, and its default,
// which is converted to the member's type when used.
template<class R>
struct Field
{
    const char *name;
    // The alternative held decides which registry call is used in both directions; a member of any
    // other type does not compile.
    std::variant<bool R::*, int R::*, uint8_t R::*, QString R::*, QStringList R::*> member;
    // Ignored for string-list members, which always default to an empty list; an unset default
    // converts to false, 0 or empty text.
    QVariant def = {};
    bool stored = true; // false: read, never written back
};

// A string list is kept as one string, each line followed by CR LF.
QString linesToText(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines)
        text += line + "\r\n";
    return text;
}

// Inverse of linesToText, also taking a lone CR or LF as a break; CR LF is replaced first so it
// counts as one. One trailing break is dropped: "a\r\nb\r\n" gives {"a", "b"}, while "a\n\nb"
// keeps its empty middle line.
QStringList textToLines(const QString &text)
{
    if (text.isEmpty())
        return {};
    QString t = text;
    t.replace("\r\n", "\n").replace('\r', '\n');
    QStringList lines = t.split('\n');
    if (t.endsWith('\n'))
        lines.removeLast();
    return lines;
}

// Reads each field from the key AppRegistry has open, so the caller must open the record's key
// first and close it after.
template<class R>
void readFields(R &rec, const std::vector<Field<R>> &fields)
{
    TdvRegistry &reg = *AppRegistry;
    for (const Field<R> &f : fields) {
        const QString name = QString::fromLatin1(f.name);
        // An absent value takes the field's default; a uint8_t field keeps only the low byte, so a
        // stored 300 reads as 44.
        std::visit(
            Overloaded{
                [&](bool R::*m) { rec.*m = reg.ReadBoolDef(name, f.def.toBool()); },
                [&](int R::*m) { rec.*m = reg.ReadIntegerDef(name, f.def.toInt()); },
                [&](uint8_t R::*m) { rec.*m = uint8_t(reg.ReadIntegerDef(name, f.def.toInt())); },
                [&](QString R::*m) { rec.*m = reg.ReadStringDef(name, f.def.toString()); },
                [&](QStringList R::*m) {
                    // String-list fields always default to empty, whatever def holds.
                    rec.*m = textToLines(reg.ReadStringDef(name, QString()));
                },
            },
            f.member);
    }
}

// Writes the fields in table order to the open key, skipping those marked not stored; a value that
// was read with its default is now written even if it was never present.
template<class R>
void writeFields(const R &rec, const std::vector<Field<R>> &fields)
{
    TdvRegistry &reg = *AppRegistry;
    for (const Field<R> &f : fields) {
        if (!f.stored)
            continue;
        const QString name = QString::fromLatin1(f.name);
        std::visit(Overloaded{
                       [&](bool R::*m) { reg.WriteBool(name, rec.*m); },
                       [&](int R::*m) { reg.WriteInteger(name, rec.*m); },
                       [&](uint8_t R::*m) { reg.WriteInteger(name, rec.*m); },
                       [&](QString R::*m) { reg.WriteString(name, rec.*m); },
                       [&](QStringList R::*m) { reg.WriteString(name, linesToText(rec.*m)); },
                   },
                   f.member);
    }
}

using O = TdvOption;
// Built anew at each call, so path defaults follow DataDir and DocDir as they are at that moment.
// Each name is the registry value name, so renaming one makes stored settings fall back to the
// default.
std::vector<Field<O>> appFields()
{
    return {
        {"TreeSort", &O::TreeSort, 0},
        {"ShowLevel0", &O::ShowLevel0, true},
        {"ShowLevel1", &O::ShowLevel1, true},
        {"TypeTable", &O::TypeTable, true},
        {"TypeIndex", &O::TypeIndex, true},
        {"TypeView", &O::TypeView, true},
        {"TypeProc", &O::TypeProc, true},
        {"TypeFunc", &O::TypeFunc, true},
        {"TypeTrigger", &O::TypeTrigger, true},
        {"TypeSynonym", &O::TypeSynonym, true},
        {"TypeConst", &O::TypeConst, true},
        {"OpenMode", &O::OpenMode, 0},
        {"UserFirst", &O::UserFirst, false},
        {"TreeData", &O::TreeData, false},
        {"Progress", &O::Progress, true},
        {"RowSelect", &O::RowSelect, false},
        {"DelErr", &O::DelErr, false},
        {"Find", &O::Find, true},
        {"FindAuto", &O::FindAuto, true},
        {"DefaultAutoQuote", &O::DefaultAutoQuote, false},
        {"ShowSysObj", &O::ShowSysObj, false},
        {"ShowDDL", &O::ShowDDL, false},
        {"CloseDDL", &O::CloseDDL, true},
        {"BackupData", &O::BackupData, true},
        {"ShowStorageSource", &O::ShowStorageSource, true},
        {"ShowColumnSource", &O::ShowColumnSource, true},
        {"SaveBeforeSource", &O::SaveBeforeSource, false},
        {"SaveBeforeSrcDialog", &O::SaveBeforeSrcDialog, false},
        {"SaveBeforeSrcRenum", &O::SaveBeforeSrcRenum, false},
        {"SaveBeforeSrcHead", &O::SaveBeforeSrcHead, false},
        {"SaveBeforeSrcDir", &O::SaveBeforeSrcDir, DataDir},
        {"SaveAfterSource", &O::SaveAfterSource, false},
        {"SaveAfterSrcDialog", &O::SaveAfterSrcDialog, false},
        {"SaveAfterSrcRenum", &O::SaveAfterSrcRenum, false},
        {"SaveAfterSrcHead", &O::SaveAfterSrcHead, false},
        {"SaveAfterSrcDir", &O::SaveAfterSrcDir, DataDir},
        {"DataFontSize", &O::DataFontSize, 10},
        {"DataFontName", &O::DataFontName, QStringLiteral("ＭＳ ゴシック")},
        {"DataShowMode", &O::DataShowMode, 0},
        {"DataColWidthV", &O::DataColWidthV, 30},
        {"DataColWidthH", &O::DataColWidthH, 20},
        {"ShowWhereGrid", &O::ShowWhereGrid, true},
        {"WhereAutoQuote", &O::WhereAutoQuote, true},
        {"ShowNull", &O::ShowNull, true},
        {"DefTopRecord", &O::DefTopRecord, 1000},
        {"DateFormat", &O::DateFormat, QStringLiteral("yyyy/MM/dd")},
        {"TimeFormat", &O::TimeFormat, QStringLiteral("HH:mm:ss")},
        {"SQLBuf", &O::SQLBuf, 32},
        {"UsePartial", &O::UsePartial, true},
        {"DiagramFontSize", &O::DiagramFontSize, 9},
        {"DiagramFontName", &O::DiagramFontName, QStringLiteral("ＭＳ ゴシック")},
        {"GridFontSize", &O::GridFontSize, 9},
        {"GridFontName", &O::GridFontName, QStringLiteral("ＭＳ ゴシック")},
        {"PasteTitle", &O::PasteTitle, 0},
        {"PasteColumn", &O::PasteColumn, 0},
        {"PasteDialog", &O::PasteDialog, false},
        {"FileDir", &O::FileDir, DocDir},
        {"ExcelDir", &O::ExcelDir, DocDir},
        {"ScrExecDir", &O::ScrExecDir, QString()},
        {"ExcelSheet", &O::ExcelSheet, QString()},
        {"ExcelForm", &O::ExcelForm, QString()},
        {"ExcelTop", &O::ExcelTop, 0},
        {"ExcelLeft", &O::ExcelLeft, 0},
        {"ExcelFormMatrix", &O::ExcelFormMatrix, DataDir + "xlsdef/dvmatrix.xls"},
        {"ExcelMatrixRow", &O::ExcelMatrixRow, 60},
        {"ExcelMatrixCol", &O::ExcelMatrixCol, 30},
        {"ExcelTitle", &O::ExcelTitle, 0},
        {"ExcelMode", &O::ExcelMode, 0},
        {"ExcelRefresh", &O::ExcelRefresh, false},
        {"ExcelDialog", &O::ExcelDialog, false},
        {"CrossLevel", &O::CrossLevel, 3},
        {"DataGenCommit", &O::DataGenCommit, 50},
        {"UpdateMode", &O::UpdateMode, true},
        {"ScriptErrStop", &O::ScriptErrStop, false},
        {"ScriptCompDel", &O::ScriptCompDel, false},
        {"UserLowerName", &O::UserLowerName, true},
        {"AutoTran", &O::AutoTran, false},
        {"CodeAssist", &O::CodeAssist, true},
        {"TempDir", &O::TempDir, DataDir + "temp/"},
        {"ExcelExt", &O::ExcelExt, QString(), false},
    };
}

using P = TdvPrintOption;
std::vector<Field<P>> printFields()
{
    return {
        {"Orientation", &P::Orientation, 0},
        {"LeftMargin", &P::LeftMargin, 20},
        {"TopMargin", &P::TopMargin, 20},
        {"RightMargin", &P::RightMargin, 20},
        {"BottomMargin", &P::BottomMargin, 20},
        {"FontName", &P::FontName, QStringLiteral("ＭＳ ゴシック")},
        {"FontSize", &P::FontSize, 10},
    };
}

using S = TScriptOption;
// NameTable has no default, so it starts false, 0 or empty by its type.
std::vector<Field<S>> scriptFields()
{
    return {
        {"OneScript", &S::OneScript, false}, {"SubDir", &S::SubDir, false},
        {"Path", &S::Path, DocDir},          {"NameTable", &S::NameTable},
        {"Database", &S::Database, 3},       {"Schema", &S::Schema, 2},
        {"Index", &S::Index, false},         {"Insert", &S::Insert, false},
        {"InsertMode", &S::InsertMode, 0},   {"FileGroup", &S::FileGroup, true},
        {"ViewCol", &S::ViewCol, true},      {"Grant", &S::Grant, false},
        {"GrantMode", &S::GrantMode, 0},     {"NullLine", &S::NullLine, false},
        {"Drop", &S::Drop, false},
    };
}

// Pass is handled apart (protected); ControlFile and DataFile are never stored.
using L = TLoadOption;
// Value order in the LOADER key: these fields, then Pass, then loaderFieldsAfterPass; load and
// save both keep this split.
std::vector<Field<L>> loaderFieldsBeforePass()
{
    return {
        {"SaveDir", &L::SaveDir, DocDir},           {"WriteCtlFile", &L::WriteCtlFile, true},
        {"WriteDataFile", &L::WriteDataFile, true}, {"LogFile", &L::LogFile, QString()},
        {"BadFile", &L::BadFile, QString()},        {"Windows", &L::Windows, false},
        {"UserID", &L::UserID, QString()},
    };
}

std::vector<Field<L>> loaderFieldsAfterPass()
{
    return {
        {"FirstRow", &L::FirstRow, 0},
        {"LastRow", &L::LastRow, 0},
        {"Errors", &L::Errors, 50},
        {"Rows", &L::Rows, 0},
        {"BindSize", &L::BindSize, 4096},
        {"Quoted", &L::Quoted, false},
        {"Background", &L::Background, false},
        {"Loader", &L::Loader, QString()},
    };
}

using E = TdvEditorOption;
std::vector<Field<E>> editorFields()
{
    return {
        {"FontName", &E::FontName, QStringLiteral("FixedSys")},
        {"FontSize", &E::FontSize, 10},
        {"FontColor", &E::FontColor, clWindowText},
        {"Color", &E::Color, clWindow},
        {"AutoIndent", &E::AutoIndent, false},
        {"BackSpaceUnIndent", &E::BackSpaceUnIndent, false},
        {"FreeCaret", &E::FreeCaret, false},
        {"InTab", &E::InTab, false},
        {"NextLine", &E::NextLine, true},
        {"TabIndent", &E::TabIndent, false},
        {"SoftTab", &E::SoftTab, false},
        {"TabSize", &E::TabSize, 8},
        {"SelMove", &E::SelMove, true},
        {"ShowRecNo", &E::ShowRecNo, true},
        {"ShowRuler", &E::ShowRuler, true},
        {"RulerSize", &E::RulerSize, 10},
        {"EOFColor", &E::EOFColor, clNone},
        {"CRColor", &E::CRColor, 0x808000},
        {"ULColor", &E::ULColor, clNone},
        {"CommentColor", &E::CommentColor, 0x008000},
        {"CommentBkColor", &E::CommentBkColor, clNone},
        {"ConstColor", &E::ConstColor, 0x0000FF},
        {"ConstBkColor", &E::ConstBkColor, clNone},
        {"ReserveColor", &E::ReserveColor, 0xFF0000},
        {"ReserveBkColor", &E::ReserveBkColor, clNone},
        {"SearchColor", &E::SearchColor, clNone},
        {"SearchBkColor", &E::SearchBkColor, 0xC0C0C0},
    };
}

// The defaults of a record's fields, as a read from an empty key gives them.
template<class R>
void defaultFields(R &rec, const std::vector<Field<R>> &fields)
{
    // Uses the same tables as readFields, so a default record equals what reading an empty key
    // gives.
    for (const Field<R> &f : fields) {
        std::visit(Overloaded{
                       [&](bool R::*m) { rec.*m = f.def.toBool(); },
                       [&](int R::*m) { rec.*m = f.def.toInt(); },
                       [&](uint8_t R::*m) { rec.*m = uint8_t(f.def.toInt()); },
                       [&](QString R::*m) { rec.*m = f.def.toString(); },
                       [&](QStringList R::*m) { rec.*m = QStringList(); },
                   },
                   f.member);
    }
}

// A bool global of the COMP subkey; every such flag defaults to true.
struct Flag
{
    const char *name;
    bool *value;
};
// An int global of the FORMAT subkey with its own default.
struct Number
{
    const char *name;
    int *value;
    int def;
};

// Points at the globals themselves, so load and save read and write them in place.
const Flag CompFlags[]
    = {{"Equrl", &Equrl}, {"NotEqurl", &NotEqurl}, {"Only1", &Only1}, {"Only2", &Only2}};
const Number FormatNumbers[] = {
    {"Indent", &Indent, 4},         {"ItemReturn", &ItemReturn, 0},
    {"ReservePos", &ReservePos, 0}, {"CommaPos", &CommaPos, 0},
    {"AndPos", &AndPos, 0},         {"ReserveTrans", &ReserveTrans, 0},
    {"ItemTrans", &ItemTrans, 0},
};

void openKey(const QString &sub)
{
    // An empty name opens the root key itself and any other opens a subkey of it; every openKey
    // below is followed by CloseKey before the next one.
    AppRegistry->OpenKey(sub.isEmpty() ? ProductKey : ProductKey + '\\' + sub, true);
}

// A settings tree from before the current version loses its window layouts.
void checkVersion()
{
    // A missing Version reads as 0, so the first start also passes here and writes the current
    // version.
    if (AppRegistry->ReadIntegerDef("Version", 0) < CurrentVersion) {
        // Only the GUI subkey is removed; every other option keeps its stored value.
        AppRegistry->DeleteKey(ProductKey + "\\GUI");
        AppRegistry->WriteInteger("Version", CurrentVersion);
    }
}

void loadShortcuts()
{
    // Only a missing value gives the built-in shortcut: an empty one means none.
    ShortcutOptions.clear();
    for (const TdvShortcutEntry &e : ShortcutTable) {
        const QString name = QString::fromLatin1(e.ValueName);
        QString text = QString::fromLatin1(e.BuiltIn);
        if (AppRegistry->ValueExists(name)) {
            try {
                // Parsing and printing again gives a stored shortcut the same text form the
                // program itself produces.
                text = ShortcutToText(TextToShortcut(AppRegistry->ReadString(name)));
            } catch (const Exception &) {
                // a value of another type keeps the built-in shortcut
            }
        }
        // Every table entry gets a text, so after loading ShortcutOptions holds exactly the
        // table's names.
        ShortcutOptions.insert(name, text);
    }
}

void saveShortcuts()
{
    for (const TdvShortcutEntry &e : ShortcutTable) {
        const QString name = QString::fromLatin1(e.ValueName);
        // A name missing from ShortcutOptions is written with its built-in shortcut.
        AppRegistry->WriteString(name, ShortcutOptions.value(name, QString::fromLatin1(e.BuiltIn)));
    }
}

} // namespace

// Defaults only; the registry is not touched.
TdvOption DefaultAppOption()
{
    TdvOption option;
    defaultFields(option, appFields());
    return option;
}

TdvEditorOption DefaultEditorOption()
{
    TdvEditorOption option;
    defaultFields(option, editorFields());
    return option;
}

void LoadOptions()
{
    // What the first start creates and what the version rule changes stays in memory until
    // the next save, so that reading never depends on writing.
    registry::WriteHold hold;
    // The root key is read first, so checkVersion runs before any option is read.
    openKey(QString());
    checkVersion();
    readFields(AppOption, appFields());
    AppRegistry->CloseKey();

    openKey("PRINTOPTION");
    readFields(PrintOption, printFields());
    AppRegistry->CloseKey();

    openKey("SHORTCUT");
    loadShortcuts();
    AppRegistry->CloseKey();

    openKey("TEXTOUT");
    readFields(ScriptOption, scriptFields());
    AppRegistry->CloseKey();

    openKey("ATTACH");
    AttachOption.Path = AppRegistry->ReadStringDef("Path", QString());
    AppRegistry->CloseKey();

    openKey("LOADER");
    readFields(LoadOption, loaderFieldsBeforePass());
    // Stored scrambled and unscrambled here; SaveOptions scrambles it again.
    LoadOption.Pass = UnscramblePassword(AppRegistry->ReadStringDef("Pass", QString()));
    readFields(LoadOption, loaderFieldsAfterPass());
    AppRegistry->CloseKey();

    openKey("TRACE");
    // The trace path list is one string of CR-LF-ended lines.
    TrcOption.Path = textToLines(AppRegistry->ReadStringDef("Path", QString()));
    TrcOption.LocalPath = AppRegistry->ReadStringDef("LocalPath", QString());
    AppRegistry->CloseKey();

    openKey("COMP");
    for (const Flag &f : CompFlags)
        *f.value = AppRegistry->ReadBoolDef(f.name, true);
    AppRegistry->CloseKey();

    openKey("FORMAT");
    for (const Number &n : FormatNumbers)
        *n.value = AppRegistry->ReadIntegerDef(n.name, n.def);
    AppRegistry->CloseKey();

    openKey("RESERVE");
    // The reserved words are the value names of the RESERVE key; their values are not used.
    ReservedWords = AppRegistry->GetValueNames();
    AppRegistry->CloseKey();
    // An empty or missing key gives the built-in list instead.
    if (ReservedWords.isEmpty())
        FillReservedWords(ReservedWords);
    // Sorted without regard to case, whether the words came from the key or from the built-in
    // list.
    ReservedWords.sort(Qt::CaseInsensitive);

    openKey("EDITOR");
    readFields(EditorOption, editorFields());
    AppRegistry->CloseKey();
}

// Writes every record to the same keys LoadOptions reads, in the same order; unlike LoadOptions it
// takes no write hold.
void SaveOptions()
{
    openKey(QString());
    writeFields(AppOption, appFields());
    AppRegistry->CloseKey();

    openKey("PRINTOPTION");
    writeFields(PrintOption, printFields());
    AppRegistry->CloseKey();

    openKey("SHORTCUT");
    saveShortcuts();
    AppRegistry->CloseKey();

    openKey("TEXTOUT");
    writeFields(ScriptOption, scriptFields());
    AppRegistry->CloseKey();

    openKey("ATTACH");
    AppRegistry->WriteString("Path", AttachOption.Path);
    AppRegistry->CloseKey();

    openKey("LOADER");
    writeFields(LoadOption, loaderFieldsBeforePass());
    // Pass is scrambled before it is stored, between the two loader field groups.
    AppRegistry->WriteString("Pass", ScramblePassword(LoadOption.Pass));
    writeFields(LoadOption, loaderFieldsAfterPass());
    AppRegistry->CloseKey();

    openKey("TRACE");
    AppRegistry->WriteString("Path", linesToText(TrcOption.Path));
    AppRegistry->WriteString("LocalPath", TrcOption.LocalPath);
    AppRegistry->CloseKey();

    openKey("COMP");
    for (const Flag &f : CompFlags)
        AppRegistry->WriteBool(f.name, *f.value);
    AppRegistry->CloseKey();

    openKey("FORMAT");
    for (const Number &n : FormatNumbers)
        AppRegistry->WriteInteger(n.name, *n.value);
    AppRegistry->CloseKey();

    // The keyword list is rewritten whole.
    AppRegistry->DeleteKey(ProductKey + "\\RESERVE");
    // Each word becomes a value name with an empty value; a word removed from ReservedWords is
    // gone because the key was deleted above.
    openKey("RESERVE");
    for (const QString &word : ReservedWords)
        AppRegistry->WriteString(word, QString());
    AppRegistry->CloseKey();

    openKey("EDITOR");
    writeFields(EditorOption, editorFields());
    AppRegistry->CloseKey();
}
