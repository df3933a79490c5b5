/*
 * Routes the program's help requests to HTML pages in the folder of the help file. An
 * application-wide event filter turns F1 and What's This events into HelpHandler calls, with a
 * context number found by walking up a widget's parents. HelpHandler maps that number to a page
 * through a fixed table; a popup request without a page shows a topic block read from a text file.
 * Pages and popups go through process-wide hooks that can be replaced, and ShowHelpContext uses
 * the most recently constructed THTMLHelp.
 */
#include "dvhelp.h"

#include "core/dvglobals.h"
#include "core/dvmsgbox.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QTextStream>
#include <QWhatsThis>
#include <QWidget>

namespace {

// One row of the context-to-page table; file is a name relative to the help folder.
struct HelpPage
{
    int context;
    const char *file;
};

// The pages of the help folder by context number.
const HelpPage kPages[] = {
    {100, "main.html"},           {200, "logon.html"},          {10100, "objectlist.html"},
    {20300, "scriptoption.html"}, {30100, "sql.html"},          {30200, "scriptrun.html"},
    {50100, "option.html"},       {50200, "editoroption.html"}, {50700, "ddlexec.html"},
    {50800, "ddlpreview.html"},   {20400, "print.html"},        {12100, "preview.html"},
};

const char *const kIndexPage = "index.html";
const char *const kPopupFile = "cshelp.txt";

// The hooks are function-local statics, so they exist on first use; an empty function means
// QDesktopServices or QWhatsThis is used instead.
THTMLHelp::TOpener &Opener()
{
    static THTMLHelp::TOpener opener;
    return opener;
}

THTMLHelp::TPopup &Popup()
{
    static THTMLHelp::TPopup popup;
    return popup;
}

// The help routing installed last (the main window's).
THTMLHelp *&CurrentHelp()
{
    // Each constructor sets this; a destructor clears it only while it still points at that
    // instance.
    static THTMLHelp *help = nullptr;
    return help;
}

} // namespace

// A linear search where the first match wins; an unknown context gives an empty string, which
// callers read as "no page of its own".
QString HelpPageFile(int context)
{
    for (const HelpPage &page : kPages)
        if (page.context == context)
            return QString::fromLatin1(page.file);
    return {};
}

void SetHelpContext(QWidget *widget, int context)
{
    if (widget)
        widget->setProperty("HelpContext", context);
}

int HelpContextOf(const QWidget *widget)
{
    // A missing property converts to 0, so only positive numbers count. For example, a line edit
    // without a number inside a dialog set to 50100 yields 50100.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const int context = w->property("HelpContext").toInt();
        if (context > 0)
            return context;
    }
    return 0;
}

THTMLHelp::THTMLHelp(QObject *parent)
    : QObject(parent)
{
    // Installed on the application, the filter sees the events of every object.
    if (qApp)
        qApp->installEventFilter(this);
    CurrentHelp() = this;
}

THTMLHelp::~THTMLHelp()
{
    if (qApp)
        qApp->removeEventFilter(this);
    if (CurrentHelp() == this)
        CurrentHelp() = nullptr;
}

void ShowHelpContext(int context)
{
    bool callHelp = true;
    if (THTMLHelp *help = CurrentHelp()) {
        help->HelpHandler(HELP_CONTEXT, context, callHelp);
        return;
    }
    // With no installed instance, a temporary one handles the request; for its lifetime it also
    // filters events and is the current help.
    THTMLHelp help;
    help.HelpHandler(HELP_CONTEXT, context, callHelp);
}

THTMLHelp::TOpener THTMLHelp::SetOpener(TOpener opener)
{
    // The previous hook is returned so that the caller can restore it.
    TOpener previous = std::move(Opener());
    Opener() = std::move(opener);
    return previous;
}

THTMLHelp::TPopup THTMLHelp::SetPopup(TPopup popup)
{
    TPopup previous = std::move(Popup());
    Popup() = std::move(popup);
    return previous;
}

QString THTMLHelp::EffectiveHelpFile() const
{
    if (!HelpFile.isEmpty())
        return HelpFile;
    // AppDir is used as a prefix as it stands. For example, "/opt/app/" gives
    // "/opt/app/help/index.html".
    const QString base = AppDir.isEmpty() ? QCoreApplication::applicationDirPath() + u'/' : AppDir;
    return base + QStringLiteral("help/") + QString::fromLatin1(kIndexPage);
}

QString THTMLHelp::PageOfContext(int context) const
{
    // The folder comes from the effective help file, so setting HelpFile moves the pages and the
    // popup file with it.
    const QString folder = QFileInfo(EffectiveHelpFile()).absolutePath() + u'/';
    const QString page = HelpPageFile(context);
    if (!page.isEmpty() && QFileInfo::exists(folder + page))
        return folder + page;
    return EffectiveHelpFile();
}

