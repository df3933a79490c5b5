// The small dialog that asks for one value, optionally a target owner and options: the record
// count "レコード件数", the line number "指定行" and the new name "新規オブジェクト名" with the
// target owner "コピー先所有者".
#pragma once

#include "core/dvmsgbox.h"

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLineEdit;

class TfrmInputName : public QDialog
{
    Q_OBJECT

public:
    TfrmInputName(const QString &Caption, const QString &Prompt, const QString &Value, bool Numeric,
                  const QString &Owner, const QStringList &Owners, const TCheckEntries &Options,
                  QWidget *parent = nullptr);

    QLineEdit *txtValue = nullptr; // a TdvNumEdit when numeric, else a plain edit
    QComboBox *cmbOwner = nullptr; // only with owners
    QList<QWidget *> chkOptions;   // the option boxes "Check0", "Check1", ...
};

// Shows the dialog modally. On OK: Value := the edit's text, Owner := the owner box's text
// (with owners), each option variable := its box's state; returns true. Otherwise nothing
// changes and the result is false.
bool InputNameDialog(const QString &Caption, const QString &Prompt, QString &Value, bool Numeric,
                     QString &Owner, const QStringList &Owners, const TCheckEntries &Options);
