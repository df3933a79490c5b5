// The base of every object, definition, tool and administration window: an MDI child of the
// main window that belongs to one object list window (its browser) and uses that window's
// connection. It binds the window's queries to the connection, keeps a button on the task bar,
// tracks IsNew and Changed, asks to compile a changed window before it closes, routes the
// program messages to virtual operations and builds the schema and database prefixes of
// generated SQL.
#pragma once

#include "fmain.h"
#include "fobject.h"

#include "platform/exceptions.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include <cstdint>
#include <functional>

class QAction;
class QComboBox;
class QKeyEvent;
class QMenu;
class QTabWidget;
class QToolBar;
class TCodeAssistEvent;
class TdvMemo;

class TdvForm : public QWidget
{
    Q_OBJECT

public:
    // The owner is an object list window, the main window or another TdvForm; the window is
    // freed with its owner. Descendants build their controls and then call Setup().
    explicit TdvForm(QObject *owner);
    ~TdvForm() override;

    TfrmObject *Browser() const { return m_browser; }
    // The object list window an owner stands for: the owner itself when it is one, the main
    // window's current one for the main window, a window's own for a TdvForm; else nullptr.
    static TfrmObject *BrowserOf(QObject *owner);
    void SetBrowser(TfrmObject *browser);
    QObject *Owner() const { return m_owner; }

    uint8_t ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(uint8_t code);
    void UpdateIcon(uint8_t code);

    bool IsNew() const { return m_isNew; }
    void SetIsNew(bool value);
    bool Changed() const { return m_changed; }
    void SetChanged(bool value)
    {
        m_changed = value;
        emit StateChanged();
    }

    bool ScriptMode = false;
    QTabWidget *PageControl = nullptr;
    QToolButton *TaskButton() const { return m_taskButton; }

    void CreateTaskButton();
    void SetTaskCaption(const QString &text);
    void TaskButtonClick();

    // Ctrl+PageUp / Ctrl+PageDown switch pages; true when the key was consumed.
    bool FormKeyDown(QKeyEvent *event);

    QString QualifySchema(const QString &name) const { return QualifySchemaFor(name, name); }
    QString QualifySchemaFor(const QString &name, const QString &reference) const;
    QString QualifyDatabase(const QString &name) const { return QualifyDatabaseFor(name, name); }
    QString QualifyDatabaseFor(const QString &name, const QString &reference) const;

    // The close query: the window's own answer, then the compile question for a changed window.
    bool CloseQuery();
    void Activate();

    // The six operations descendants override (empty here).
    virtual void ChangedIsNew() {}
    virtual void Compile(QObject *sender) { Q_UNUSED(sender); }
    virtual void Reload(QObject *sender) { Q_UNUSED(sender); }
    virtual void DBChange(QObject *sender) { Q_UNUSED(sender); }
    virtual void LoadLayout() {}
    virtual void SaveLayout() {}
    // WM_CODEASSIST from one of the window's editors; a window with completion accepts it and
    // calls RunCodeAssistFor (nothing here).
    virtual void WMCodeAssist(TCodeAssistEvent *event) { Q_UNUSED(event); }

    // The text of a task-bar caption: more than 12 bytes of the Japanese ANSI text are cut
    // to 12 bytes (never inside a double-byte character) and "…".
    static QString TaskCaptionText(const QString &text);
    // The longest head of the text that takes at most `bytes` bytes of the Japanese ANSI code
    // page (ASCII and half-width katakana one byte, any other character two); a character,
    // and a pair of surrogates, is never split.
    static QString AnsiLeft(const QString &text, int bytes);

    // Opens one window of class T under a caption: an open one with that caption comes to the
    // front and the silent abort ends the opening; otherwise `make` builds the window, `start`
    // runs (a failure frees the window again and propagates) and the window is shown in front.
    template<class T>
    static T *OpenUnique(const QString &caption, const std::function<T *()> &make,
                         const std::function<void(T *)> &start)
    {
        if (frmMain && frmMain->FindChildForm<T>(caption, true))
            throw EAbort();
        T *form = make();
        try {
            start(form);
        } catch (...) {
            form->Discard();
            throw;
        }
        form->ShowInFront();
        return form;
    }

    // The window's frame (the MDI sub-window) or the window itself.
    QWidget *Frame();
    // Shows the window in front, or, after a failed creation, frees it.
    void ShowInFront();
    void Discard();

signals:
    // IsNew or Changed was set: the window's commands follow them.
    void StateChanged();

protected:
    // The end of the construction: controls, browser and bound queries, layout.
    void Setup();
    void InitControls();
    void BindQueries();
    // The shared code completion for `editor` on the connection of the object list window:
    // its server version and default schema, and `database` (the connection's database when
    // empty), through `query`, a query of the window on that connection.
    void RunCodeAssistFor(TCodeAssistEvent *event, TdvMemo *editor, TdvSQLQuery *query,
                          const QString &database = QString());
    // The window's own close answer (the close query handler); true lets it close.
    virtual bool OnCloseQuery() { return true; }

    // --- Parts of the MDI windows ---------------------------------------------------------
    // The command tool bar (captions beside the images), its buttons (width 78 at the first
    // show), a label before a combo box, a query of the window.
    QToolBar *CreateCommandBar();
    QToolButton *AddCommandButton(QToolBar *bar, const char *name, QAction *action);
    QToolButton *AddCommandButton(QToolBar *bar, const char *name, const QString &caption,
                                  const QString &hint, int image);
    static QWidget *LabelledBox(QWidget *parent, const QString &caption, QComboBox *combo);
    TdvSQLQuery *CreateQuery(const char *name);
    // Adds the window to the main window's MDI area, sized to the designed client size.
    void PlaceInMainWindow(int clientWidth, int clientHeight);
    // "Width" and "Height" of the open layout key, only in the normal window state.
    void LoadFrameSize();
    void SaveFrameSize();
    // "\Software\Korvane\DVSR\GUI\" + key.
    static QString LayoutKey(const QString &key);
    // The frame size alone under "GUI\" + key.
    void LoadFrameLayout(const QString &key);
    void SaveFrameLayout(const QString &key);
    // The window's menu in the main menu bar, visible while the window is active; freed
    // with the window.
    void MergeMenu(QMenu *menu);
    // The command buttons take the width 78 at the first show.
    QList<QToolButton *> CommandButtons;
    // Runs once, at the first show, when the window has its size.
    virtual void FirstShow() {}
    void showEvent(QShowEvent *event) override;

    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void DoClose();
    void SwitchPage(int step);

    QPointer<QObject> m_owner;
    QPointer<TfrmObject> m_browser;
    uint8_t m_imageIndex = 0;
    bool m_isNew = false;
    bool m_changed = false;
    QPointer<QToolButton> m_taskButton;
    QPointer<QMenu> m_menu;
    bool m_shown = false;
};
