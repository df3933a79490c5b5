// The options of the source search: the word, which objects to search and whether letter case
// counts.
#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QPushButton;
class TdvRadioGroup;
class TdvStrEdit;

class TfrmGrep : public QDialog
{
    Q_OBJECT

public:
    // The scopes in the dialog's order.
    enum { SelectedObjects = 0, ListedObjects = 1, NodeObjects = 2, AllObjects = 3 };

    // Presets the word and the scope and shows the dialog; on "開始" the typed word (upper-cased
    // when letter case does not count), the scope and the case box come back.
    static bool Execute(QString &word, int &scope, bool &caseSensitive);

    explicit TfrmGrep(QWidget *owner = nullptr);

    TdvStrEdit *txtGrepWord = nullptr;
    TdvRadioGroup *rdoObject = nullptr;
    QCheckBox *chkCharCase = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

    void btnOkClick();

protected:
    void showEvent(QShowEvent *event) override;
};
