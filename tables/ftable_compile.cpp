// The table window's compile: the input checks, the ALTER script or the rebuild with the rows
// kept in a backup table, the preview, the batch execution and what follows it. A rebuild
// writes the scripts of the indexes, triggers and privileges before anything runs; its DROP runs
// only once the backup holds the rows, its restore only into the empty new table, and the backup
// table is dropped only after a run in which no batch failed.
#include "ftable.h"

#include "rgrant.h"
#include "rstorage.h"

#include "mainwin/dvwindowtable.h"
#include "mainwin/fobject.h"

#include "core/dsqlserver.h"
#include "controls/dvcontrols.h"
#include "controls/dvgrid.h"
#include "controls/dvmemo.h"
#include "controls/dvtreeview.h"
#include "core/dvmsgbox.h"
#include "core/dvobjtype.h"
#include "core/dvoptions.h"
#include "core/dvscripttext.h"
#include "core/dvtext.h"
#include "platform/exceptions.h"

#include <QBuffer>
#include <QLocale>
#include <QScopeGuard>
#include <QTabWidget>

QString TfrmTable::BackupTableName(const QString &table, const QDateTime &time)
{
    return AnsiLeft(table, 19) + u'_' + time.toString(QStringLiteral("MMddHHmmss"));
}

QString TfrmTable::AutoQuotedDefault(const QString &value)
{
    const QString text = value.trimmed();
    const QString upper = text.toUpper();
    bool number = false;
    QLocale::c().toDouble(text, &number);
    // Texts, expressions in parentheses (as the catalog keeps every default), numbers,
    // GETDATE() and IDENTITY(...) stay as typed.
    if (text.isEmpty() || text.startsWith(u'\'') || upper.startsWith(QLatin1String("N'"))
        || text.startsWith(u'(') || number || upper == QLatin1String("GETDATE()")
        || upper.contains(QLatin1String("IDENTITY(")))
        return value;
    return QuoteLiteral(value);
}

// --- Checks --------------------------------------------------------------------------------------

void TfrmTable::CheckColumns()
{
    int named = 0;
    for (int row = 1; row <= grdColumn->RowCount() - 1; ++row) {
        if (Cell(ccName, row).trimmed().isEmpty()) {
            if (!Cell(ccType, row).isEmpty() || !Cell(ccLength, row).isEmpty()
                || grdColumn->GetChecked(ccRequired, row) || !Cell(ccDefault, row).isEmpty()) {
                grdColumn->FocusCell(ccName, row);
                Refuse(QStringLiteral("列の名前を指定して下さい。"), grdColumn);
            }
            continue;
        }
        if (Cell(ccType, row).trimmed().isEmpty()) {
            grdColumn->FocusCell(ccType, row);
            Refuse(QStringLiteral("列の型を指定して下さい。"), grdColumn);
        }
        ++named;
    }
    if (named == 0)
        Refuse(QStringLiteral("項目列を１つ以上指定して下さい。"), grdColumn);
}

void TfrmTable::ApplyDefaultAutoQuote()
{
    // Only what the user typed: a loaded default is an expression as the catalog keeps it.
    for (int row = 1; row <= grdColumn->RowCount() - 1; ++row) {
        const QString value = Cell(ccDefault, row);
        if (value.isEmpty() || !IsColumnCellChanged(ccDefault, row))
            continue;
        const QString quoted = AutoQuotedDefault(value);
        if (quoted != value)
            grdColumn->SetCells(ccDefault, row, quoted);
    }
}

// --- Rebuild -------------------------------------------------------------------------------------

QStringList TfrmTable::KeptScripts()
{
    TfrmObject *browser = Browser();
    QBuffer stream;
    stream.open(QIODevice::WriteOnly);
    // The kept scripts name every object with its database and schema and keep its storage,
    // whatever the script output options say: they run after the table was recreated, in this
    // script.
    const TScriptOption options = ScriptOption;
    const auto restore = qScopeGuard([options] { ScriptOption = options; });
    ScriptOption.Database = 0;
    ScriptOption.Schema = 0;
    ScriptOption.FileGroup = true;
    for (int root = 1; root <= 2 && root < lstConst->topLevelItemCount(); ++root) {
        TdvTreeNode *kind = lstConst->TopNode(root);
        const uint8_t code = root == 1 ? otIndex : otTrigger;
        for (int i = 0; i < kind->childCount(); ++i) {
            const TdvTreeNode *node = kind->ChildNode(i);
            const qint64 before = stream.size();
            QString failure;
            if (!FindObjectScriptWriter(code)) {
                failure = QStringLiteral("スクリプトを作成する機能がありません。");
            } else {
                try {
                    browser->WriteObjectScript(code, Database(), false, QString(), QString(),
                                               &stream, node->text(0), node->SubItem(3));
                } catch (const Exception &error) {
                    failure = error.message();
                }
                if (failure.isEmpty() && stream.size() == before)
                    failure = QStringLiteral("定義情報を読み込めませんでした。");
            }
            // An index or trigger whose script is missing would be lost with the old table.
            if (!failure.isEmpty())
                RefuseRebuild(node->text(0), failure);
        }
    }
    browser->WriteGrantScript(Database(), Schema(), false, &stream, TableName());
    return SplitScriptLines({QString::fromUtf8(stream.data())});
}

