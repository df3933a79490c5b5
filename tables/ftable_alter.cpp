// The table window's rebuild decision and its ALTER script: added columns, renames, changes of
// type, length, nullability and default, and the comments as extended properties. Every loaded
// row is compared with the snapshot of the row it was loaded at, so rows the user inserted
// above it shift nothing.
#include "ftable.h"

#include "rstorage.h"

#include "mainwin/dvwaitcursor.h"
#include "mainwin/fobject.h"

#include "core/dsqlserver.h"
#include "controls/dvcontrols.h"
#include "controls/dvgrid.h"
#include "core/dvtext.h"
#include "platform/exceptions.h"

#include <QTabWidget>

namespace {

// Line break that ends the USE part and each script line, so that a "go" batch separator always
// starts on its own line.
const QString CRLF = QStringLiteral("\r\n");

// The types that can carry IDENTITY. NeedsRebuild forces a rebuild when a column of one of these
// types mentions IDENTITY in its current or loaded default, because ALTER cannot add or remove it.
const QStringList kIdentityTypes
    = {QStringLiteral("BIGINT"), QStringLiteral("DECIMAL"),  QStringLiteral("INT"),
       QStringLiteral("NUMERIC"), QStringLiteral("SMALLINT"), QStringLiteral("TINYINT")};

// A bracketed column name padded with spaces to 31 characters so that column definitions line up.
// A longer name is kept whole, not cut.
QString Padded(const QString &name)
{
    return BracketName(name).leftJustified(31);
}

} // namespace

// Decides between the ALTER script (false) and a rebuild (true) by walking the grid in display
// order.
bool TfrmTable::NeedsRebuild() const
{
    if (IsNew() || ScriptMode || ActivePage() == tabSource || fraStorage->IsChanged())
        return true;
    // An untouched column grid with unchanged storage never needs a rebuild.
    if (!grdColumn->IsModified())
        return false;
    // kept counts the loaded rows plus the added rows with a default. The loaded rows must appear
    // as 1, 2, 3, … at exactly those counts. Loaded rows 1,2,3 with an added row (no default)
    // between them read 1,0,2,3, so kept reaches 1,2,3 on the loaded rows and no rebuild is
    // needed. Read as 2,1,3, the first check sees 2 ≠ 1 and forces a rebuild.
    int kept = 0;
    // The last grid row is left out of this check.
    for (int row = 1; row <= grdColumn->RowCount() - 2; ++row) {
        const QString type = Cell(ccType, row).trimmed().toUpper();
        if (kIdentityTypes.contains(type)
            && (Cell(ccDefault, row).toUpper().contains(QLatin1String("IDENTITY"))
                || OriginalCell(ccDefault, row).toUpper().contains(QLatin1String("IDENTITY"))))
            return true;
        const int loaded = LoadedRow(row);
        if (loaded > 0 || !Cell(ccDefault, row).isEmpty()) {
            ++kept;
            // A loaded column out of its order, or an added one with a default.
            if (loaded != kept)
                return true;
        }
    }
    // A loaded column was removed.
    return kept < m_loadedColumns;
}

// Finds the name of the 'D' constraint, the default, on a column as the catalog has it now. It
// returns empty when there is none, and takes the first name if several come back. Errors of the
// lookup propagate.
QString TfrmTable::DefaultConstraintName(const QString &column)
{
    const QStringList names = ReadNames(
        qrySQL, Database(),
        QStringLiteral("select object_name(a.constid) from sysconstraints a inner join "
                       "syscolumns b on a.colid = b.colid and a.id = b.id inner join sysobjects c "
                       "on a.constid = c.id and c.xtype = 'D' where a.id = object_id(:TABLE) and "
                       "b.name = :COL"),
        {{QStringLiteral("TABLE"),
          BracketName(Schema(), true) + u'.' + BracketName(TableName(), true)},
         {QStringLiteral("COL"), column}});
    return names.isEmpty() ? QString() : names.first();
}

