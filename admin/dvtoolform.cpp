/*
 * Connection handling for tool windows. Each window's combo copies the main window's connection
 * entries, whose item data is the object list window. The window stays bound to one object list
 * window through Browser and SetBrowser. StartToolForm must run first, since the captions read the
 * bound browser.
 */
#include "dvtoolform.h"

#include "mainwin/fmain.h"
#include "mainwin/fobject.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QSignalBlocker>

TdvToolForm::TdvToolForm()
    : TdvForm(frmMain)
{}

QString TdvToolForm::ConnectionCaption(const TfrmObject *browser)
{
    return browser ? browser->MakeConnCaption(QString(), QString(), true) : QString();
}

void TdvToolForm::FillConnections(QComboBox *combo, const QString &caption,
                                  const TfrmObject *preferred)
{
    // Signals are blocked so that clearing and reselecting fire no change handlers.
    const QSignalBlocker blocker(combo);
    combo->clear();
    if (!frmMain)
        return;
    const QComboBox *main = frmMain->cmbDBName;
    int chosen = -1;
    for (int i = 0; i < main->count(); ++i) {
        combo->addItem(main->itemText(i), main->itemData(i));
        if (main->itemText(i).trimmed() != caption.trimmed())
            continue;
        const bool isPreferred = preferred && main->itemData(i).value<QObject *>() == preferred;
        // The first entry with the caption wins unless a later one belongs to `preferred`; with no
        // match the combo has no selection.
        if (chosen < 0 || isPreferred)
            chosen = i;
    }
    combo->setCurrentIndex(chosen);
    // A caption longer than the box shows whole in its list and its hint.
    combo->view()->setMinimumWidth(combo->view()->sizeHintForColumn(0) + 24);
    combo->setToolTip(combo->currentText());
}

TfrmObject *TdvToolForm::SelectedConnection(const QComboBox *combo)
{
    const int index = combo->currentIndex();
    // Item data that is not an object list window gives null.
    return index < 0 ? nullptr
                     : qobject_cast<TfrmObject *>(combo->itemData(index).value<QObject *>());
}

bool TdvToolForm::RefreshConnections(QComboBox *combo)
{
    const QString shown = combo->currentText();
    FillConnections(combo, shown, Browser());
    // An empty main list, a caption that is no longer listed, or an empty shown text closes the
    // window.
    if (!frmMain || frmMain->cmbDBName->count() == 0 || combo->currentIndex() < 0
        || shown.isEmpty()) {
        QWidget *frame = Frame();
        frame->close();
        return false;
    }
    // The object list window this one is bound to may have gone while another one of the same
    // caption stays: the monitor goes on with that one.
    bool listed = false;
    // The entries are searched for the bound object list window; if it is gone, the window is
    // rebound to the entry selected by caption.
    for (int i = 0; i < combo->count(); ++i)
        listed = listed || combo->itemData(i).value<QObject *>() == Browser();
    if (!listed)
        SetBrowser(SelectedConnection(combo));
    return true;
}

void TdvToolForm::SetCaptions(const QString &prefix)
{
    TfrmObject *browser = Browser();
    if (!browser)
        return;
    setWindowTitle(prefix + browser->MakeConnCaption(QString(), QString(), true));
    SetTaskCaption(browser->MakeConnCaption(QString(), QString(), false));
}

void TdvToolForm::StartToolForm(TfrmObject *browser, const QString &prefix, int image,
                                QComboBox *combo)
{
    // Binding comes first because SetCaptions returns early without a bound browser.
    SetBrowser(browser);
    CreateTaskButton();
    SetCaptions(prefix);
    UpdateIcon(uint8_t(image));
    FillConnections(combo, ConnectionCaption(browser), browser);
}

bool TdvToolForm::RunListKey(QEvent *event, const std::function<void()> &open,
                             const std::function<void()> &remove)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent *>(event)->key();
    // Return and the keypad's Enter both open; other keys and other events are left to the caller.
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        open();
    else if (key == Qt::Key_Delete)
        remove();
    else
        return false;
    return true;
}