void TfrmTable::RefuseRebuild(const QString &object, const QString &reason) const
{
    ShowMessageBox(object
                       + QStringLiteral(" のスクリプトを作成できないため、テーブルを再作成できません。\n")
                       + reason,
                   MB_ICONERROR);
    throw EAbort();
}

void TfrmTable::AddBackupScript(QStringList &lines, const QString &backupName) const
{
    const QString schema = BracketName(Schema(), true) + u'.';
    lines << Browser()->UseDatabaseSQL(Database()).trimmed() << QStringLiteral("go")
          << QStringLiteral("SELECT * INTO ") + schema + BracketName(backupName, true)
          << QStringLiteral("  FROM ") + schema + BracketName(TableName(), true)
          << QStringLiteral("go");
}

void TfrmTable::AddRestoreScript(QStringList &lines, const QString &backupName)
{
    const QStringList old = ReadNames(qrySQL, Database(), TableColumnsSQL(),
                                      {{QStringLiteral("OWNER"), Schema()},
                                       {QStringLiteral("NAME"), TableName()}});
    // Each old column goes into the grid row it was loaded at, under the name that row has now
    // (a column renamed in the same rebuild keeps its rows); an old column whose row was
    // removed goes into a new row of the same name.
    const auto rowOf = [this](const QString &name, const QList<int> &taken) {
        for (int row = 1; row <= grdColumn->RowCount() - 1; ++row)
            if (LoadedRow(row) > 0 && !Cell(ccName, row).isEmpty() && !taken.contains(row)
                && OriginalCell(ccName, row).compare(name, Qt::CaseInsensitive) == 0)
                return row;
        for (int row = 1; row <= grdColumn->RowCount() - 1; ++row)
            if (LoadedRow(row) == 0 && !taken.contains(row)
                && Cell(ccName, row).compare(name, Qt::CaseInsensitive) == 0)
                return row;
        return 0;
    };
    QStringList targets, sources;
    QList<int> taken;
    bool identity = false;
    for (const QString &name : old) {
        const int row = rowOf(name, taken);
        if (row == 0)
            continue;
        taken << row;
        targets << BracketName(Cell(ccName, row), true);
        sources << BracketName(name, true);
        identity = identity || Cell(ccDefault, row).toUpper().contains(QLatin1String("IDENTITY("));
    }
    if (targets.isEmpty())
        return;
    const QString table = BracketName(Schema(), true) + u'.' + BracketName(TableName(), true);
    const QString list = targets.join(QStringLiteral(", "));
    const QString selected = sources.join(QStringLiteral(", "));
    lines << Browser()->UseDatabaseSQL(Database()).trimmed() << QStringLiteral("go");
    if (identity)
        lines << QStringLiteral("SET IDENTITY_INSERT ") + table + QStringLiteral(" ON")
              << QStringLiteral("go");
    // Only into the table just created: when its creation failed, the old table (still
    // there, with its rows) gets nothing appended.
    lines << QStringLiteral("IF NOT EXISTS (SELECT * FROM ") + table + u')'
          << QStringLiteral("INSERT INTO ") + table << QStringLiteral("  (") + list + u')'
          << QStringLiteral("  SELECT ") + selected + QStringLiteral(" FROM ")
                 + BracketName(Schema(), true) + u'.' + BracketName(backupName, true)
          << QStringLiteral("go");
    if (identity)
        lines << QStringLiteral("SET IDENTITY_INSERT ") + table + QStringLiteral(" OFF")
              << QStringLiteral("go");
}

void TfrmTable::TellBackupKept(const QString &backupName) const
{
    ShowMessageBox(QStringLiteral("スクリプトの実行中にエラーが発生したため、バックアップテーブル "
                                  "%1 を削除せずに残しました。\n再作成前のデータはこのテーブルに"
                                  "保存されています。")
                       .arg(BracketName(Schema(), true) + u'.' + BracketName(backupName, true)),
                   MB_ICONWARNING);
}

