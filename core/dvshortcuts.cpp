/*
 * Holds the table of main-window commands with their option value names and built-in shortcut
 * texts, and converts shortcuts between three forms: Qt key sequences, the texts the options
 * store, and the integer codes of the command files. Texts go through QKeySequence's portable
 * format both ways, so a text written by ShortcutToText reads back through TextToShortcut. A code
 * keeps a virtual-key number in its low byte and Shift, Ctrl and Alt as flag bits above it.
 * ShortcutCodeToKey and KeyToShortcutCode decode and encode these through the same kVirtualKeys
 * table plus three ranges that are computed. Only single-key sequences pass any of the
 * conversions.
 */
#include "dvshortcuts.h"

// The count in the type must agree with the header's declaration, so adding a command means
// raising it in both places.
const std::array<TdvShortcutEntry, 67> ShortcutTable = {{
    {"DBCommit", "actDBCommit", ""},
    {"DBRollback", "actDBRollback", ""},
    {"DBLogon", "actDBLogon", ""},
    {"DBLogoff", "actDBLogoff", ""},
    {"FileExit", "actFileExit", ""},
    {"EditUndo", "actEditUndo", "Ctrl+Z"},
    {"EditRedo", "actEditRedo", "Ctrl+Y"},
    {"EditCut", "actEditCut", "Ctrl+X"},
    {"EditCopy", "actEditCopy", "Ctrl+C"},
    {"EditPaste", "actEditPaste", "Ctrl+V"},
    {"EditDelete", "actEditDelete", ""},
    {"EditSelectAll", "actEditSelectAll", "Ctrl+A"},
    {"EditSelectMode", "actEditSelectMode", ""},
    {"EditFind", "actEditFind", "Ctrl+F"},
    {"EditFindNext", "actEditFindNext", "F3"},
    {"EditFindPrev", "actEditFindPrev", "Shift+F3"},
    {"EditReplace", "actEditReplace", "Ctrl+R"},
    {"EditJump", "actEditJump", "Ctrl+G"},
    {"EditFormat", "actEditFormat", ""},
    {"EditUpperCase", "actEditUpperCase", ""},
    {"EditLowerCase", "actEditLowerCase", ""},
    {"EditIndentF", "actEditIndentF", ""},
    {"EditIndentR", "actEditIndentR", ""},
    {"EditMacroSave", "actEditMacroSave", ""},
    {"EditMacroExec", "actEditMacroExec", ""},
    {"EditOpen", "actEditOpen", ""},
    {"ObjectNew", "actNew", ""},
    {"ObjectOpen", "actOpen", ""},
    {"ObjectOpenDefine", "actOpenDefine", ""},
    {"ObjectOpenSource", "actOpenSource", ""},
    {"ObjectOpenData", "actOpenData", ""},
    {"ObjectOpenDataTop", "actOpenDataTop", ""},
    {"ObjectExec", "actExec", ""},
    {"ObjectCompile", "actCompile", ""},
    {"ObjectScript", "actScript", ""},
    {"ObjectPrint", "actPrint", ""},
    {"ObjectSynonym", "actSynonym", ""},
    {"ObjectCross", "actCross", ""},
    {"ObjectMatrix", "actMatrix", ""},
    {"ObjectGrant", "actGrant", ""},
    {"ObjectAnalyze", "actAnalyze", ""},
    {"ObjectDelete", "actDelete", "Del"},
    {"ObjectGrep", "actGrep", ""},
    {"ObjectExport", "actExport", ""},
    {"ObjectLoad", "actLoad", ""},
    {"ViewSQL", "actViewSQL", "Ctrl+S"},
    {"ViewScript", "actViewScript", ""},
    {"ViewTemplate", "actViewTemplate", "Ctrl+J"},
    {"ViewComp", "actViewComp", ""},
    {"AdminUser", "actAdminUser", ""},
    {"AdminStorage", "actAdminStorage", ""},
    {"AdminSession", "actAdminSession", ""},
    {"AdminLock", "actAdminLock", ""},
    {"AdminJob", "actAdminJob", ""},
    {"AdminDatabase", "actAdminDatabase", ""},
    {"AdminPerform", "actAdminPerform", ""},
    {"AdminExport", "actAdminExport", ""},
    {"AdminImport", "actAdminImport", ""},
    {"AdminLoad", "actAdminLoad", ""},
    {"ToolCommandSetup", "actToolCommandSetup", ""},
    {"ToolReportSetup", "actToolReportSetup", ""},
    {"ToolOption", "actToolOption", ""},
    {"ToolEditorOption", "actToolEditorOption", ""},
    {"ToolScriptOption", "actToolScriptOption", ""},
    // The options dialog offers these too; without a value their shortcuts would not last.
    {"AdminBackup", "actAdminBackup", ""},
    {"AdminRestore", "actAdminRestore", ""},
    {"AdminAttach", "actAdminAttach", ""},
}};

QMap<QString, QString> ShortcutOptions;

QKeySequence TextToShortcut(const QString &text)
{
    // Trimming lets a stored value with blanks around it still parse, and the portable format
    // keeps modifier names in English, so a text saved under one language reads back under
    // another.
    const QKeySequence seq = QKeySequence::fromString(text.trimmed(), QKeySequence::PortableText);
    // A two-chord text such as "Ctrl+K, Ctrl+C" counts 2 and is rejected, as is a single chord
    // naming no known key; an empty text counts 0 and so gives an empty sequence.
    if (seq.count() != 1 || seq[0].key() == Qt::Key_unknown)
        return QKeySequence();
    return seq;
}

QString ShortcutToText(const QKeySequence &shortcut)
{
    // An empty sequence gives an empty string, which is what the table uses for "no shortcut".
    return shortcut.toString(QKeySequence::PortableText);
}

