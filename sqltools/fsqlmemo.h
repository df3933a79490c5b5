// The job-step SQL editor "SQLコマンドの編集": the Transact-SQL command of one Agent job step,
// edited in the text editor dialog and checked by the server without being run (SET NOEXEC)
// in the step's database. Its place is remembered under "GUI\COMMENT" with the text editor
// dialog's.
#pragma once

#include "tables/fmemo.h"

#include <QString>
#include <QStringList>

class QPushButton;
class TfrmObject;

class TfrmSqlMemo : public TfrmMemo
{
    Q_OBJECT

public:
    TfrmSqlMemo(QWidget *owner, TfrmObject *browser, const QString &database);

    QPushButton *btnAnalyze = nullptr; // "解析"

    // The database the check runs in: the step's, or "master" when it has none.
    QString JobDatabase() const { return m_database; }

    // Edits the command in place (only on OK, where every line that reads exactly "go" in any
    // case becomes "go "). Returns 1 for OK, 2 for Cancel.
    static int Execute(TfrmObject *browser, const QString &database, QString &command);

    // The syntax check: "USE" of the database, "SET NOEXEC ON", the text's batches, "SET
    // NOEXEC OFF" in every case; the first refused batch shows its error (warning), a check
    // without error "コマンドが正常に解析されました。". A refused "USE" or "SET NOEXEC ON"
    // propagates (after "SET NOEXEC OFF").
    void btnAnalyzeClick();

    // The batches of the check: a line that, with its trailing blanks and control characters
    // removed and in lower case, reads "go" ends a batch; a batch of at least one collected
    // line (an empty line counts) is its lines joined by CR-LF.
    static QStringList Batches(const QString &text);
    // The text as OK returns it: lines reading exactly "go" in any case become "go ", the
    // lines joined by CR-LF.
    static QString OkText(const QString &text);

private:
    TfrmObject *m_browser;
    QString m_database;
};
