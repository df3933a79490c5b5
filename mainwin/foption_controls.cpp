/*
 * Implements the shared pieces of the option dialogs: a radio group whose buttons carry their
 * index as the button-group id, helpers that filter font families and select list entries, folder
 * and file pickers run through ExecModalDialog, and the OK/Cancel/Help button row. The free
 * functions keep no state of their own; each works only on the widgets or strings it is given.
 * NameFiltersOf turns the "text|pattern" filter form into the name filters that ChooseExistingFile
 * hands to its dialog.
 */
#include "foption_controls.h"

#include "controls/dvhelp.h"
#include "core/dvmsgbox.h"

#include <QButtonGroup>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

TdvRadioGroup::TdvRadioGroup(const QString &caption, const QStringList &items, QWidget *parent,
                             int columns)
    : QGroupBox(caption, parent)
    , m_group(new QButtonGroup(this))
{
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(8, 4, 8, 6);
    layout->setVerticalSpacing(2);
    // Guards the division and modulo below against a zero or negative column count.
    columns = qMax(1, columns);
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new QRadioButton(items.at(i), this);
        // The id equals the position in items, so checkedId() in ItemIndex gives the 0-based index
        // directly, and -1 when no button is checked.
        m_group->addButton(button, i);
        m_buttons.append(button);
        // Buttons fill the grid row by row: with 2 columns, index 3 goes to row 1, column 1.
        layout->addWidget(button, i / columns, i % columns);
    }
    // Only idClicked, which follows a click, raises Click; the setChecked calls in SetItemIndex do
    // not emit it.
    connect(m_group, &QButtonGroup::idClicked, this, [this] { emit Click(); });
}

int TdvRadioGroup::ItemIndex() const
{
    return m_group->checkedId();
}

void TdvRadioGroup::SetItemIndex(int index)
{
    // QList::value returns nullptr for an index out of range, -1 included, so such an index falls
    // through to clearing every button.
    if (QRadioButton *button = m_buttons.value(index)) {
        button->setChecked(true);
        return;
    }
    // No choice: the exclusive group keeps one button checked unless it lets go for a moment.
    m_group->setExclusive(false);
    for (QRadioButton *button : m_buttons)
        button->setChecked(false);
    m_group->setExclusive(true);
}

bool IsFixedPitchFamily(const QString &family)
{
    if (QFontDatabase::isFixedPitch(family))
        return true;
    // The Japanese fixed-pitch fonts are "dual" width (a kanji takes two columns), which the
    // font database does not count as fixed: their letters are all one width.
    const QFontMetricsF metrics{QFont(family)};
    // A family with no width for M is rejected; otherwise i and W must match it, which a
    // proportional font fails.
    const qreal width = metrics.horizontalAdvance(u'M');
    return width > 0 && metrics.horizontalAdvance(u'i') == width
           && metrics.horizontalAdvance(u'W') == width;
}

QStringList ScreenFontFamilies(bool fixedOnly)
{
    QStringList families;
    for (const QString &family : QFontDatabase::families()) {
        // Skips the vertical families and those the font database marks as private, before the
        // costlier pitch test.
        if (family.startsWith(u'@') || QFontDatabase::isPrivateFamily(family))
            continue;
        if (fixedOnly && !IsFixedPitchFamily(family))
            continue;
        families << family;
    }
    return families;
}

bool SelectListEntry(QListWidget *list, const QString &name)
{
    // The match is exact, so a stored name that differs only in case selects nothing.
    const QList<QListWidgetItem *> found = list->findItems(name, Qt::MatchExactly);
    if (found.isEmpty()) {
        list->clearSelection();
        // Dropping the current row as well leaves neither the selection nor the current item on an
        // older entry.
        list->setCurrentRow(-1);
        return false;
    }
    list->setCurrentItem(found.constFirst());
    list->scrollToItem(found.constFirst());
    return true;
}

QString SelectedListEntry(const QListWidget *list)
{
    const QList<QListWidgetItem *> selected = list->selectedItems();
    return selected.isEmpty() ? QString() : selected.constFirst()->text();
}

QString ChooseFolder(QWidget *parent, const QString &caption, const QString &start)
{
    QFileDialog dialog(parent, caption, start);
    dialog.setObjectName(QStringLiteral("dlgFolder"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // A cancelled dialog and an accepted one with no selection both give an empty string.
    if (ExecModalDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

QStringList NameFiltersOf(const QString &filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    // Takes the parts in pairs, and a trailing text without its pattern is dropped. Example: "SQL
    // (*.sql)|*.sql;*.txt|All|*.*" gives "SQL(*.sql *.txt)" and "All(*)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString text = parts.at(i);
        // "*.*" of the stored filters means every file here, names without a dot too.
        QString patterns
            = parts.at(i + 1) == QLatin1String("*.*") ? QStringLiteral("*") : parts.at(i + 1);
        patterns.replace(u';', u' ');
        // A pattern list already in the text is cut off so it is not shown twice; open > 0 keeps a
        // text that starts with "(" whole.
        const qsizetype open = text.lastIndexOf(u'(');
        if (open > 0 && text.endsWith(u')'))
            text.truncate(open);
        filters << text.trimmed() + u'(' + patterns + u')';
    }
    return filters;
}

QString ChooseExistingFile(QWidget *parent, const QString &fileName, const QString &filter)
{
    QFileDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("dlgOpen"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setNameFilters(NameFiltersOf(filter));
    dialog.setSizeGripEnabled(true);
    if (!fileName.isEmpty())
        dialog.selectFile(fileName);
    if (ExecModalDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

QHBoxLayout *CreateDialogButtons(QDialog *dialog, QPushButton *&ok, QPushButton *&cancel,
                                 QPushButton *&help, int helpContext)
{
    ok = new QPushButton(QStringLiteral("OK"), dialog);
    ok->setObjectName(QStringLiteral("btnOK"));
    // Enter presses OK; its clicked handler is left to the caller, so OK does not close the dialog
    // by itself.
    ok->setDefault(true);
    cancel = new QPushButton(QStringLiteral("キャンセル"), dialog);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    help = new QPushButton(QStringLiteral("ヘルプ"), dialog);
    help->setObjectName(QStringLiteral("btnHelp"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // The help context is captured by value when the row is built.
    QObject::connect(help, &QPushButton::clicked, dialog,
                     [helpContext] { ShowHelpContext(helpContext); });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(help);
    return buttons;
}
