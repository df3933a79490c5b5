// The catalog side of code completion: what the dotted word before the caret names, part by
// part, and the candidates to list for it (schemas of a database, objects of a schema with
// databases and keywords for a bare prefix, or the columns of a table). The editor side (the
// popup and its host) is RunCodeAssist in controls/dvmemo.h.
//
// The lookups change the session's database with "use"; CollectCodeAssist switches back to
// the database that db_name() gave before it started, whether it ends normally, on a
// catalog error or because the user pressed Escape.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TdvSQLQuery;

// Kinds of the parts of a dotted word, in the order they are tested.
enum TCodeAssistPartKind {
    akDatabase = 0,
    akSchema = 1,
    akTable = 2, // table, system table or view
    akAlias = 3,
    akSynonym = 4,
    akRoutine = 5, // procedure or function
    akPrefix = 6,
};

// One line of the completion list: name, kind text (second column) and image index in the
// main window's image list (an object-type code; -1 for none).
struct TCodeAssistCandidate
{
    QString Name;
    QString Kind;
    int Image = -1;
};

// What the host passes on.
struct TCodeAssistContext
{
    int ServerVersion = 0;
    QString DefaultSchema; // of the user in Database
    QString Database;      // the database to complete in
    // The editor's whole text, searched for table aliases (read only when needed).
    std::function<QString()> EditorText;
    QStringList Keywords; // the editor's keyword list
};

struct TCodeAssistResult
{
    QString NameTitle; // captions of the two columns
    QString KindTitle;
    QList<TCodeAssistCandidate> Candidates; // empty: no popup
    bool PrefixMode = false;
    QString Prefix; // upper-cased, in prefix mode
};

// Runs the lookups and lists for Word (the dotted word before the caret) on Query, a query of
// the host's connection. Catalog errors other than those of the synonym lookup propagate; a
// statement cancelled by Escape ends in EAbort.
TCodeAssistResult CollectCodeAssist(const QString &Word, TdvSQLQuery &Query,
                                    const TCodeAssistContext &Context);

// The name without one pair of enclosing square brackets.
QString UnbracketName(const QString &Name);
// A trailing ";" removed, then enclosing double quotes (with doubled quotes made single) or
// else enclosing square brackets removed.
QString NormalizeTypedName(const QString &Name);
// Database, schema and object of a synonym's base name: the texts before the first ".",
// between the first and the second and after the second, each unbracketed.
void SplitObjectName(const QString &Name, QString &Database, QString &Schema, QString &Object);
// The base object of the synonym Owner.Name in Database when it is a table or view; empty
// when there is none or the lookup fails.
// (The statement needs the catalog views of version 9 and later.)
void ResolveSynonymBase(TdvSQLQuery &Query, const QString &Database, const QString &Owner,
                        const QString &Name, QString &Base);
