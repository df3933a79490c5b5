// The statistics dialog over the tables and views selected in an object list window: full or
// sampled UPDATE STATISTICS, or the removal of every statistics entry of each object, one
// object at a time on the object list window's connection.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

class QLabel;
class QPushButton;
class TdvNumEdit;
class TdvRadioButton;
class TfrmObject;

class TfrmAnalyze : public QDialog
{
    Q_OBJECT

public:
    // Shows the dialog modally for the owner's selection and frees it afterwards.
    static void Execute(TfrmObject *owner);

    explicit TfrmAnalyze(TfrmObject *owner);

    TdvRadioButton *rdoComp = nullptr;
    TdvRadioButton *rdoEst = nullptr;
    TdvRadioButton *rdoDel = nullptr;
    QLabel *lblSample = nullptr;
    TdvNumEdit *txtSample = nullptr;
    TdvRadioButton *rdoRows = nullptr;
    TdvRadioButton *rdoPer = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

    // The statement that lists the statistics of one object (parameters NAME, OWNER), after
    // the "use" of its database.
    static QString StatisticsListSQL();
    // The statements of one object: the full or sampled update, or the removal of one entry.
    static QString UpdateSQL(const QString &database, const QString &schema, const QString &name,
                             const QString &sample = QString(), bool percent = false);
    static QString DropSQL(const QString &database, const QString &schema, const QString &name,
                           const QString &statistics);

    void btnOkClick();
    void btnCancelClick();
    void OnClick();
    void rdoPerClick();

private:
    // The update of one object; errors propagate.
    void Update(const QString &database, const QString &schema, const QString &name,
                const QString &sample);
    // The removal of every statistics entry of one object; refused entries are skipped.
    void Drop(const QString &database, const QString &schema, const QString &name);

    QPointer<TfrmObject> m_owner;
};
