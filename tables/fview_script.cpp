// The view window's scripts: the CREATE script from the catalog text with its head rewritten,
// the comment statements, the DROP script, and the compile of each page.
#include "fview.h"

#include "rgrant.h"

#include "mainwin/dvwaitcursor.h"
#include "mainwin/dvwindowtable.h"
#include "mainwin/fobject.h"

#include "controls/dvcontrols.h"
#include "controls/dvgrid.h"
#include "controls/dvmemo.h"
#include "core/dsqlserver.h"
#include "core/dvmsgbox.h"
#include "core/dvobjtype.h"
#include "core/dvoptions.h"
#include "core/dvscripttext.h"
#include "core/dvtext.h"
#include "platform/exceptions.h"

#include <QBuffer>
#include <QScopeGuard>

namespace {

const QString CRLF = QStringLiteral("\r\n");

// Counts as part of an identifier: letters, digits and the characters _ @ # $. IsWholeWord uses it
// so that "AS" inside a name such as "ALIAS" or "@AS" is not taken as the keyword.
bool IsNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'@' || c == u'#' || c == u'$';
}

// The keyword at the 1-based position stands as a word of its own.
bool IsWholeWord(const QString &text, int position, int length)
{
    // Converts the 1-based position to a 0-based index. For "BASE" at position 2, index 0 holds
    // 'B', a name character, so the word is rejected. For "X AS Y" at position 3, the neighbours
    // are both blanks, so the word is accepted.
    const int at = position - 1;
    if (at > 0 && IsNameChar(text.at(at - 1)))
        return false;
    const int end = at + length;
    // The end of the text also counts as a word boundary.
    return end >= text.size() || !IsNameChar(text.at(end));
}

} // namespace

// --- The view's text -----------------------------------------------------------------------------

QString TfrmView::ReadViewText()
{
    TfrmObject *browser = Browser();
    // Without a browser there is no connection to query, so the read stops with an exception.
    if (!browser)
        throw Exception(QStringLiteral("データベースに接続されていません。"));
    QString catalog = Database();
    // From server version 9 on, a view marked IsMSShipped has its text read from the master
    // catalog, not from the view's own database.
    if (ServerVersion() >= 9) {
        TdvSQLQuery *shipped = browser->OpenQuery(
            QStringLiteral("select objectproperty(object_id(")
            + QuoteLiteral(Database() + u'.' + Schema() + u'.' + ViewName())
            + QStringLiteral("), N'IsMSShipped')"));
        // The property comes back as text, so only "1" marks the view as shipped. No row means the
        // view is not shipped.
        const bool system = !shipped->eof() && shipped->field(0).asString().trimmed() == u'1';
        shipped->close();
        if (system)
            catalog = QStringLiteral("master");
    }

    // Closes qryView on every way out, including the EAbort and Exception throws below.
    const auto closer = qScopeGuard([this] { qryView->close(); });
    // Every catalog query below shares this filter, with the schema and name bound as parameters.
    const QString object = QStringLiteral("id = object_id(:OWNER + '.' + :NAME)");
    const TCatalogParams names{{QStringLiteral("OWNER"), Schema()},
                               {QStringLiteral("NAME"), ViewName()}};
    OpenCatalog(qryView, catalog,
                QStringLiteral("select max(colid) from syscomments where ") + object, names);
    // max(colid) is the number of syscomments rows the text is split over. With no row, count is
    // 0, and that is treated as an unreadable definition.
    const int count = qryView->eof() ? 0 : qryView->field(0).asString().trimmed().toInt();
    qryView->close();
    // Unlike the chunk failure further down, this message is shown even in ScriptMode.
    if (count <= 0) {
        ShowMessageBox(QStringLiteral("定義情報を読み込めませんでした。"), MB_ICONERROR);
        throw EAbort();
    }

    QString text;
    // Rows are read in colid order from 1 to count and joined with nothing between them.
    for (int row = 1; row <= count; ++row) {
        TCatalogParams params = names;
        params << qMakePair(QStringLiteral("ROW"), QString::number(row));
        // datalength counts the blanks at the end of the row, which len() leaves out.
        OpenCatalog(qryView, catalog,
                    QStringLiteral("select datalength(text) / 2 from syscomments where ") + object
                        + QStringLiteral(" and colid = :ROW"),
                    params);
        // The byte count is halved to get characters, since syscomments text is two bytes per
        // character.
        const int length = qryView->eof() ? 0 : qryView->field(0).asString().trimmed().toInt();
        qryView->close();
        // Reads 100 characters at a time. For a length of 250, substring starts at 1, 101 and 201,
        // and the last piece has 50 characters.
        for (int start = 1; start <= length; start += 100) {
            OpenCatalog(qryView, catalog,
                        QStringLiteral("select substring(text, ") + QString::number(start)
                            + QStringLiteral(", 100) from syscomments where ") + object
                            + QStringLiteral(" and colid = :ROW"),
                        params);
            // A missing piece aborts the whole read. The message is shown only outside ScriptMode.
            if (qryView->eof()) {
                if (!ScriptMode)
                    ShowMessageBox(QStringLiteral("定義情報を読み込めませんでした。"),
                                   MB_ICONERROR);
                throw EAbort();
            }
            // Appended untrimmed, so blanks at the edge of each piece survive.
            text += qryView->field(0).asString();
            qryView->close();
        }
    }
    return text;
}

