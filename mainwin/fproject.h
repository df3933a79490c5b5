// The dialog that chooses the databases the object tree shows in its third mode.
#pragma once

#include <QDialog>

class QListWidget;
class QPushButton;
class TfrmObject;

class TfrmProject : public QDialog
{
    Q_OBJECT

public:
    // Fills the list from the object list window's databases, ticks the stored choice, shows
    // the dialog and, when confirmed, stores the ticked names; true when confirmed.
    static bool Execute(TfrmObject *owner);

    explicit TfrmProject(TfrmObject *owner);

    QListWidget *chkUserList = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

    // The ticked names, in list order.
    QStringList CheckedNames() const;
    void btnOkClick();

private:
    TfrmObject *m_owner;
};
