// What the tool windows owned by the main window share (the administration lists, the
// monitors, the bulk copy front end): a connection combo of their own over the main window's
// connection captions, with its broadcast rule; the captions. The window's place, size and menu
// in the main window and the command tool bar come with TdvForm.
#pragma once

#include "mainwin/dvform.h"

#include <QString>

class QEvent;

#include <functional>

class QComboBox;

class TdvToolForm : public TdvForm
{
    Q_OBJECT

public:
    // The connection caption of an object list window: user, " @ ", server, "." and database,
    // each trimmed.
    static QString ConnectionCaption(const TfrmObject *browser);

protected:
    // Owned by the main window.
    TdvToolForm();

    // The combo takes the main window's connection entries (caption and object list window)
    // and selects the entry of `preferred` (or else the first with `caption`).
    static void FillConnections(QComboBox *combo, const QString &caption,
                                const TfrmObject *preferred = nullptr);
    static TfrmObject *SelectedConnection(const QComboBox *combo);
    // The connection broadcast: the entries are taken again and the shown caption selected
    // again; without it (or without any connection) the window closes (false). A window whose
    // object list window has left the main combo is bound to the entry that has its caption.
    bool RefreshConnections(QComboBox *combo);
    // Caption: prefix + the connection caption with database; task bar: without it.
    void SetCaptions(const QString &prefix);
    // The keys of a list: Enter runs `open`, Delete runs `remove`; true when the event was
    // such a key press (the caller then takes it).
    static bool RunListKey(QEvent *event, const std::function<void()> &open,
                           const std::function<void()> &remove);

    // The opening of a tool window T (a friend of TdvToolForm) for an object list window: an
    // open one captioned T::Prefix and the connection caption comes to the front and the
    // opening ends with the silent abort; otherwise T is built, started and shown.
    template<class T>
    static T *OpenToolForm(TfrmObject *browser, const std::function<void(T *)> &start)
    {
        if (!browser || !frmMain)
            throw EAbort();
        return OpenUnique<T>(
            T::Prefix + ConnectionCaption(browser), [] { return new T(); }, start);
    }
    // The start of a tool window: bound to the browser, its task-bar button, the captions with
    // the prefix, the icon, and the connection combo on the browser's entry.
    void StartToolForm(TfrmObject *browser, const QString &prefix, int image, QComboBox *combo);
};