QString TfrmTable::CreatedName() const
{
    QString name = TableName();
    if (fraStorage->GetStorageKind() != 1)
        return name;
    if (fraStorage->rdoGlobal->isChecked())
        return name.startsWith(QLatin1String("##"))
                   ? name
                   : QStringLiteral("##") + name.mid(name.startsWith(u'#') ? 1 : 0);
    return name.startsWith(u'#') ? name : u'#' + name;
}

void TfrmTable::FinishTemporaryTable()
{
    if (fraStorage->GetStorageKind() != 1)
        return;
    const QString name = CreatedName();
    Quietly({cmbDatabase, txtName}, [&] {
        cmbDatabase->SetText(QStringLiteral("tempdb"));
        txtName->setText(name);
    });
}

// --- Compile -------------------------------------------------------------------------------------

void TfrmTable::Compile(QObject *sender)
{
    Q_UNUSED(sender);
    CheckNameAndSchema();
    QWidget *page = ActivePage();
    if (page == tabDefine)
        CheckColumns();
    if (page == tabStorage)
        fraStorage->Validate();
    if (AppOption.DefaultAutoQuote)
        ApplyDefaultAutoQuote();

    // The definition as the grid and the storage give it: the definition and storage pages.
    const bool definition = page == tabDefine || page == tabStorage;
    const bool temporary = fraStorage->cmbStorageType->Text() == QStringLiteral("一時表");
    const bool rebuild = !IsNew() && (definition || page == tabSource) && NeedsRebuild();
    const bool backup = AppOption.BackupData && rebuild && !temporary;

    QStringList lines;
    QStringList kept;
    QString backupName;
    if (rebuild) {
        LoadObjectTree();
        bool dependents = false;
        for (int root = 0; root < lstConst->topLevelItemCount(); ++root)
            dependents = dependents || lstConst->TopNode(root)->childCount() > 0;
        kept = KeptScripts();
        if (backup) {
            backupName = BackupTableName(TableName(), QDateTime::currentDateTime());
            AddBackupScript(lines, backupName);
        }
        MakeDropScript(lines, dependents, backupName);
    }
    if (definition) {
        if (NeedsRebuild()) {
            MakeCreateScript(lines);
            // A constraint missing from the script would be lost with the old table.
            if (rebuild && !m_unwrittenConstraints.isEmpty())
                RefuseRebuild(m_unwrittenConstraints.first(),
                              QStringLiteral("定義情報を読み込めませんでした。"));
        } else {
            MakeAlterScript(lines);
        }
    } else if (page == tabGrant) {
        fraGrant->MakeGrantScript(lines);
    } else if (page == tabSource) {
        lines << SplitScriptLines({txtSource->text()});
    }

    const auto reload = [this] {
        ShownColumns.clear();
        pagObjectChange();
    };
    if (TrimBlanks(lines.join(u'\n')).isEmpty()) {
        RunScript(lines, Database(), reload);
        return;
    }
    if (rebuild) {
        if (backup && definition)
            AddRestoreScript(lines, backupName);
        lines << kept;
    }
    if (rebuild && !backup && !temporary
        && ShowMessageBox(QStringLiteral("テーブルを再作成する為、既存のデータは全て失われます。\n"
                                         "また、テーブルの作成に失敗しても、テーブルは削除されます"
                                         "のでご注意ください。\n処理を続行しますか？"),
                          MB_ICONWARNING | MB_YESNO | MB_DEFBUTTON2)
               != IDYES)
        throw EAbort();

    const QString database = Database();
    int failed = -2;
    bool ran = false;
    try {
        ran = RunScript(lines, database, reload, false, nullptr, &failed);
    } catch (const EAbort &) {
        // A run stopped at an error: whatever ran, the rows stay in the backup table.
        if (backup && failed == -1)
            TellBackupKept(backupName);
        throw;
    }
    if (!ran)
        return;
    SaveSourceAfter(database, Schema(), TableName());
    if (backup && definition) {
        if (failed == 0)
            Browser()->ExecSQL(Browser()->UseDatabaseSQL(database) + QStringLiteral("DROP TABLE ")
                               + BracketName(Schema(), true) + u'.'
                               + BracketName(backupName, true));
        else
            TellBackupKept(backupName);
    } else if (backup) {
        ShowMessageBox(QStringLiteral("再作成前のデータはバックアップテーブル %1 に保存しました。\n"
                                      "ソースからのコンパイルではデータを復元しないため、必要に"
                                      "応じてこのテーブルから復元して下さい。")
                           .arg(BracketName(Schema(), true) + u'.' + BracketName(backupName, true)),
                       MB_ICONINFORMATION);
    }
    FinishTemporaryTable();
    SetIsNew(false);
    ShownColumns.clear();
    pagObjectChange();
}
