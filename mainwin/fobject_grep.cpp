// The source search of the object list window: the DDL scripts of a set of objects, built as
// script output builds them, searched for a word; the list keeps the objects that hold it.
#include "fobject.h"

#include "dvwaitcursor.h"
#include "fgrep.h"
#include "fmain.h"

#include "controls/dvlistview.h"
#include "controls/dvtreeview.h"
#include "core/dvescape.h"
#include "core/dvmsgbox.h"
#include "core/dvobjtype.h"
#include "core/dvoptions.h"

#include <QBuffer>
#include <QComboBox>
#include <QScopeGuard>

namespace {

// A candidate copied off the list: the list is refilled with the matches.
struct TGrepCandidate
{
    QString Caption;
    int ImageIndex = -1;
    QStringList SubItems;
};

QList<TGrepCandidate> CandidatesOf(const TdvListView *list, bool selectedOnly)
{
    QList<TGrepCandidate> candidates;
    for (int i = 0; i < list->Count(); ++i) {
        const TdvListItem *item = list->Item(i);
        if (!selectedOnly || item->isSelected())
            candidates << TGrepCandidate{item->Caption(), item->ImageIndex(), item->SubItems()};
    }
    return candidates;
}

} // namespace

void TfrmObject::actGrepExecute()
{
    QString word = cmbFind->currentText();
    int scope = lstObject->selectedItems().isEmpty() ? TfrmGrep::ListedObjects
                                                     : TfrmGrep::SelectedObjects;
    bool caseSensitive = false;
    if (!TfrmGrep::Execute(word, scope, caseSensitive) || word.isEmpty())
        return;

    // Table scripts carry no data while searching.
    const bool insert = ScriptOption.Insert;
    ScriptOption.Insert = false;
    TWaitCursor wait;
    const auto restoreOption = qScopeGuard([insert] { ScriptOption.Insert = insert; });

    QList<TGrepCandidate> candidates;
    switch (scope) {
    case TfrmGrep::SelectedObjects:
        candidates = CandidatesOf(lstObject, true);
        break;
    case TfrmGrep::NodeObjects:
        ListObjects(true);
        candidates = CandidatesOf(lstObject, false);
        break;
    case TfrmGrep::AllObjects:
        if (QTreeWidgetItem *server = lstTree->topLevelItem(0)) {
            // Selected without the tree's change, which would list it again with the filter.
            m_treeChangeAttached = false;
            lstTree->setCurrentItem(server);
            m_treeChangeAttached = true;
        }
        ListObjects(true);
        candidates = CandidatesOf(lstObject, false);
        break;
    default:
        candidates = CandidatesOf(lstObject, false);
        break;
    }
    if (candidates.isEmpty())
        return;

    lstObject->clear();
    m_listChangeAttached = false;
    m_treeChangeAttached = false;
    const auto restore = qScopeGuard([this] {
        if (frmMain)
            frmMain->ShowObjectCount();
        m_listChangeAttached = true;
        m_treeChangeAttached = true;
        mnuObjectClick();
    });
    TdvEscapeWatch escape;
    for (int n = 0; n < candidates.size(); ++n) {
        if (EscapePressed())
            return;
        if (frmMain)
            frmMain->ShowProgress(n + 1, int(candidates.size()));
        const TGrepCandidate &candidate = candidates.at(n);
        QBuffer script;
        script.open(QIODevice::WriteOnly);
        WriteObjectScript(ObjectTypeOfName(ObjectTypeName(uint8_t(candidate.ImageIndex))),
                          candidate.SubItems.value(0), false, QString(), QString(), &script,
                          candidate.Caption, candidate.SubItems.value(1));
        const QString text = QString::fromUtf8(script.data());
        if ((caseSensitive ? text : text.toUpper()).contains(word))
            lstObject->AddItem(candidate.Caption, candidate.ImageIndex, candidate.SubItems);
    }
    ShowMessageBox(QStringLiteral("検索を完了しました。"), MB_ICONINFORMATION);
}
