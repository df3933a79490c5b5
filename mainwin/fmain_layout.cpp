// The main window's layout under "GUI\MAIN": window bounds and state, workspace list, task and
// status bars, and the place of each tool bar.
#include "fmain.h"

#include "controls/dvlistview.h"
#include "controls/dvstatusbar.h"
#include "core/dvglobals.h"
#include "core/dvregistry.h"

#include <QAction>
#include <QLayout>
#include <QMdiArea>
#include <QMenu>
#include <QScrollArea>
#include <QSplitter>
#include <QToolBar>
#include <QtEndian>

#include <algorithm>

namespace {

const QString MainKey = QStringLiteral("\\Software\\Korvane\\DVSR\\GUI\\MAIN");

QByteArray RectBytes(const QRect &r)
{
    QByteArray bytes(16, '\0');
    const qint32 values[4] = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    for (int i = 0; i < 4; ++i)
        qToLittleEndian<qint32>(values[i], bytes.data() + 4 * i);
    return bytes;
}

QRect BytesRect(const QByteArray &bytes, const QRect &fallback)
{
    if (bytes.size() != 16)
        return fallback;
    qint32 v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = qFromLittleEndian<qint32>(bytes.constData() + 4 * i);
    return QRect(QPoint(v[0], v[1]), QSize(v[2] - v[0], v[3] - v[1]));
}

bool Vertical(int align)
{
    return align == 1 || align == 2;
}

} // namespace

QByteArray TfrmMain::ReadBinaryValue(const QString &name) const
{
    // The raw bytes of a binary value of the open key; empty when missing or of another type.
    const registry::Key *key = &registry::hiveRoot(registry::Hive::CurrentUser);
    const QStringList parts = AppRegistry->CurrentPath().split(u'\\', Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        key = key->subKey(part);
        if (!key)
            return {};
    }
    const registry::Value *value = key->value(name);
    return value && value->type == registry::REG_BINARY ? value->data : QByteArray();
}

int TfrmMain::ClientHeight() const
{
    return centralWidget()->height();
}

int TfrmMain::ClientWidth() const
{
    return centralWidget()->width();
}

int TfrmMain::WorkSpaceSize() const
{
    // A hidden list keeps the size it had; the splitter counts it as 0.
    if (!lstWorkSpace->isVisible())
        return m_workSpaceSize;
    const QList<int> sizes = splWorkSpace->sizes();
    const int listIndex = splWorkSpace->indexOf(lstWorkSpace);
    return listIndex >= 0 && listIndex < sizes.size() ? sizes.at(listIndex) : 0;
}

void TfrmMain::SetWorkSpaceAlign(int align)
{
    if (align < 1 || align > 4)
        align = 2;
    m_workSpaceAlign = align;
    splWorkSpace->setOrientation(Vertical(align) ? Qt::Vertical : Qt::Horizontal);
    const bool listFirst = align == 1 || align == 3;
    splWorkSpace->insertWidget(listFirst ? 0 : 1, lstWorkSpace);
    splWorkSpace->setStretchFactor(splWorkSpace->indexOf(mdiArea), 1);
    splWorkSpace->setStretchFactor(splWorkSpace->indexOf(lstWorkSpace), 0);
}

void TfrmMain::SetWorkSpaceSize(int size)
{
    m_workSpaceSize = size;
    const int total = Vertical(m_workSpaceAlign) ? ClientHeight() : ClientWidth();
    QList<int> sizes(2);
    sizes[splWorkSpace->indexOf(lstWorkSpace)] = size;
    sizes[splWorkSpace->indexOf(mdiArea)] = std::max(total - size, 1);
    splWorkSpace->setSizes(sizes);
}

void TfrmMain::ApplyWorkSpaceSize()
{
    // At most half the client area; applied again at the first show, when the client area has
    // its final size.
    if (m_storedWorkSpaceSize < 0)
        return;
    const int half = (Vertical(m_workSpaceAlign) ? ClientHeight() : ClientWidth()) / 2;
    SetWorkSpaceSize(std::min(m_storedWorkSpaceSize, half));
}

void TfrmMain::LoadLayout()
{
    TdvRegistry &reg = *AppRegistry;
    if (!reg.OpenKey(MainKey, false))
        return; // the design layout stays
    // Lay the window out at its current size so that the client measures are true.
    layout()->activate();

    int state = reg.ReadIntegerDef(QStringLiteral("WindowState"), 0);
    if (state == 1)
        state = 0; // a minimized window starts normal
    if (state == 0) {
        // Left and Top are the frame's place (what move() takes), Width and Height the client
        // size (what resize() takes), so that a stored layout comes back unchanged.
        const QRect current = geometry();
        const int left = reg.ReadIntegerDef(QStringLiteral("Left"), pos().x());
        const int top = reg.ReadIntegerDef(QStringLiteral("Top"), pos().y());
        const int width = reg.ReadIntegerDef(QStringLiteral("Width"), current.width());
        const int height = reg.ReadIntegerDef(QStringLiteral("Height"), current.height());
        setWindowState(Qt::WindowNoState);
        move(left, top);
        resize(width, height);
        layout()->activate();
    } else if (state == 2) {
        setWindowState(Qt::WindowMaximized);
    }

    const bool workSpace = reg.ReadBoolDef(QStringLiteral("WorkSpace"), true);
    const int style = reg.ReadIntegerDef(QStringLiteral("WorkSpaceStyle"), 0);
    if (style >= TdvListView::vsIcon && style <= TdvListView::vsReport)
        lstWorkSpace->SetViewStyle(TdvListView::TViewStyle(style));
    SetWorkSpaceAlign(reg.ReadIntegerDef(QStringLiteral("WorkSpaceAlign"), 2));
    const bool vertical = Vertical(m_workSpaceAlign);
    const int stored = reg.ReadIntegerDef(QStringLiteral("WorkSpaceSize"), WorkSpaceSize());
    m_storedWorkSpaceSize = vertical && stored < 2 ? 1 : stored;
    ApplyWorkSpaceSize();
    lstWorkSpace->setVisible(workSpace);
    mnuWorkSpace->setChecked(workSpace);

    const bool taskBar = reg.ReadBoolDef(QStringLiteral("TaskBar"), true);
    const bool statusBar = reg.ReadBoolDef(QStringLiteral("StatusBar"), true);
    scrTask->setVisible(taskBar);
    mnuTaskBar->setChecked(taskBar);
    stsMain->setVisible(statusBar);
    mnuStsbar->setChecked(statusBar);

    m_barPlaces.clear();
    for (QToolBar *bar : std::as_const(m_bars))
        LoadToolBarLayout(bar);
    PlaceDockedToolBars();
    reg.CloseKey();
}

