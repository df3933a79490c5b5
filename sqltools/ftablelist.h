// The table picker of the query designer: the tables, views and synonyms of one database and
// owner, filtered by kind and by a case-sensitive search text; the chosen names come back
// qualified and bracketed, ready for the designer.
#pragma once

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLineEdit;
class QListWidget;
class QToolButton;
class TdvSQLQuery;
class TfrmObject;

class TfrmTableList : public QDialog
{
    Q_OBJECT

public:
    // Shows the picker for the browser's connection and appends one qualified name per chosen
    // entry to Names; nothing when cancelled.
    static void Execute(TfrmObject *browser, QStringList &names);

    explicit TfrmTableList(TfrmObject *browser);
    ~TfrmTableList() override;

    QListWidget *lstTable = nullptr;
    QComboBox *cmbDatabase = nullptr;
    QComboBox *cmbOwner = nullptr;
    QLineEdit *txtFindTable = nullptr;
    QToolButton *btnOk = nullptr;
    QToolButton *btnExit = nullptr;
    QToolButton *btnTable = nullptr;
    QToolButton *btnView = nullptr;
    QToolButton *btnSynonym = nullptr;
    TdvSQLQuery *qryTable = nullptr;

    // Fills the database and owner lists and the names.
    void Prepare();
    void FillList();
    // The chosen names, qualified and bracketed.
    QStringList ChosenNames() const;
    void LoadLayout();
    void SaveLayout();

private:
    void KindClicked(QToolButton *button);
    TfrmObject *m_browser;
    QString m_listSQL;
};