QString THTMLHelp::PopupText(int context) const
{
    QFile file(QFileInfo(EffectiveHelpFile()).absolutePath() + u'/'
               + QString::fromLatin1(kPopupFile));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // ".topic N" starts the text of context N, which runs to the next ".topic".
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    // For the lines ".topic 100", "a", ".topic 200" and context 100, the first line starts the
    // topic, "a" is collected, and the second marker ends the loop. Lines before any marker are
    // ignored, and a number that does not parse reads as 0.
    QStringList lines;
    bool inTopic = false;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.startsWith(QStringLiteral(".topic"), Qt::CaseInsensitive)) {
            if (inTopic)
                break;
            inTopic = line.mid(6).trimmed().toInt() == context;
            continue;
        }
        if (inTopic)
            lines << line;
    }
    return lines.join(u'\n').trimmed();
}

bool THTMLHelp::showPage(const QString &path)
{
    // Existence is checked first, so a missing file gets its own message rather than a failed
    // opening.
    if (!QFileInfo::exists(path)) {
        ShowMessageBox(QStringLiteral("ヘルプファイル \"%1\" が見つかりません。").arg(path),
                       MB_OK | MB_ICONERROR);
        return false;
    }
    const QUrl url = QUrl::fromLocalFile(path);
    const bool opened = Opener() ? Opener()(url) : QDesktopServices::openUrl(url);
    if (!opened)
        ShowMessageBox(QStringLiteral("ヘルプ \"%1\" を表示できませんでした。").arg(path),
                       MB_OK | MB_ICONERROR);
    return opened;
}

bool THTMLHelp::HelpHandler(int Command, qint64 Data, bool &CallHelp)
{
    // Cookie only moves from -1 to 1 here; nothing else in this file reads it.
    if (Cookie == -1)
        Cookie = 1;
    const QString file = EffectiveHelpFile();
    const QString suffix = QFileInfo(file).suffix().toLower();
    // CallHelp is left untouched here, so the caller may fall back to another engine.
    if (suffix != QLatin1String("html") && suffix != QLatin1String("htm"))
        return false; // not ours: the default help engine may run
    CallHelp = false;
    switch (Command) {
    case HELP_CONTEXT:
        showPage(PageOfContext(int(Data)));
        break;
    case HELP_CONTENTS:
    case HELP_FINDER:
        showPage(file);
        break;
    case HELP_CONTEXTPOPUP: {
        const QString page = HelpPageFile(int(Data));
        const QString folder = QFileInfo(file).absolutePath() + u'/';
        // A context's page wins over its text; the text is shown only when there is no page or
        // opening the page fails.
        if (!page.isEmpty() && QFileInfo::exists(folder + page)) {
            const QUrl url = QUrl::fromLocalFile(folder + page);
            if (Opener() ? Opener()(url) : QDesktopServices::openUrl(url))
                break;
        }
        const QString text = PopupText(int(Data));
        if (text.isEmpty())
            break;
        if (Popup())
            Popup()(PopupPos, text);
        else
            QWhatsThis::showText(PopupPos, text);
        break;
    }
    case HELP_SETPOPUP_POS:
        // x is in the low 16 bits and y in the next 16, packed the same way as the What's This
        // branch of eventFilter. For example, (300, 200) arrives as 200<<16 | 300.
        PopupPos = QPoint(int(Data & 0xFFFF), int((Data >> 16) & 0xFFFF));
        break;
    default:
        break;
    }
    return false;
}

bool THTMLHelp::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F1
        && watched->isWidgetType()) {
        QWidget *focus = QApplication::focusWidget();
        // The application filter sees the key at every object it propagates to. Acting only at the
        // focus widget, or at the active window when nothing has focus, handles it once, and
        // returning true consumes it.
        if (watched != (focus ? static_cast<QObject *>(focus) : QApplication::activeWindow()))
            return false; // handle the key once, where it is delivered first
        bool callHelp = true;
        const int context = HelpContextOf(focus ? focus : QApplication::activeWindow());
        // A window tree without a context number opens the contents page.
        HelpHandler(context > 0 ? HELP_CONTEXT : HELP_CONTENTS, context, callHelp);
        return true;
    }
    if (event->type() == QEvent::WhatsThis && watched->isWidgetType()) {
        const int context = HelpContextOf(static_cast<QWidget *>(watched));
        // Returning false without a context lets the default What's This handling run.
        if (context <= 0)
            return false;
        const QPoint pos = static_cast<QHelpEvent *>(event)->globalPos();
        bool callHelp = true;
        HelpHandler(HELP_SETPOPUP_POS, (qint64(pos.y() & 0xFFFF) << 16) | (pos.x() & 0xFFFF),
                    callHelp);
        HelpHandler(HELP_CONTEXTPOPUP, context, callHelp);
        return true;
    }
    return QObject::eventFilter(watched, event);
}
