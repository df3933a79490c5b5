/*
 * Implements the SQL reference window. It lists the .tpl files of the program folder as versions,
 * reads the chosen one into FileLines and indexes its header lines into ItemList. It then builds
 * the category and item tree from those same lines. Choosing a node restarts a short single-shot
 * timer, and its timeout assembles the node's text (the item, then every item it references, depth
 * first) and paints it into the read-only viewer. A changed search text or another version
 * rebuilds the tree, while m_building keeps the rebuild from starting the timer; the window's
 * place and maximised state are kept in the registry and saved on close.
 */
#include "ftemplate.h"

#include "sqlwindowparts.h"

#include "controls/dvcontrols.h"
#include "controls/dvdisplay.h"
#include "controls/dvhelp.h"
#include "controls/dvmemo.h"
#include "core/dvglobals.h"
#include "core/dvregistry.h"
#include "core/dvwaitcursor.h"
#include "mainwin/dvwindowplace.h"
#include "mainwin/fmain.h"
#include "platform/exceptions.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScopeGuard>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Registry key under which LoadWindowPlace and SaveWindowPlace keep the window's place and this
// file keeps the WindowState value.
const QString kLayoutKey = QStringLiteral("\\Software\\Korvane\\DVSR\\GUI\\TEMPLATE");
// Header lines start with this marker; its length of two characters is the offset HeaderName skips
// before the name.
const QString kHeaderOpen = QStringLiteral("【 ");
const QString kHeaderClose = QStringLiteral(" 】");
const QColor kHeaderColour(0, 0, 0xFF); // the line object value $FF0000: blue
// Item nodes store their ItemList index under this role; category nodes leave it unset, which
// NodeItem reads as -1.
constexpr int kItemRole = Qt::UserRole;
// Milliseconds between a change of current tree node and the refresh of the viewer; each change
// restarts the timer, so moving quickly through the tree redraws only once.
constexpr int kChangeDelay = 50;
constexpr int kDesignWidth = 720;
constexpr int kDesignHeight = 520;
// Starting width of the tree panel; the viewer gets the rest of kDesignWidth.
constexpr int kLeftWidth = 230;

// wsNormal, wsMinimized, wsMaximized as the layout stores them.
constexpr int wsNormal = 0;
constexpr int wsMaximized = 2;

} // namespace

bool TfrmTemplate::IsCategoryLine(const QString &line)
{
    // The rest of the line after the three percent signs, from index 3, becomes the category
    // caption in BuildTree.
    return line.startsWith(QLatin1String("%%%"));
}

bool TfrmTemplate::IsHeaderLine(const QString &line)
{
    return line.startsWith(kHeaderOpen);
}

QString TfrmTemplate::HeaderName(const QString &line)
{
    // The closing marker is searched only after the opening one; e.g. "【 SELECT 】 basic" finds "
    // 】" at 8 and gives mid(2, 6) = "SELECT". Without a closing marker the whole rest of the line
    // is the name.
    const qsizetype end = line.indexOf(kHeaderClose, kHeaderOpen.size());
    return end < 0 ? line.mid(kHeaderOpen.size())
                   : line.mid(kHeaderOpen.size(), end - kHeaderOpen.size());
}

