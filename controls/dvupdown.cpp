/*
 * Drives the value of an attached numeric edit from two stacked, auto-repeating arrow buttons and,
 * through an event filter on the edit, from its Up and Down keys. The value lives only in the
 * edit: Position reads and clamps it, SetPosition clamps and writes it, and Step combines the two,
 * so nothing changes until SetAssociate has attached an edit. The filter also keeps the spinner's
 * enabled state equal to the edit's.
 */
#include "dvupdown.h"

#include "dvcontrols.h"

#include <QEvent>
#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>

TdvUpDown::TdvUpDown(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_up = new QToolButton(this);
    m_up->setArrowType(Qt::UpArrow);
    m_down = new QToolButton(this);
    m_down->setArrowType(Qt::DownArrow);
    for (QToolButton *button : {m_up, m_down}) {
        // The buttons never take focus, so the edit keeps the caret while it is being stepped.
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoRepeat(true);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        button->setFixedWidth(16);
        layout->addWidget(button);
    }
    connect(m_up, &QToolButton::clicked, this, [this] { Step(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { Step(-1); });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

QSize TdvUpDown::sizeHint() const
{
    // The spinner matches the height of its edit, or 22 pixels when none is attached.
    const int height = m_edit ? m_edit->sizeHint().height() : 22;
    return {16, height};
}

void TdvUpDown::SetAssociate(TdvNumEdit *edit)
{
    // The filter is taken off the previous edit, so only the current edit's keys step the value.
    if (m_edit)
        m_edit->removeEventFilter(this);
    m_edit = edit;
    if (m_edit) {
        m_edit->installEventFilter(this);
        setEnabled(m_edit->isEnabled());
    }
    updateGeometry();
}

void TdvUpDown::SetRange(int min, int max)
{
    m_min = min;
    // A maximum below the minimum is raised to it. For example, SetRange(10, 5) gives the range
    // 10..10.
    m_max = qMax(min, max);
}

int TdvUpDown::Position() const
{
    // Without an edit, the position reads as the minimum.
    const int value = m_edit ? m_edit->GetAsInteger() : m_min;
    return qBound(m_min, value, m_max);
}

void TdvUpDown::SetPosition(int position)
{
    if (m_edit)
        m_edit->SetAsInteger(qBound(m_min, position, m_max));
}

void TdvUpDown::Step(int delta)
{
    if (!isEnabled())
        return;
    // The sum is clamped by SetPosition. For example, in 0..100 a value of 100 plus 1 stays at
    // 100.
    SetPosition(Position() + delta);
    if (m_edit)
        m_edit->selectAll();
}

bool TdvUpDown::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit) {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            // Keypad arrows carry KeypadModifier, so that flag is ignored. Any other modifier
            // leaves the key to the edit.
            if ((key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier
                && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
                Step(key->key() == Qt::Key_Up ? 1 : -1);
                // The key is consumed so the edit does not also act on it.
                return true;
            }
        } else if (event->type() == QEvent::EnabledChange) {
            setEnabled(m_edit->isEnabled());
        }
    }
    return QWidget::eventFilter(watched, event);
}