void TfrmMain::LoadToolBarLayout(QToolBar *bar)
{
    TdvRegistry &reg = *AppRegistry;
    const QString name = bar->objectName();
    const QRect rect = BytesRect(ReadBinaryValue(name + QLatin1String("Rect")), bar->geometry());
    const bool floating = reg.ReadBoolDef(name + QLatin1String("Float"), false);
    const bool visible = reg.ReadBoolDef(name + QLatin1String("Visible"), true);
    if (floating) {
        FloatToolBar(bar, rect);
    } else {
        if (bar->isWindow()) // floating until now: dock it again
            bar->setWindowFlags(Qt::Widget);
        m_barPlaces.append({bar, rect});
    }
    bar->setVisible(visible);
}

void TfrmMain::FloatToolBar(QToolBar *bar, const QRect &rect)
{
    // A tool bar floats as a tool window of its own, as when the user drags it out.
    bar->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    bar->setGeometry(rect);
}

void TfrmMain::PlaceDockedToolBars()
{
    // Docked bars form rows by their top and stand in a row by their left.
    std::stable_sort(m_barPlaces.begin(), m_barPlaces.end(),
                     [](const BarPlace &a, const BarPlace &b) {
                         if (a.rect.top() != b.rect.top())
                             return a.rect.top() < b.rect.top();
                         return a.rect.left() < b.rect.left();
                     });
    for (const BarPlace &place : std::as_const(m_barPlaces)) {
        const bool visible = !place.bar->isHidden();
        removeToolBar(place.bar);
        place.bar->setVisible(visible);
    }
    int rowTop = 0;
    bool first = true;
    for (const BarPlace &place : std::as_const(m_barPlaces)) {
        const bool visible = !place.bar->isHidden();
        if (!first && place.rect.top() > rowTop)
            addToolBarBreak(Qt::TopToolBarArea);
        rowTop = place.rect.top();
        first = false;
        addToolBar(Qt::TopToolBarArea, place.bar);
        place.bar->setVisible(visible);
    }
    m_barPlaces.clear();
}

void TfrmMain::SaveLayout()
{
    m_storedWorkSpaceSize = -1;
    TdvRegistry &reg = *AppRegistry;
    if (!reg.OpenKey(MainKey, true))
        return;
    int state = 0;
    if (windowState() & Qt::WindowMinimized)
        state = 1;
    else if (windowState() & Qt::WindowMaximized)
        state = 2;
    reg.WriteInteger(QStringLiteral("WindowState"), state);
    if (state == 0) {
        const QRect bounds = geometry();
        reg.WriteInteger(QStringLiteral("Left"), pos().x());
        reg.WriteInteger(QStringLiteral("Top"), pos().y());
        reg.WriteInteger(QStringLiteral("Width"), bounds.width());
        reg.WriteInteger(QStringLiteral("Height"), bounds.height());
    }
    reg.WriteBool(QStringLiteral("TaskBar"), !scrTask->isHidden());
    reg.WriteBool(QStringLiteral("StatusBar"), !stsMain->isHidden());
    reg.WriteBool(QStringLiteral("WorkSpace"), !lstWorkSpace->isHidden());
    reg.WriteInteger(QStringLiteral("WorkSpaceStyle"), int(lstWorkSpace->ViewStyle()));
    reg.WriteInteger(QStringLiteral("WorkSpaceAlign"), m_workSpaceAlign);
    reg.WriteInteger(QStringLiteral("WorkSpaceSize"), WorkSpaceSize());
    for (QToolBar *bar : std::as_const(m_bars))
        SaveToolBarLayout(bar);
    reg.CloseKey();
}

void TfrmMain::SaveToolBarLayout(QToolBar *bar)
{
    TdvRegistry &reg = *AppRegistry;
    const QString name = bar->objectName();
    // geometry() of a floating bar is its window's place on the screen.
    reg.WriteBinaryData(name + QLatin1String("Rect"), RectBytes(bar->geometry()));
    reg.WriteBool(name + QLatin1String("Visible"), !bar->isHidden());
    reg.WriteBool(name + QLatin1String("Float"), bar->isFloating());
}
