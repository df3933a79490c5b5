/*
 * Registers the window factories and script writers for tables, indexes, constraints, views and
 * synonyms under their object types, and the document loaders for tables and views. Each lambda
 * only passes the matching fields of the shared argument structure on to the form's static Create
 * or CreateScript, so every object type picks out its own subset of those fields.
 */
#include "register_tables.h"

#include "fconst.h"
#include "findex.h"
#include "fsynonym.h"
#include "ftable.h"
#include "fview.h"

#include "core/dvobjtype.h"
#include "mainwin/dvwindowtable.h"

void RegisterTablesWindows()
{
    // The cast gives every window factory the same QWidget pointer result, whatever form class it
    // creates.
    RegisterObjectWindow({otTable}, [](TfrmObject *owner, const TObjectWindowArgs &args) {
        return static_cast<QWidget *>(TfrmTable::Create(owner, args.Database, args.Owner,
                                                        args.Name, args.Page, args.RecordCount));
    });
    // Only the table script passes the new owner, the new name and the index option on.
    RegisterObjectScript({otTable}, [](TfrmObject *owner, const TObjectScriptArgs &args) {
        TfrmTable::CreateScript(owner, args.Database, args.Owner, args.Name, args.Stream,
                                args.NewOwner, args.NewName, args.WithIndex);
    });
    // Document windows are registered only for tables and views; the other types get just a window
    // and a script.
    RegisterDocumentWindow(otTable, &TfrmTable::LoadDocument);
    RegisterDocumentWindow(otView, &TfrmView::LoadDocument);
    // An index window and its script also take the name of the table the index belongs to.
    RegisterObjectWindow({otIndex}, [](TfrmObject *owner, const TObjectWindowArgs &args) {
        return static_cast<QWidget *>(TfrmIndex::Create(owner, args.Database, args.Owner, args.Name,
                                                        args.Page, args.TableName));
    });
    RegisterObjectScript({otIndex}, [](TfrmObject *owner, const TObjectScriptArgs &args) {
        TfrmIndex::CreateScript(owner, args.Database, args.Owner, args.Name, args.Stream,
                                args.TableName);
    });
    // A constraint window takes neither a page nor a record count.
    RegisterObjectWindow({otConstraint}, [](TfrmObject *owner, const TObjectWindowArgs &args) {
        return static_cast<QWidget *>(
            TfrmConst::Create(owner, args.Database, args.Owner, args.Name));
    });
    RegisterObjectScript({otConstraint}, [](TfrmObject *owner, const TObjectScriptArgs &args) {
        TfrmConst::CreateScript(owner, args.Database, args.Owner, args.Name, args.Stream);
    });
    RegisterObjectWindow({otView}, [](TfrmObject *owner, const TObjectWindowArgs &args) {
        return static_cast<QWidget *>(TfrmView::Create(owner, args.Database, args.Owner, args.Name,
                                                       args.Page, args.RecordCount));
    });
    RegisterObjectScript({otView}, [](TfrmObject *owner, const TObjectScriptArgs &args) {
        TfrmView::CreateScript(owner, args.Database, args.Owner, args.Name, args.Stream,
                               args.NewOwner, args.NewName);
    });
    // A synonym window also receives the database, owner, name and type of its base object; its
    // script does not.
    RegisterObjectWindow({otSynonym}, [](TfrmObject *owner, const TObjectWindowArgs &args) {
        return static_cast<QWidget *>(
            TfrmSynonym::Create(owner, args.Database, args.Owner, args.Name, args.Page,
                                args.BaseDatabase, args.BaseOwner, args.BaseName, args.BaseType));
    });
    RegisterObjectScript({otSynonym}, [](TfrmObject *owner, const TObjectScriptArgs &args) {
        TfrmSynonym::CreateScript(owner, args.Database, args.Owner, args.Name, args.Stream);
    });
}