// Finds whichever of AS and WITH comes first at or after from, with from raised to at least 1. It
// returns its 1-based position, or 0, and sets keyword to match. For "WITH SCHEMABINDING AS", WITH
// wins. When neither is found, keyword is AS and the result is 0.
int TfrmView::FindHeadKeyword(const QString &upper, int from, QString &keyword)
{
    const int as = PosFrom(QStringLiteral("AS"), upper, qMax(1, from));
    const int with = PosFrom(QStringLiteral("WITH"), upper, qMax(1, from));
    if (with > 0 && (as == 0 || with < as)) {
        keyword = QStringLiteral("WITH");
        return with;
    }
    keyword = QStringLiteral("AS");
    return as;
}

// Builds the bracketed column list that goes between the view name and its body, indented four
// blanks and wrapped once a line passes 70 characters.
QString TfrmView::ColumnListText(const QStringList &columns)
{
    // No columns gives an empty string, so the head carries no list.
    if (columns.isEmpty())
        return QString();
    QString head;
    QString line = QStringLiteral("    (");
    for (int i = 0; i < columns.size(); ++i) {
        line += BracketName(columns.at(i)) + QStringLiteral(", ");
        // A line is wrapped only when more columns follow. chop(1) drops the trailing blank and
        // keeps the comma at the line's end.
        if (line.size() > 70 && i < columns.size() - 1) {
            line.chop(1);
            head += line + CRLF;
            line = QStringLiteral("    ");
        }
    }
    // Removes the final ", " before the closing parenthesis. For a single column the result is "
    // (" + name + ")" + CRLF.
    line.chop(2);
    return head + line + u')' + CRLF;
}

QString TfrmView::RewriteHead(const QString &text, const QString &schema, const QString &name) const
{
    const QString upper = text.toUpper();
    // Skips any CREATE that IsBodyKeywordAt rejects. The next search starts 6 characters on, just
    // past the word.
    int create = PosFrom(QStringLiteral("CREATE"), upper, 1);
    while (create > 0 && !IsBodyKeywordAt(text, QStringLiteral("CREATE"), create))
        create = PosFrom(QStringLiteral("CREATE"), upper, create + 6);

    QString keyword;
    // Searches for the head keyword only from the accepted CREATE on. When no CREATE was found,
    // the search starts at 1.
    int head = FindHeadKeyword(upper, create, keyword);
    // Skips matches that sit inside a longer name or that IsBodyKeywordAt rejects, and searches
    // again past each one.
    while (head >= 1
           && !(IsWholeWord(upper, head, int(keyword.size()))
                && IsBodyKeywordAt(text, keyword, head)))
        head = FindHeadKeyword(upper, head + int(keyword.size()), keyword);
    // With no keyword, or none after CREATE, the catalog text is returned as it stands.
    if (head < 1 || create >= head)
        return text;

    // Whether the column list is written depends on ScriptOption.ViewCol in script mode and on
    // AppOption.ShowColumnSource otherwise.
    const bool columns = ScriptMode ? ScriptOption.ViewCol : AppOption.ShowColumnSource;
    const QString newHead = QStringLiteral("CREATE VIEW ") + QualifySchema(schema)
                            + BracketName(name) + CRLF
                            + (columns ? ColumnListText(ColumnNames()) : QString());
    // Everything from CREATE up to the keyword is replaced. For "CREATE VIEW v AS ...", create is
    // 1 and AS is at 15, so start is 0 and 14 characters go. The new head ends in CRLF, so AS
    // begins the next line. When no CREATE was found, the cut starts at the text's beginning.
    const int start = qMax(1, create) - 1;
    QString result = text;
    result.remove(start, head - 1 - start);
    result.insert(start, newHead);
    return result;
}

