/*
 * Builds the status bar from a simple-text label placed first and a row of panel labels after it,
 * and routes status tips into them. The bar filters the events of its top-level window, and its
 * own event handler catches tips sent to the bar, so both paths end in ShowHint. watchWindow must
 * run again whenever the window may change, which the constructor, reparenting and showing all do.
 * Each panel keeps its nominal width in the "PanelWidth" property, so only the last panel
 * stretches while earlier ones stay fixed.
 */
#include "dvstatusbar.h"

#include <QEvent>
#include <QLabel>
#include <QStatusTipEvent>

TdvStatusBar::TdvStatusBar(QWidget *parent)
    : QStatusBar(parent)
{
    setSizeGripEnabled(false);
    m_simple = new QLabel(this);
    m_simple->setObjectName(QStringLiteral("SimpleText"));
    // The simple label stays hidden until simple mode is switched on, or until text is set while
    // there are no panels.
    m_simple->setVisible(false);
    addWidget(m_simple, 1);
    watchWindow();
}

int TdvStatusBar::AddPanel(int width, Qt::Alignment alignment)
{
    // The panel before the new one gets its fixed width back; the last one stretches.
    if (!m_panels.isEmpty()) {
        QLabel *previous = m_panels.last();
        // removeWidget also hides the label, so it is shown again below unless simple mode is on.
        removeWidget(previous);
        // Up to now this was the last, stretching panel. It is re-added with stretch 0 at its
        // stored width, so only the new panel takes the rest of the bar.
        previous->setFixedWidth(previous->property("PanelWidth").toInt());
        addWidget(previous, 0);
        previous->setVisible(!m_simplePanel);
    }
    auto *panel = new QLabel(this);
    panel->setObjectName(QStringLiteral("Panel%1").arg(m_panels.size()));
    panel->setProperty("PanelWidth", width);
    panel->setAlignment(alignment | Qt::AlignVCenter);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setMinimumWidth(width);
    addWidget(panel, 1);
    panel->setVisible(!m_simplePanel);
    m_panels.append(panel);
    // The index is the panel's position in the list. For example, the third panel added returns 2.
    return int(m_panels.size() - 1);
}

QString TdvStatusBar::PanelText(int index) const
{
    return index >= 0 && index < m_panels.size() ? m_panels.at(index)->text() : QString();
}

void TdvStatusBar::SetPanelText(int index, const QString &text)
{
    if (index >= 0 && index < m_panels.size())
        m_panels.at(index)->setText(text);
}

int TdvStatusBar::PanelWidth(int index) const
{
    return index >= 0 && index < m_panels.size()
               ? m_panels.at(index)->property("PanelWidth").toInt()
               : 0;
}

void TdvStatusBar::SetSimplePanel(bool on)
{
    m_simplePanel = on;
    m_simple->setVisible(on);
    for (QLabel *panel : m_panels)
        panel->setVisible(!on);
}

QString TdvStatusBar::SimpleText() const
{
    return m_simple->text();
}

void TdvStatusBar::SetSimpleText(const QString &text)
{
    m_simple->setText(text);
    // With panels present, the text only shows once SetSimplePanel(true) is called.
    if (m_panels.isEmpty())
        m_simple->setVisible(true);
}

bool TdvStatusBar::ShowHint(const QString &hint)
{
    if (!AutoHint)
        return false;
    // A hint "short|long" shows its long part.
    const qsizetype bar = hint.indexOf(u'|');
    const QString text = bar >= 0 ? hint.mid(bar + 1) : hint;
    if (OnHint) {
        OnHint(text);
        return true;
    }
    if (m_simplePanel || m_panels.isEmpty()) {
        SetSimpleText(text);
        return true;
    }
    // An index outside the panels, including the default -1, falls back to the last panel. For
    // example, with 3 panels and a hint panel of 5, the hint goes to panel 2.
    const int index
        = m_hintPanel >= 0 && m_hintPanel < m_panels.size() ? m_hintPanel : PanelCount() - 1;
    SetPanelText(index, text);
    return true;
}

void TdvStatusBar::watchWindow()
{
    QObject *target = window();
    if (target == m_watched)
        return;
    if (m_watched)
        m_watched->removeEventFilter(this);
    m_watched = target;
    // When the bar has no parent, window() is the bar itself, and it must not filter its own
    // events.
    if (m_watched && m_watched != this)
        m_watched->installEventFilter(this);
}

bool TdvStatusBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watched && event->type() == QEvent::StatusTip) {
        // Taken either way: with AutoHint off the bar shows no hint, and the window must not
        // put it over the panels as a temporary message.
        ShowHint(static_cast<QStatusTipEvent *>(event)->tip());
        return true;
    }
    // Returning true even when ShowHint declines keeps the tip away from the window's default
    // handling.
    return QStatusBar::eventFilter(watched, event);
}

bool TdvStatusBar::event(QEvent *event)
{
    // Reparenting or showing can change the top-level window, so the filter is moved to follow it.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        watchWindow();
    // If ShowHint declines because AutoHint is off, the event goes on to the base class.
    if (event->type() == QEvent::StatusTip
        && ShowHint(static_cast<QStatusTipEvent *>(event)->tip()))
        return true;
    return QStatusBar::event(event);
}