TfrmTemplate *TfrmTemplate::ShowForm(const QString &text)
{
    // The form exists before its controls are filled; if any step throws (e.g. no template file),
    // the half-built window is deleted and the exception goes on to the caller.
    auto *form = new TfrmTemplate;
    try {
        // The versions: the template files of the program folder.
        const QDir folder(AppDir);
        QStringList versions;
        // Each file's base name becomes a version key; completeBaseName keeps everything before
        // the last dot.
        for (const QFileInfo &file :
             folder.entryInfoList({QStringLiteral("*.tpl")}, QDir::Files, QDir::Name))
            versions << file.completeBaseName();
        // Re-sorted ignoring case, since QDir::Name alone sorts case-sensitively; the last entry
        // in this order becomes the default choice below.
        std::sort(versions.begin(), versions.end(), [](const QString &a, const QString &b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
        {
            // Signals are blocked so filling and selecting do not run cmbVersionChange before
            // txtFind holds the search text; LoadTemplateFile is called once explicitly below.
            const QSignalBlocker blocker(form->cmbVersion);
            for (const QString &version : std::as_const(versions))
                form->cmbVersion->addItem(version.toUpper(), version);
            // With no .tpl files this sets index -1, leaving no current data, so LoadTemplateFile
            // throws.
            form->cmbVersion->setCurrentIndex(form->cmbVersion->count() - 1);
        }
        // With fewer than two versions there is nothing to choose, so the version row is hidden
        // and the top panel shrinks to the search row.
        if (versions.size() < 2) {
            form->lblVersion->hide();
            form->cmbVersion->hide();
            form->pnlTop->setFixedHeight(28);
        }
        // The search text is upper-cased here and BuildTree matches case-sensitively, so only
        // upper-case occurrences in the template text match.
        form->txtFind->setText(text.toUpper().trimmed());
        // Stores this text as the current value, so txtFindExit, which checks IsChanged before
        // rebuilding, starts from it.
        form->txtFind->SaveValue();
        // Loads the file and builds the tree, which also selects and shows the first node matching
        // the search text.
        form->LoadTemplateFile();
        form->LoadLayout();
    } catch (...) {
        delete form;
        throw;
    }
    form->show();
    form->raise();
    form->activateWindow();
    form->txtFind->setFocus();
    return form;
}

// A separate top-level window owned by the main window and kept above other windows;
// WA_DeleteOnClose frees it once closeEvent has saved the layout.
TfrmTemplate::TfrmTemplate()
    : QWidget(frmMain, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmTemplate"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("SQLリファレンス"));
    setWindowIcon(TfrmMain::imgMain(93));
    SetHelpContext(this, 30400);
    CreateControls();
    resize(kDesignWidth, kDesignHeight);
    // The timer coalesces currentItemChanged signals: only its timeout refreshes the viewer.
    m_changeDelay = new QTimer(this);
    m_changeDelay->setSingleShot(true);
    m_changeDelay->setInterval(kChangeDelay);
    connect(m_changeDelay, &QTimer::timeout, this, [this] { lstTemplateChange(); });
    // While BuildTree clears and refills the tree, current-item changes are ignored; BuildTree
    // calls lstTemplateChange itself when a node matches.
    connect(lstTemplate, &QTreeWidget::currentItemChanged, this, [this] {
        if (!m_building)
            m_changeDelay->start();
    });
}

TfrmTemplate::~TfrmTemplate() = default;

void TfrmTemplate::CreateControls()
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    splLeft = new QSplitter(Qt::Horizontal, this);
    splLeft->setObjectName(QStringLiteral("splLeft"));
    splLeft->setChildrenCollapsible(false);
    layout->addWidget(splLeft);

    pnlLeft = new QWidget(splLeft);
    pnlLeft->setObjectName(QStringLiteral("pnlLeft"));
    // A minimum width and non-collapsible children keep the tree panel from being dragged out of
    // sight.
    pnlLeft->setMinimumWidth(30);
    auto *left = new QVBoxLayout(pnlLeft);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    pnlTop = new QWidget(pnlLeft);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    auto *top = new QGridLayout(pnlTop);
    top->setContentsMargins(4, 2, 2, 2);
    top->setHorizontalSpacing(4);
    top->setVerticalSpacing(2);
    lblVersion = new QLabel(QStringLiteral("Ver."), pnlTop);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    cmbVersion = new TdvComboBox(pnlTop);
    cmbVersion->setObjectName(QStringLiteral("cmbVersion"));
    cmbVersion->setMaxVisibleItems(20);
    lblFind = new QLabel(QStringLiteral("検索"), pnlTop);
    lblFind->setObjectName(QStringLiteral("lblFind"));
    txtFind = new TdvStrEdit(pnlTop);
    txtFind->setObjectName(QStringLiteral("txtFind"));
    // Typing is forced to upper case, matching the upper-cased text ShowForm puts here.
    txtFind->SetCharCase(ecUpperCase);
    txtFind->AutoSave = true;
    top->addWidget(lblVersion, 0, 0);
    top->addWidget(cmbVersion, 0, 1);
    top->addWidget(lblFind, 1, 0);
    top->addWidget(txtFind, 1, 1);
    top->setColumnStretch(1, 1);
    left->addWidget(pnlTop);
    lstTemplate = new QTreeWidget(pnlLeft);
    lstTemplate->setObjectName(QStringLiteral("lstTemplate"));
    lstTemplate->setHeaderHidden(true);
    lstTemplate->setColumnCount(1);
    lstTemplate->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstTemplate->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstTemplate->setAllColumnsShowFocus(true);
    left->addWidget(lstTemplate, 1);

    txtSQL = new TdvMemo(splLeft);
    txtSQL->setObjectName(QStringLiteral("txtSQL"));
    ApplyDisplaySettings(txtSQL);
    txtSQL->setReadOnly(true);
    // Only the viewer grows when the window is resized; the tree keeps its width.
    splLeft->setStretchFactor(1, 1);
    splLeft->setSizes({kLeftWidth, kDesignWidth - kLeftWidth});

    // A version change reloads the file; ShowForm blocks this signal while filling the combo.
    connect(cmbVersion, &QComboBox::currentIndexChanged, this, [this] { cmbVersionChange(); });
    // The tree is refiltered only when editing finishes, not on each keystroke.
    connect(txtFind, &QLineEdit::editingFinished, this, [this] { txtFindExit(); });
}

// ---------------------------------------------------------------- the file

void TfrmTemplate::LoadTemplateFile()
{
    // The item data, not the upper-cased display text, names the file; it is empty when no version
    // is selected.
    const QString version = cmbVersion->currentData().toString();
    if (version.isEmpty())
        throw Exception(QStringLiteral("ファイル %1 を開けません。")
                            .arg(QDir::toNativeSeparators(AppDir + QStringLiteral("*.tpl"))));
    // ReadScriptFileLines throws on an unopenable or unreadable file before FileLines is assigned,
    // leaving the previous lines and items in place.
    FileLines = ReadScriptFileLines(AppDir + version + QStringLiteral(".tpl"));
    ItemList.clear();
    // Items are numbered in file order; BuildTree relies on this, taking the n-th header line it
    // meets as ItemList[n].
    for (int i = 0; i < FileLines.size(); ++i)
        if (IsHeaderLine(FileLines.at(i)))
            ItemList << TTemplateItem{HeaderName(FileLines.at(i)), i};
    BuildTree();
}

int TfrmTemplate::FindItem(const QString &name) const
{
    // Linear search where the first match wins, so with duplicate names a reference always
    // resolves to the earlier item.
    for (int i = 0; i < ItemList.size(); ++i)
        if (ItemList.at(i).Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TfrmTemplate::NodeItem(const QTreeWidgetItem *node)
{
    if (!node)
        return -1;
    const QVariant item = node->data(0, kItemRole);
    // Category nodes carry no data under kItemRole, so an invalid variant identifies them.
    return item.isValid() ? item.toInt() : -1;
}

QStringList TfrmTemplate::BodyLines(int item) const
{
    QStringList body;
    // item must be a valid ItemList index. The body ends at the next header or category line or at
    // the end of the file, so it may be empty.
    for (int i = ItemList.at(item).Line + 1; i < FileLines.size(); ++i) {
        const QString &line = FileLines.at(i);
        if (IsHeaderLine(line) || IsCategoryLine(line))
            break;
        body << line;
    }
    return body;
}

void TfrmTemplate::CollectItems(int item, QList<int> &collected) const
{
    // The item is added before its references are scanned, so a reference back to it, or a cycle A
    // to B to A, stops at the contains check instead of recursing forever.
    collected << item;
    for (const QString &line : BodyLines(item)) {
        qsizetype from = 0;
        while (true) {
            // Each "<" with a later ">" is tried as a reference; e.g. in "a < b AND <JOIN>" the
            // first candidate " b AND <JOIN" names no item, so the scan resumes after that "<" and
            // then finds "JOIN".
            const qsizetype open = line.indexOf(u'<', from);
            if (open < 0)
                break;
            const qsizetype close = line.indexOf(u'>', open + 1);
            // An unclosed "<" ends the scan of this line.
            if (close < 0)
                break;
            const int referenced = FindItem(line.mid(open + 1, close - open - 1));
            if (referenced < 0) {
                // No item of that name: a later "<" may still open a reference.
                from = open + 1;
                continue;
            }
            // Items already collected are not visited again, but the scan continues after them;
            // the list order is the depth-first visiting order.
            if (!collected.contains(referenced))
                CollectItems(referenced, collected);
            from = close + 1;
        }
    }
}

void TfrmTemplate::GetItemText(const QTreeWidgetItem *node, QStringList &lines,
                               QList<int> *headers) const
{
    // Both outputs are cleared first, so a category node or an out-of-range index yields empty
    // text.
    lines.clear();
    if (headers)
        headers->clear();
    const int item = NodeItem(node);
    if (item < 0 || item >= ItemList.size())
        return;
    QList<int> collected;
    CollectItems(item, collected);
    // Each collected item adds its header line and then its body, and headers records where each
    // header lands; e.g. an item with a two-line body referencing one with a one-line body gives
    // five lines and headers {0, 3}.
    for (int each : std::as_const(collected)) {
        if (headers)
            *headers << int(lines.size());
        lines << FileLines.at(ItemList.at(each).Line);
        lines << BodyLines(each);
    }
}

// ---------------------------------------------------------------- the tree

void TfrmTemplate::BuildTree()
{
    // m_building stops currentItemChanged from restarting the timer during the rebuild, and
    // stopping the timer drops a refresh still pending for nodes about to be deleted.
    TWaitCursor wait;
    m_building = true;
    m_changeDelay->stop();
    lstTemplate->setUpdatesEnabled(false);
    // The guard restores painting and clears m_building on every exit, including an exception.
    const auto done = qScopeGuard([this] {
        lstTemplate->setUpdatesEnabled(true);
        m_building = false;
    });

    // 1. Categories at the top level, items under the category before them.
    lstTemplate->clear();
    // Items before the first category line are added at the top level.
    QTreeWidgetItem *category = nullptr;
    // Counts header lines in the same order as LoadTemplateFile, so it equals the ItemList index;
    // value() yields an empty name if the two counts ever differ.
    int item = 0;
    for (const QString &line : std::as_const(FileLines)) {
        if (IsCategoryLine(line)) {
            // Each category is expanded when the next one starts, and the last one after the loop.
            if (category)
                category->setExpanded(true);
            category = new QTreeWidgetItem(lstTemplate, {line.mid(3)});
            category->setIcon(0, TfrmMain::imgMain(72));
        } else if (IsHeaderLine(line)) {
            const QStringList caption{ItemList.value(item).Name};
            auto *node = category ? new QTreeWidgetItem(category, caption)
                                  : new QTreeWidgetItem(lstTemplate, caption);
            node->setIcon(0, TfrmMain::imgMain(93));
            node->setData(0, kItemRole, item);
            ++item;
        }
    }
    if (category)
        category->setExpanded(true);

    // 2. The filter: items whose whole text lacks the search text go; categories stay.
    const QString find = txtFind->text();
    // A blank search text keeps every item.
    if (!find.trimmed().isEmpty()) {
        QList<QTreeWidgetItem *> items;
        // Item nodes are gathered before any deletion, so the tree iterator never walks over
        // deleted nodes.
        for (QTreeWidgetItemIterator it(lstTemplate); *it; ++it)
            if (NodeItem(*it) >= 0)
                items << *it;
        QStringList lines;
        for (auto it = items.crbegin(); it != items.crend(); ++it) {
            // The match uses the full text from GetItemText, which includes referenced items, so
            // an item also stays when only an item it references holds the search text.
            GetItemText(*it, lines);
            if (!lines.join(QStringLiteral("\r\n")).contains(find, Qt::CaseSensitive))
                delete *it;
        }
    }

    // 3. The first node, then the first whose caption holds the search text, shown at once.
    if (lstTemplate->topLevelItemCount() > 0) {
        // The first top-level node is selected without refreshing the viewer. With an empty search
        // text every caption matches, so the loop below shows that same node; if no caption
        // matches, the viewer keeps its previous text.
        QTreeWidgetItem *first = lstTemplate->topLevelItem(0);
        lstTemplate->setCurrentItem(first);
        lstTemplate->scrollToItem(first);
        // The iterator goes depth first, so a matching category caption is chosen before its
        // items.
        for (QTreeWidgetItemIterator it(lstTemplate); *it; ++it)
            if ((*it)->text(0).contains(find, Qt::CaseSensitive)) {
                lstTemplate->setCurrentItem(*it);
                lstTemplate->scrollToItem(*it);
                lstTemplateChange();
                break;
            }
    }
}

void TfrmTemplate::ShowItemText(const QStringList &lines, const QList<int> &headers)
{
    // Joined with LF so that line i of lines is line i of the viewer, the numbering the painting
    // calls below use.
    txtSQL->setText(lines.join(u'\n'));
    // Header lines, at the indexes GetItemText recorded, are coloured with kHeaderColour.
    for (int header : headers)
        PaintLineText(txtSQL, header, kHeaderColour);
    // Text in full-width square brackets: the viewer's literal colour.
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        qsizetype from = 0;
        while (true) {
            // E.g. "WHERE ［col］ = 1" paints from the opening bracket through the closing one; an
            // unclosed bracket paints to the end of the line.
            const qsizetype open = line.indexOf(u'［', from);
            if (open < 0)
                break;
            const qsizetype close = line.indexOf(u'］', open + 1);
            const qsizetype end = close < 0 ? line.size() : close + 1;
            PaintLiteralRange(txtSQL, i, int(open), int(end));
            from = end;
        }
    }
}

void TfrmTemplate::lstTemplateChange()
{
    QTreeWidgetItem *node = lstTemplate->currentItem();
    if (!node)
        return;
    QStringList lines;
    QList<int> headers;
    GetItemText(node, lines, &headers);
    ShowItemText(lines, headers);
    // An Exception from ShowLineInContext is ignored so the text still shows, and the view is then
    // scrolled back to the top.
    try {
        ShowLineInContext(txtSQL, 1);
    } catch (const Exception &) {
    }
    txtSQL->setFirstVisibleLine(0);
}

void TfrmTemplate::txtFindExit()
{
    // Only a changed search text rebuilds the tree; SaveValue makes the current text the new
    // baseline.
    if (!txtFind->IsChanged())
        return;
    txtFind->SaveValue();
    BuildTree();
}

void TfrmTemplate::cmbVersionChange()
{
    // Reads the newly chosen file and rebuilds the tree with the current search text.
    LoadTemplateFile();
}

// ---------------------------------------------------------------- layout

void TfrmTemplate::LoadLayout()
{
    // The place is restored first; the key is then opened only to read WindowState, and nothing
    // more happens if it does not exist.
    LoadWindowPlace(this, kLayoutKey);
    if (!AppRegistry->OpenKey(kLayoutKey, false))
        return;
    const int state = AppRegistry->ReadIntegerDef(QStringLiteral("WindowState"), wsNormal);
    AppRegistry->CloseKey();
    // A minimised window comes back in the normal state.
    if (state == wsMaximized)
        setWindowState(Qt::WindowMaximized);
}

void TfrmTemplate::SaveLayout()
{
    // Position and size are saved only in the normal state, so a maximised or minimised window
    // does not overwrite the normal geometry.
    const bool normal = !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized));
    if (normal)
        SaveWindowPlace(this, kLayoutKey);
    if (!AppRegistry->OpenKey(kLayoutKey, true))
        return;
    // Written on the same scale LoadLayout reads, although only wsMaximized changes the state
    // there.
    AppRegistry->WriteInteger(QStringLiteral("WindowState"),
                              windowState() & Qt::WindowMaximized   ? wsMaximized
                              : windowState() & Qt::WindowMinimized ? 1
                                                                    : wsNormal);
    AppRegistry->CloseKey();
}

void TfrmTemplate::closeEvent(QCloseEvent *event)
{
    // Saved before the close is accepted; WA_DeleteOnClose then deletes the window.
    SaveLayout();
    event->accept();
}