namespace {

// Virtual-key codes of the keys a shortcut code may name, and their keys.
struct TVirtualKey
{
    int Code;
    Qt::Key Key;
    // Marks a numeric-keypad code, so that one Qt key (Plus, Minus, Period, Slash) can stand for
    // two codes, told apart by KeypadModifier.
    bool Keypad;
};

// Minus, Period and Slash each appear twice, once with Keypad set; the lookups match on that flag
// as well, so a search by key alone would pick the wrong row.
const TVirtualKey kVirtualKeys[] = {
    {0x08, Qt::Key_Backspace, false}, {0x09, Qt::Key_Tab, false},
    {0x0D, Qt::Key_Return, false},    {0x1B, Qt::Key_Escape, false},
    {0x20, Qt::Key_Space, false},     {0x21, Qt::Key_PageUp, false},
    {0x22, Qt::Key_PageDown, false},  {0x23, Qt::Key_End, false},
    {0x24, Qt::Key_Home, false},      {0x25, Qt::Key_Left, false},
    {0x26, Qt::Key_Up, false},        {0x27, Qt::Key_Right, false},
    {0x28, Qt::Key_Down, false},      {0x2D, Qt::Key_Insert, false},
    {0x2E, Qt::Key_Delete, false},    {0x6A, Qt::Key_Asterisk, true},
    {0x6B, Qt::Key_Plus, true},       {0x6D, Qt::Key_Minus, true},
    {0x6E, Qt::Key_Period, true},     {0x6F, Qt::Key_Slash, true},
    {0xBA, Qt::Key_Semicolon, false}, {0xBB, Qt::Key_Equal, false},
    {0xBC, Qt::Key_Comma, false},     {0xBD, Qt::Key_Minus, false},
    {0xBE, Qt::Key_Period, false},    {0xBF, Qt::Key_Slash, false},
    {0xC0, Qt::Key_QuoteLeft, false}, {0xDB, Qt::Key_BracketLeft, false},
    {0xDC, Qt::Key_Backslash, false}, {0xDD, Qt::Key_BracketRight, false},
    {0xDE, Qt::Key_Apostrophe, false},
};

// The flags sit above the key byte; for example Ctrl+Shift+F3 is 0x4000 | 0x2000 | 0x72 = 0x6072.
constexpr int kShiftCode = 0x2000;
constexpr int kCtrlCode = 0x4000;
constexpr int kAltCode = 0x8000;

} // namespace

QKeySequence ShortcutCodeToKey(int code)
{
    // Only the low byte names the key; bits 0x100 to 0x1FFF are ignored, and the modifier bits are
    // read separately below.
    const int vk = code & 0xFF;
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers;
    if ((vk >= 0x30 && vk <= 0x39) || (vk >= 0x41 && vk <= 0x5A)) {
        key = Qt::Key(vk); // digits and letters share their codes
    } else if (vk >= 0x60 && vk <= 0x69) {
        // Keypad digits: vk 0x63 gives Key_0 + 3, that is Key_3 with KeypadModifier.
        key = Qt::Key(Qt::Key_0 + vk - 0x60);
        modifiers |= Qt::KeypadModifier;
    } else if (vk >= 0x70 && vk <= 0x87) {
        // Function keys: 0x70 is F1, so 0x72 gives F3 and 0x87 gives F24.
        key = Qt::Key(Qt::Key_F1 + vk - 0x70);
    } else {
        // Any other byte must be in the table; an unmatched one, such as 0, leaves Key_unknown.
        for (const TVirtualKey &entry : kVirtualKeys)
            if (entry.Code == vk) {
                key = entry.Key;
                if (entry.Keypad)
                    modifiers |= Qt::KeypadModifier;
                break;
            }
    }
    // A code of 0, or one with only modifier bits, ends here.
    if (key == Qt::Key_unknown)
        return QKeySequence();
    if (code & kShiftCode)
        modifiers |= Qt::ShiftModifier;
    if (code & kCtrlCode)
        modifiers |= Qt::ControlModifier;
    if (code & kAltCode)
        modifiers |= Qt::AltModifier;
    // Example: 0x4053 has vk 0x53, a letter, so the key is Qt::Key_S with Ctrl, giving Ctrl+S.
    return QKeySequence(QKeyCombination(modifiers, key));
}

int KeyToShortcutCode(const QKeySequence &shortcut)
{
    // Empty and multi-chord sequences have no code.
    if (shortcut.count() != 1)
        return 0;
    const QKeyCombination combination = shortcut[0];
    const Qt::Key key = combination.key();
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    const bool keypad = modifiers & Qt::KeypadModifier;
    int vk = 0;
    // Keypad digits are tested before the plain digits, or they would take the main-row code;
    // keypad 5 gives 0x60 + 5 = 0x65.
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) && keypad)
        vk = 0x60 + (key - Qt::Key_0);
    else if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
        vk = int(key);
    else if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        vk = 0x70 + (key - Qt::Key_F1);
    else
        for (const TVirtualKey &entry : kVirtualKeys)
            if (entry.Key == key && entry.Keypad == keypad) {
                vk = entry.Code;
                break;
            }
    // Returning before the modifiers are added keeps "none" exactly 0.
    if (vk == 0)
        return 0;
    // Shift+F3 gives 0x72 | 0x2000 = 0x2072. KeypadModifier itself is not stored, because the vk
    // already tells it.
    if (modifiers & Qt::ShiftModifier)
        vk |= kShiftCode;
    if (modifiers & Qt::ControlModifier)
        vk |= kCtrlCode;
    if (modifiers & Qt::AltModifier)
        vk |= kAltCode;
    return vk;
}
