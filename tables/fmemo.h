// The text editor dialog "文字列の編集": a long string (a cell of the data frame, a column
// comment) edited in a multi-line SQL editor. Its position and size are remembered under
// "GUI\COMMENT", shared with the comment check window and the job-step SQL editor.
#pragma once

#include <QDialog>
#include <QString>

class QPushButton;
class TdvMemo;

class TfrmMemo : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmMemo(QWidget *owner = nullptr);

    TdvMemo *txtComment = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

    // Edits the text in place; the text changes only on OK. Returns the modal result
    // (QDialog::Accepted, 1, for OK).
    static int Execute(QString &text);

    void btnOkClick();
    void btnCancelClick();
    // The caret to the end of the text.
    void FormActivate();

    // "\Software\Korvane\DVSR\GUI\COMMENT".
    static QString LayoutKey();

protected:
    bool event(QEvent *event) override;

private:
    bool m_activated = false;
};