// --- Scripts -------------------------------------------------------------------------------------

void TfrmView::MakeCreateScript(QStringList &lines)
{
    TWaitCursor wait;
    // Target names are used only when both are set; otherwise the view keeps its own schema and
    // name.
    const bool targets = !TargetSchema.isEmpty() && !TargetName.isEmpty();
    const QString schema = targets ? TargetSchema : Schema();
    const QString name = targets ? TargetName : ViewName();

    // In the window with the source page hidden, no CREATE is written: only the changed comments,
    // through add, update or drop statements.
    if (!ScriptMode && !SourcePageShown()) {
        QStringList statements;
        AddPendingComments(statements, schema, name);
        // The statements run in the view's database, also without the preview's "use" line.
        if (!statements.isEmpty())
            AddUseLines(lines, Database());
        lines << statements;
        return;
    }

    // The full script is the use lines, the catalog text under the new head, then every non-blank
    // comment added afresh.
    AddUseLines(lines, Database());
    const QString text = RewriteHead(ReadViewText(), schema, name);
    // The "go" ends the CREATE VIEW batch before the comment EXECs.
    lines << SplitScriptLines({text}) << QStringLiteral("go");
    AddCommentStatements(lines, schema, name);
}

void TfrmView::AddCommentStatements(QStringList &lines, const QString &schema, const QString &name)
{
    // Servers from version 9 on address the view under its schema; older ones address it under its
    // user.
    const QString level0 = ServerVersion() >= 9 ? QStringLiteral("schema") : QStringLiteral("user");
    const QString object = QStringLiteral(" , N") + QuoteLiteral(level0) + QStringLiteral(", ")
                           + QuoteLiteral(schema) + QStringLiteral(", 'view', ")
                           + QuoteLiteral(name);
    const QString comment = txtComment->text();
    // The view comment is written only when it is not blank.
    if (!comment.trimmed().isEmpty())
        lines << QStringLiteral("EXEC sp_addextendedproperty 'MS_Description', N")
                     + QuoteLiteral(comment) + object
              << QStringLiteral("go");
    // Grid rows are read from 1 on. A row is skipped when its name or comment is blank.
    for (int row = 1; row < grdColumn->RowCount(); ++row) {
        const QString column = grdColumn->Cells(vcName, row);
        const QString text = grdColumn->Cells(vcComment, row);
        if (column.trimmed().isEmpty() || text.trimmed().isEmpty())
            continue;
        lines << QStringLiteral("EXEC sp_addextendedproperty N'MS_Description', N")
                     + QuoteLiteral(text) + QStringLiteral(" , N") + QuoteLiteral(level0)
                     + QStringLiteral(", ") + QuoteLiteral(schema) + QStringLiteral(", N'view', ")
                     + QuoteLiteral(name) + QStringLiteral(", N'column', N") + QuoteLiteral(column)
              << QStringLiteral("go");
    }
}

