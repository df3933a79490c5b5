// The option records of dvs. Every field name is its registry value name; the defaults are
// set by LoadOptions (a record holds zero values until then).
#pragma once

#include "dveditoroption.h"

#include <QString>
#include <QStringList>

#include <cstdint>

struct TdvOption
{
    int TreeSort = 0;
    bool ShowLevel0 = false;
    bool ShowLevel1 = false;
    bool TypeTable = false;
    bool TypeIndex = false;
    bool TypeView = false;
    bool TypeProc = false;
    bool TypeFunc = false;
    bool TypeTrigger = false;
    bool TypeSynonym = false;
    bool TypeConst = false;
    uint8_t OpenMode = 0;
    bool UserFirst = false;
    bool TreeData = false;
    bool Progress = false;
    bool RowSelect = false;
    bool DelErr = false;
    bool Find = false;
    bool FindAuto = false;
    bool DefaultAutoQuote = false;
    bool ShowSysObj = false;
    bool ShowDDL = false;
    bool CloseDDL = false;
    bool BackupData = false;
    bool ShowStorageSource = false;
    bool ShowColumnSource = false;
    bool SaveBeforeSource = false;
    bool SaveBeforeSrcDialog = false;
    bool SaveBeforeSrcRenum = false;
    bool SaveBeforeSrcHead = false;
    QString SaveBeforeSrcDir;
    bool SaveAfterSource = false;
    bool SaveAfterSrcDialog = false;
    bool SaveAfterSrcRenum = false;
    bool SaveAfterSrcHead = false;
    QString SaveAfterSrcDir;
    int DataFontSize = 0;
    QString DataFontName;
    int DataShowMode = 0;
    int DataColWidthV = 0;
    int DataColWidthH = 0;
    bool ShowWhereGrid = false;
    bool WhereAutoQuote = false;
    bool ShowNull = false;
    int DefTopRecord = 0;
    QString DateFormat;
    QString TimeFormat;
    int SQLBuf = 0;
    bool UsePartial = false;
    int DiagramFontSize = 0;
    QString DiagramFontName;
    int GridFontSize = 0;
    QString GridFontName;
    uint8_t PasteTitle = 0;
    int PasteColumn = 0;
    bool PasteDialog = false;
    QString FileDir;
    QString ExcelDir;
    QString ScrExecDir;
    QString ExcelSheet;
    QString ExcelForm;
    int ExcelTop = 0;
    int ExcelLeft = 0;
    QString ExcelFormMatrix;
    int ExcelMatrixRow = 0;
    int ExcelMatrixCol = 0;
    uint8_t ExcelTitle = 0;
    int ExcelMode = 0;
    bool ExcelRefresh = false;
    bool ExcelDialog = false;
    int CrossLevel = 0;
    int DataGenCommit = 0;
    bool UpdateMode = false;
    bool ScriptErrStop = false;
    bool ScriptCompDel = false;
    bool UserLowerName = false;
    bool AutoTran = false;
    bool CodeAssist = false;
    QString TempDir;
    QString ExcelExt; // read, never written back

    bool operator==(const TdvOption &) const = default;
};

struct TdvPrintOption
{
    uint8_t Orientation = 0; // 0 portrait
    int LeftMargin = 0;
    int TopMargin = 0;
    int RightMargin = 0;
    int BottomMargin = 0;
    QString FontName;
    int FontSize = 0;

    bool operator==(const TdvPrintOption &) const = default;
};

struct TScriptOption
{
    bool OneScript = false;
    bool SubDir = false;
    QString Path;
    QStringList NameTable; // "server=table" lines
    int Database = 0;
    int Schema = 0;
    bool Index = false;
    bool Insert = false;
    int InsertMode = 0;
    bool FileGroup = false;
    bool ViewCol = false;
    bool Grant = false;
    int GrantMode = 0;
    bool NullLine = false;
    bool Drop = false;

    bool operator==(const TScriptOption &) const = default;
};

struct TAttachOption
{
    QString Path;

    bool operator==(const TAttachOption &) const = default;
};

struct TLoadOption
{
    QString SaveDir;
    bool WriteCtlFile = false;
    bool WriteDataFile = false;
    QString ControlFile; // never stored: used only by the bulk copy window
    QString DataFile;    // never stored: used only by the bulk copy window
    QString LogFile;
    QString BadFile;
    bool Windows = false;
    QString UserID;
    QString Pass; // stored protected (ScramblePassword)
    int FirstRow = 0;
    int LastRow = 0;
    int Errors = 0;
    int Rows = 0;
    int BindSize = 0;
    bool Quoted = false;
    bool Background = false;
    QString Loader;

    bool operator==(const TLoadOption &) const = default;
};

struct TTrcOption
{
    QStringList Path;  // the trace folder as the server names it
    QString LocalPath; // where this program finds that folder; empty: the same path

    bool operator==(const TTrcOption &) const = default;
};

extern TdvOption AppOption;
extern TdvPrintOption PrintOption;
extern TScriptOption ScriptOption;
extern TAttachOption AttachOption;
extern TLoadOption LoadOption;
extern TTrcOption TrcOption;

// Comparison filters, key "COMP".
extern bool Equrl;
extern bool NotEqurl;
extern bool Only1;
extern bool Only2;

// SQL formatter options, key "FORMAT".
extern int Indent;
extern int ItemReturn;
extern int ReservePos;
extern int CommaPos;
extern int AndPos;
extern int ReserveTrans;
extern int ItemTrans;

// The root options of a clean settings tree (what LoadOptions gives when nothing is stored).
TdvOption DefaultAppOption();

// Reads every option from the settings store (after the version check).
void LoadOptions();
// Writes every option back (all but ExcelExt).
void SaveOptions();
