#include "dvshortcuts.h"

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
    const QKeySequence seq = QKeySequence::fromString(text.trimmed(), QKeySequence::PortableText);
    if (seq.count() != 1 || seq[0].key() == Qt::Key_unknown)
        return QKeySequence();
    return seq;
}

QString ShortcutToText(const QKeySequence &shortcut)
{
    return shortcut.toString(QKeySequence::PortableText);
}