// Compares the current comments with the ones loaded and emits only the drop, add or update each
// change needs.
void TfrmView::AddPendingComments(QStringList &lines, const QString &schema, const QString &name)
{
    const QString level0 = ServerVersion() >= 9 ? QStringLiteral("schema") : QStringLiteral("user");
    const QString comment = txtComment->text();
    const QString saved = txtComment->SavedValue();
    const QString viewArgs = QStringLiteral(" , N") + QuoteLiteral(level0) + QStringLiteral(", ")
                             + QuoteLiteral(schema) + QStringLiteral(", 'view', ")
                             + QuoteLiteral(name);
    // A blank view comment drops the stored one, but only when a saved value exists.
    if (comment.trimmed().isEmpty()) {
        if (!saved.isEmpty())
            lines << QStringLiteral("EXEC sp_dropextendedproperty 'MS_Description', N")
                         + QuoteLiteral(level0) + QStringLiteral(", ") + QuoteLiteral(schema)
                         + QStringLiteral(", 'view', ") + QuoteLiteral(name)
                  << QStringLiteral("go");
    } else if (!IsNew() && !NeedsRebuild() && comment != saved) {
        lines << (saved.isEmpty() ? QStringLiteral("EXEC sp_addextendedproperty 'MS_Description', N")
                                  : QStringLiteral(
                                        "EXEC sp_updateextendedproperty 'MS_Description', N"))
                         + QuoteLiteral(comment) + viewArgs
              << QStringLiteral("go");
    }

    const QString columnArgs = QStringLiteral(" , N") + QuoteLiteral(level0) + QStringLiteral(", ")
                               + QuoteLiteral(schema) + QStringLiteral(", N'view', ")
                               + QuoteLiteral(name) + QStringLiteral(", N'column', N");
    for (int row = 1; row < grdColumn->RowCount(); ++row) {
        const QString column = grdColumn->Cells(vcName, row);
        const QString text = grdColumn->Cells(vcComment, row);
        const QString original = grdColumn->GetOriginalCell(vcComment, row);
        // Blank and unchanged rows write nothing, except that a cell emptied completely (not
        // merely blanked) over an original comment drops it.
        if (column.trimmed().isEmpty() || text.trimmed().isEmpty() || text == original) {
            if (!original.isEmpty() && text.isEmpty())
                lines << QStringLiteral("EXEC sp_dropextendedproperty N'MS_Description', N")
                             + QuoteLiteral(level0) + QStringLiteral(", N") + QuoteLiteral(schema)
                             + QStringLiteral(", N'view', N") + QuoteLiteral(name)
                             + QStringLiteral(", N'column', N") + QuoteLiteral(column)
                      << QStringLiteral("go");
            continue;
        }
        // When the view is rebuilt, every written comment is added, since the new view starts
        // without comments. Otherwise a row with no original comment is added and one with an
        // original is updated.
        const bool add = NeedsRebuild() || original.isEmpty();
        lines << (add ? QStringLiteral("EXEC sp_addextendedproperty N'MS_Description', N")
                      : QStringLiteral("EXEC sp_updateextendedproperty N'MS_Description', N"))
                         + QuoteLiteral(text) + columnArgs + QuoteLiteral(column)
              << QStringLiteral("go");
    }
}

// True when the CREATE script must be written in full rather than only comment changes.
bool TfrmView::NeedsRebuild() const
{
    // New views, script mode and the source page always rebuild.
    if (IsNew() || ScriptMode || SourcePageShown())
        return true;
    if (!grdColumn->IsModified())
        return false;
    // Rows with a valid Objects(0, row) must keep their stored numbers 1, 2, 3 in order. For
    // numbers 1 and 3, the second counted row holds 3, not 2, so the view is rebuilt. A changed
    // name or default in such a row also forces a rebuild.
    int loaded = 0;
    for (int row = 1; row < grdColumn->RowCount(); ++row) {
        const QVariant number = grdColumn->Objects(0, row);
        if (!number.isValid())
            continue;
        ++loaded;
        if (number.toInt() != loaded || grdColumn->IsCellChanged(vcName, row)
            || grdColumn->IsCellChanged(vcDefault, row))
            return true;
    }
    return false;
}

void TfrmView::MakeDropScript(QStringList &lines)
{
    TWaitCursor wait;
    AddUseLines(lines, Database());
    // The owner function is picked through ByVersion with 9 between schema_id and user_id. Without
    // a browser, schema_id is used.
    const QString owner = Browser() ? Browser()->ByVersion(9,
                                                           QStringLiteral("schema_id(N"),
                                                           QStringLiteral("user_id(N"))
                                    : QStringLiteral("schema_id(N");
    // The drop is guarded by IF EXISTS for this name and owner, so the script also runs when the
    // view is absent.
    lines << QStringLiteral("IF EXISTS (SELECT * FROM sysobjects WHERE id = object_id(N")
                 + QuoteLiteral(ViewName()) + QStringLiteral(") and uid = ") + owner
                 + QuoteLiteral(Schema()) + QStringLiteral("))")
          << QStringLiteral("DROP VIEW ") + BracketName(Schema()) + u'.' + BracketName(ViewName())
          << QStringLiteral("go");
}

// --- Compile -------------------------------------------------------------------------------------

