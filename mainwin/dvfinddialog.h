// The find and replace dialogs of the edit menu: modeless windows of their own (so the main
// window's shortcuts never reach them) that tell the main window what to find and replace. The
// search itself is the main window's (the focused SQL editor's).
#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TdvFindDialog : public QDialog
{
    Q_OBJECT

public:
    enum TKind { fdFind, fdReplace };
    TdvFindDialog(TKind kind, QWidget *parent);

    TKind Kind() const { return m_kind; }
    QString FindText() const;
    void SetFindText(const QString &text);
    QString ReplaceText() const;
    void SetReplaceText(const QString &text);
    bool MatchCase() const;
    void SetMatchCase(bool on);
    // The direction choice (hidden in both dialogs; the find dialog starts downward).
    bool Down() const;

    // Shows the dialog (again) in front, with its find text selected.
    void Execute();

    QLineEdit *txtFind = nullptr;
    QLineEdit *txtReplace = nullptr; // the replace dialog only
    QCheckBox *chkWholeWord = nullptr; // hidden
    QCheckBox *chkMatchCase = nullptr;
    QGroupBox *grpDirection = nullptr; // hidden
    QRadioButton *rdoUp = nullptr;
    QRadioButton *rdoDown = nullptr;
    QPushButton *btnFindNext = nullptr;
    QPushButton *btnReplace = nullptr;    // the replace dialog only
    QPushButton *btnReplaceAll = nullptr; // the replace dialog only
    QPushButton *btnCancel = nullptr;

signals:
    // The find-next button.
    void Find();
    // The replace button (all = false) and the replace-all button (all = true).
    void Replace(bool all);

private:
    void UpdateButtons();

    TKind m_kind;
};