// Each column change becomes its own batch, in grid order. For one column the order is rename,
// drop old default, alter, add new default. The comments come after all column changes.
void TfrmTable::MakeAlterScript(QStringList &lines)
{
    TWaitCursor wait;
    TfrmObject *browser = Browser();
    if (!browser)
        throw Exception(QStringLiteral("データベースに接続されていません。"));
    const QString use = browser->UseDatabaseSQL(Database());
    const QString table = BracketName(Schema()) + u'.' + BracketName(TableName());
    // The prefix of every per-column ALTER TABLE batch: the database's USE text, "go", then the
    // schema-qualified table.
    const QString alter = use + QStringLiteral("go") + CRLF + QStringLiteral("ALTER TABLE ")
                          + table + CRLF;

    QStringList statements;
    // Unlike NeedsRebuild, this loop includes the last grid row. Rows with no name are skipped.
    for (int row = 1; row <= grdColumn->RowCount() - 1; ++row) {
        const QString name = Cell(ccName, row);
        if (name.isEmpty())
            continue;
        const QString length = Cell(ccLength, row).isEmpty() ? QString()
                                                             : u'(' + Cell(ccLength, row) + u')';
        const QString nullability = grdColumn->GetChecked(ccRequired, row)
                                        ? QStringLiteral(" NOT NULL")
                                        : QStringLiteral(" NULL");
        // An added row becomes one ADD statement with its default inline. Its table is qualified
        // with the database too.
        if (LoadedRow(row) == 0) {
            statements << use + QStringLiteral("ALTER TABLE ") + BracketName(Database()) + u'.'
                              + table + CRLF + QStringLiteral("ADD ") + Padded(name) + u' '
                              + Cell(ccType, row) + length
                              + (Cell(ccDefault, row).isEmpty()
                                     ? QString()
                                     : QStringLiteral(" DEFAULT ") + Cell(ccDefault, row))
                              + nullability;
            continue;
        }
        // The rename names the column by its loaded name. Later statements use the new name, since
        // the rename batch runs first.
        const QString original = OriginalCell(ccName, row);
        if (name != original)
            statements << use + QStringLiteral("go") + CRLF
                              + QStringLiteral("Exec dbo.sp_rename @objname=N")
                              + QuoteLiteral(BracketName(Schema(), true) + u'.'
                                             + BracketName(TableName(), true) + u'.'
                                             + BracketName(original, true))
                              + QStringLiteral(", @newname=N") + QuoteLiteral(name)
                              + QStringLiteral(", @objtype=N'COLUMN'");
        // The old default goes first and the new one comes last, so that the column's own
        // change runs without a default on it.
        const bool defaultChanged = IsColumnCellChanged(ccDefault, row);
        // The lookup runs now, while the column still has its loaded name, so it takes original.
        // When no constraint is found, no DROP is written.
        if (defaultChanged && !OriginalCell(ccDefault, row).isEmpty()) {
            const QString constraint = DefaultConstraintName(original);
            if (!constraint.isEmpty())
                statements << alter + QStringLiteral(" DROP CONSTRAINT ")
                                  + BracketName(constraint, true);
        }
        // The nullability is always stated: ALTER COLUMN without it would allow NULL.
        if (IsColumnCellChanged(ccType, row) || IsColumnCellChanged(ccLength, row)
            || IsColumnCellChanged(ccRequired, row))
            statements << alter + QStringLiteral("ALTER COLUMN  ") + Padded(name) + u' '
                              + Cell(ccType, row) + length + nullability;
        // The new default goes on under the column's new name.
        if (defaultChanged && !Cell(ccDefault, row).isEmpty())
            statements << alter + QStringLiteral("  ADD DEFAULT ") + Cell(ccDefault, row)
                              + QStringLiteral(" FOR ") + BracketName(name);
    }
    for (const QString &statement : statements)
        lines << statement << QStringLiteral("go");

    // The comments, as the columns are named once the renames ran.
    const QString schema = u'N' + QuoteLiteral(Schema());
    const QString target = QStringLiteral(", ") + LevelLiteral() + QStringLiteral(", ") + schema
                           + QStringLiteral(", N'table', N") + QuoteLiteral(TableName());
    const QString description = QStringLiteral(" N'MS_Description'");
    // A comment cleared in the box is dropped even during a rebuild. When the table is rebuilt,
    // this script writes no added or updated table comment.
    if (txtComment->IsEmpty() && !txtComment->SavedValue().trimmed().isEmpty()) {
        lines << QStringLiteral("EXEC sp_dropextendedproperty") + description + target
              << QStringLiteral("go");
    } else if (!IsNew() && !NeedsRebuild() && txtComment->IsChanged()) {
        lines << (txtComment->SavedValue().trimmed().isEmpty()
                      ? QStringLiteral("EXEC sp_addextendedproperty")
                      : QStringLiteral("EXEC sp_updateextendedproperty"))
                         + description + QStringLiteral(", N") + QuoteLiteral(txtComment->text())
                         + target
              << QStringLiteral("go");
    }
    // Column comments are addressed by each row's current name. An added row has an empty loaded
    // comment, so its comment is always added.
    for (int row = 1; row <= grdColumn->RowCount() - 1; ++row) {
        const QString name = Cell(ccName, row);
        if (name.isEmpty())
            continue;
        const QString comment = Cell(ccComment, row);
        const QString original = OriginalCell(ccComment, row);
        const QString column = QStringLiteral(", N'column', N") + QuoteLiteral(name);
        // Unchanged or empty: only a comment that was loaded and is now cleared is dropped.
        if (comment.isEmpty() || comment == original) {
            if (comment.isEmpty() && !original.isEmpty())
                lines << QStringLiteral("EXEC sp_dropextendedproperty") + description + target
                             + column
                      << QStringLiteral("go");
        } else {
            // A column that had no comment gets sp_addextendedproperty; one that had a comment
            // gets the update.
            lines << (original.isEmpty() ? QStringLiteral("EXEC sp_addextendedproperty")
                                         : QStringLiteral("EXEC sp_updateextendedproperty"))
                         + description + QStringLiteral(", N") + QuoteLiteral(comment) + target
                         + column
                  << QStringLiteral("go");
        }
    }
}