QStringList TfrmView::TriggerScripts()
{
    TfrmObject *browser = Browser();
    // The triggers of the view, by the schema of their own (a schema need not be a user).
    const QString owner = browser->ByVersion(9, QStringLiteral("schema_name(a.uid)"),
                                             QStringLiteral("user_name(a.uid)"));
    // The triggers are collected first, and the query is closed by the end of this block, before
    // any script is written.
    QList<QPair<QString, QString>> triggers;
    {
        const auto closer = qScopeGuard([this] { qryView->close(); });
        OpenCatalog(qryView, Database(),
                    QStringLiteral("select a.name trigger_name, ") + owner
                        + QStringLiteral(" owner_name from sysobjects a where a.xtype = 'TR' and "
                                         "a.parent_obj = object_id(:OWNER + '.' + :VIEWNAME) and ")
                        + owner + QStringLiteral(" = :OWNER"),
                    {{QStringLiteral("OWNER"), Schema()}, {QStringLiteral("VIEWNAME"), ViewName()}});
        while (!qryView->eof()) {
            triggers << qMakePair(qryView->field(0).asString(), qryView->field(1).asString());
            qryView->next();
        }
    }

    // The kept scripts name their objects fully: they run in this script, after the drop.
    const TScriptOption options = ScriptOption;
    // Restores the caller's ScriptOption on return and on the EAbort thrown below.
    const auto restore = qScopeGuard([options] { ScriptOption = options; });
    ScriptOption.Database = 0;
    ScriptOption.Schema = 0;
    ScriptOption.Drop = false;
    QBuffer stream;
    stream.open(QIODevice::WriteOnly);
    for (const auto &[trigger, triggerOwner] : triggers) {
        // A trigger is treated as failed when its writer throws or adds nothing to the stream.
        const qint64 before = stream.size();
        QString failure;
        if (!FindObjectScriptWriter(otTrigger)) {
            failure = QStringLiteral("スクリプトを作成する機能がありません。");
        } else {
            try {
                browser->WriteObjectScript(otTrigger, Database(), false, QString(), QString(),
                                           &stream, trigger, triggerOwner);
            } catch (const Exception &error) {
                failure = error.message();
            }
            if (failure.isEmpty() && stream.size() == before)
                failure = QStringLiteral("定義情報を読み込めませんでした。");
        }
        // A trigger whose script is missing would be gone with the old view.
        if (!failure.isEmpty()) {
            // Any failure aborts the compile before anything runs, so the view is never dropped
            // without its triggers' scripts.
            ShowMessageBox(trigger
                               + QStringLiteral(" のスクリプトを作成できないため、ビューを再作成できません。\n")
                               + failure,
                           MB_ICONERROR);
            throw EAbort();
        }
    }
    // The privileges go with the dropped view: they are granted again.
    browser->WriteGrantScript(Database(), Schema(), false, &stream, ViewName());
    // The buffer is decoded as UTF-8 and split into script lines.
    return SplitScriptLines({QString::fromUtf8(stream.data())});
}

void TfrmView::Compile(QObject *sender)
{
    Q_UNUSED(sender);
    CheckNameAndSchema();
    QStringList lines;
    QStringList kept;
    QWidget *page = pagObject->currentWidget();
    // On the source page of an existing view, the triggers and grants are scripted from the
    // catalog before the drop is added, while the view still exists. Then the edited text follows.
    if (page == tabSource) {
        if (!IsNew()) {
            kept = TriggerScripts();
            MakeDropScript(lines);
        }
        lines << SplitScriptLines({txtSource->text()});
    } else if (page == tabDefine) {
        MakeCreateScript(lines);
    } else if (page == tabGrant) {
        QStringList grants;
        fraGrant->MakeGrantScript(grants);
        if (!grants.isEmpty())
            AddUseLines(lines, Database());
        lines << grants;
    }
    // After a run, the window treats the view as existing, forgets ShownColumns and reloads the
    // current page.
    const auto finish = [this] {
        SetIsNew(false);
        ShownColumns.clear();
        pagObjectChange();
    };
    // A script of nothing but blanks goes straight to RunScript with finish, and SaveSourceAfter
    // is not called.
    if (TrimBlanks(lines.join(u'\n')).isEmpty()) {
        RunScript(lines, Database(), finish);
        return;
    }
    if (!kept.isEmpty()) {
        // The edited text ends its batch (CREATE VIEW must stand alone in one); the triggers
        // and grants then run in the view's database.
        QString last;
        // Scans backward for the last non-blank line.
        for (auto it = lines.crbegin(); it != lines.crend() && last.isEmpty(); ++it)
            last = TrimBlanks(*it);
        // Adds "go" only when the last non-blank line is not one already, in any letter case.
        if (last.toLower() != QLatin1String("go"))
            lines << QStringLiteral("go");
        AddUseLines(lines, Database());
        lines << kept;
    }
    // When RunScript returns false, neither the save nor finish runs here.
    if (!RunScript(lines, Database(), finish))
        return;
    SaveSourceAfter(Database(), Schema(), ViewName());
    finish();
}
