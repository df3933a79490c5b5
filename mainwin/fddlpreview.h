// The DDL preview: the script a definition window is about to run, shown read-only before it
// runs (while the option ShowDDL is on), with start, save to a file and cancel.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QPushButton;
class TdvCheckBox;
class TdvMemo;

class TfrmDDLPreview : public QDialog
{
    Q_OBJECT

public:
    // True at once while ShowDDL is off. Otherwise shows the script, with "use [database]" and
    // "go" first when a database is given (a repeated identical "use" block removed): true
    // when the user started it (the lines then hold the shown text, one line per entry), false
    // when cancelled (the lines as they were). Name and owner make the caption and the
    // proposed file name.
    static bool Preview(QStringList &lines, const QString &database, const QString &name,
                        const QString &owner);
    // The same for a script with secrets in it: `shown` is the script as it may be shown (the
    // secrets masked, line for line as in `lines`). The preview shows that text; on start
    // both lists take the form that runs (split into lines, the "use" block first, a repeated
    // one removed) and the real text never reaches the screen or the "&SQL出力" file. When the
    // user edited the preview, the edited text runs, each masked line left as it was getting
    // its real text back.
    static bool Preview(QStringList &lines, QStringList &shown, const QString &database,
                        const QString &name, const QString &owner);

    // The script as the preview shows it: every entry split at its line breaks, the "use"
    // block first for a database, a repeated identical "use" block removed.
    static QStringList PreviewLines(const QStringList &lines, const QString &database);

    TfrmDDLPreview(QWidget *owner, const QString &name, const QString &schema);

    TdvMemo *txtLog = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnCancel = nullptr;
    TdvCheckBox *chkModifySource = nullptr;

    // owner "." name ".sql", or name ".sql" without an owner.
    QString ProposedFileName() const;
    // "&SQL出力": asks for a file and writes the shown text to it.
    void btnSaveClick();

    void LoadLayout();
    void SaveLayout();

private:
    void CreateControls();

    QString m_name;
    QString m_owner;
};
