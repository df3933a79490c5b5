// Help routing: the help requests of the program (help buttons and F1 by the window's help
// context number, the help commands of the main window, the question-mark button's popups) go
// to the HTML pages of the help folder beside the program (AppDir + "help/"), opened in the
// desktop's browser. A context without a page of its own opens the index page; a popup request
// without a page shows the context's text from the folder's "cshelp.txt".
#pragma once

#include <QObject>
#include <QPoint>
#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

// Help commands of the classic help interface.
inline constexpr int HELP_CONTEXT = 1;
inline constexpr int HELP_CONTENTS = 3;
inline constexpr int HELP_CONTEXTPOPUP = 8;
inline constexpr int HELP_FINDER = 11;
inline constexpr int HELP_SETPOPUP_POS = 13;

// The help context number of a window or control (0 = none), kept as its property
// "HelpContext"; HelpContextOf looks up the parents until one has a number.
void SetHelpContext(QWidget *widget, int context);
int HelpContextOf(const QWidget *widget);

class THTMLHelp : public QObject
{
    Q_OBJECT

public:
    // Installs itself as the application's help handler (F1 and the question-mark button of
    // every window reach it).
    explicit THTMLHelp(QObject *parent = nullptr);
    ~THTMLHelp() override;

    int Cookie = -1; // -1 until the first request
    QPoint PopupPos; // where the next text popup appears
    // The help file: the index page of the help folder unless set.
    QString HelpFile;

    QString EffectiveHelpFile() const;
    // The page a context opens (the index page for a context without a page of its own).
    QString PageOfContext(int context) const;
    // The text of a context in the folder's "cshelp.txt" (empty when it has none).
    QString PopupText(int context) const;

    // The help handler: Command and Data as the classic help interface gives them. Always
    // false; CallHelp becomes false whenever the request was ours.
    bool HelpHandler(int Command, qint64 Data, bool &CallHelp);

    // Opens a page (QDesktopServices unless a test set an opener); returns success.
    using TOpener = std::function<bool(const QUrl &)>;
    static TOpener SetOpener(TOpener opener);
    // Shows a text popup (QWhatsThis unless a test set a popup hook).
    using TPopup = std::function<void(const QPoint &, const QString &)>;
    static TPopup SetPopup(TPopup popup);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool showPage(const QString &path);
};

// Opens the help page of a context, as the help button of a dialog does (through the program's
// help routing when it is installed).
void ShowHelpContext(int context);

// The context number -> page table of the help folder (file names relative to it).
QString HelpPageFile(int context);
