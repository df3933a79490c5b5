// The join dialog of the query designer: the column on each side of one link and the
// comparison between them; the link can also be deleted here.
#pragma once

#include <QDialog>

class QComboBox;
class QGroupBox;
class QButtonGroup;
class QPushButton;
class TdvSQLBuildConnect;

class TfrmSQLBldConnect : public QDialog
{
    Q_OBJECT

public:
    // Edits the link; true when the dialog ended with OK or with a delete (the link is then
    // freed and has left its designer).
    static bool Execute(TdvSQLBuildConnect *link, QWidget *owner = nullptr);

    explicit TfrmSQLBldConnect(QWidget *owner);

    TdvSQLBuildConnect *Connect = nullptr;
    QGroupBox *grpTable1 = nullptr;
    QComboBox *cmbColumn1 = nullptr;
    QGroupBox *rdoConnectType = nullptr;
    QButtonGroup *connectTypes = nullptr;
    QGroupBox *grpTable2 = nullptr;
    QComboBox *cmbColumn2 = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnDelete = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnHelp = nullptr;

    void Load(TdvSQLBuildConnect *link);
    // Writes the columns and the operator back and clears the outer-join mark.
    void Store();
    void btnDeleteClick();
};
