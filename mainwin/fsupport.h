// The support information dialog "サポート情報": the program's version and path, the operating
// system, the user's strongest group and the PATH variable, to read, copy or print.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QAction;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QToolBar;
class QToolButton;

// Who the running process is: whether it runs as root, and the names of its groups.
struct TUserIdentity
{
    bool Root = false;
    QStringList Groups;
};

class TfrmSupport : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmSupport(QWidget *owner);
    ~TfrmSupport() override;

    // Creates the dialog with the main window as owner, fills the text and shows it modally.
    static int Execute();

    // Whether the process belongs to the built-in group of a relative identifier (544
    // Administrators, 547 Power Users, 545 Users ...), mapped to this system: root is an
    // administrator, a member of "sudo", "wheel" or "adm" a power user, every user a user; the
    // other groups have no counterpart here.
    static bool IsMemberOf(int RID);
    static bool IsMemberOf(int RID, const TUserIdentity &identity);
    // The running process's identity; raises when the system cannot tell.
    static TUserIdentity CurrentIdentity();
    // The name of the first group of the table that holds; "Unknown" when none does or the
    // test raises.
    static QString GroupName(const std::function<bool(int)> &isMemberOf);
    // The system's name and version from the text of its release information (os-release);
    // "Unknown" when it names none.
    static QString OSNameOf(const QString &releaseText);
    // The running system's name and version.
    static QString OSName();
    // The lines of the text: version, path, system, group and PATH (none when unset).
    static QStringList SupportLines(const QString &version, const QString &programPath,
                                    const QString &osName, const QString &groupName,
                                    const std::optional<QString> &path);

    QToolBar *tolCmd = nullptr;
    QToolButton *btnOutput = nullptr;
    QAction *actOutput = nullptr;
    QMenu *popOutput = nullptr;
    QAction *actCopy = nullptr;
    QAction *actPrint = nullptr;
    QPlainTextEdit *txtSupport = nullptr;
    QPushButton *btnOK = nullptr;

    // Fills the memo with the running program's information.
    void FillText();

    void actExitExecute();
    void actOutputExecute();
    void actCopyExecute();
    void actPrintExecute();
};
