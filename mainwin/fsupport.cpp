/*
 * Gathers the support information into a read-only memo and lets the user copy or print it.
 * Execute builds the dialog and FillText asks the static helpers for the values. OSName reads the
 * os-release file, and GroupName walks GroupTable through IsMemberOf, which checks each relative
 * identifier against the identity from CurrentIdentity. SupportLines then lays the values out as
 * label lines. The 出力 button opens a menu whose copy and print actions both work on the memo's
 * current text, so FillText must run before them.
 */
#include "fsupport.h"

#include "fmain.h"

#include "controls/dvdisplay.h"
#include "controls/fprint.h"
#include "core/dvmsgbox.h"
#include "platform/exceptions.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <grp.h>
#include <unistd.h>

#include <vector>

#ifndef DVS_VERSION
// Used when the build does not define the version, so the version line then reads 0.0.
#define DVS_VERSION "0.0"
#endif

namespace {

const QString Caption = QStringLiteral("サポート情報");
const QString Unknown = QStringLiteral("Unknown");
// The label prefixes are 23 display columns wide. In "  PATH環境変数       : " that is 2 spaces, 4 for
// PATH, 8 for the four double-width characters, 7 spaces and 2 for ": ". Later PATH elements are
// indented by this much so they start under the first.
constexpr int kPathIndent = 23;

// The built-in groups, strongest first.
const std::pair<int, const char *> GroupTable[] = {
    {544, "Administrator"},   {547, "Power Users"},        {545, "Users"},
    {546, "Guests"},          {548, "Accounts Operators"}, {549, "Systems Operators"},
    {550, "Print Operators"}, {551, "Backup Operators"},   {552, "Replicator"},
};

// Looks up the group's name with the reentrant call, starting at 4096 bytes and doubling the
// buffer each time it reports ERANGE. Any other failure, or an unknown id, leaves found null and
// gives an empty name, which CurrentIdentity skips.
QString GroupNameOf(gid_t gid)
{
    std::vector<char> buffer(4096);
    group entry{};
    group *found = nullptr;
    while (getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == ERANGE)
        buffer.resize(buffer.size() * 2);
    return found ? QString::fromLocal8Bit(found->gr_name) : QString();
}

} // namespace

TfrmSupport::TfrmSupport(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("frmSupport"));
    setWindowTitle(Caption);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, true);

    actOutput = new QAction(QStringLiteral("出力(&P)"), this);
    actOutput->setObjectName(QStringLiteral("actOutput"));
    actOutput->setIcon(TfrmMain::imgMain(36));
    actOutput->setToolTip(QStringLiteral("表の結果を外部に出力します。"));
    actOutput->setStatusTip(QStringLiteral("表の結果を外部に出力します。"));
    actCopy = new QAction(QStringLiteral("クリップボード出力(&C)"), this);
    actCopy->setObjectName(QStringLiteral("actCopy"));
    actCopy->setIcon(TfrmMain::imgMain(21));
    actCopy->setToolTip(QStringLiteral("表の内容をクリップボードにコピーします。"));
    actCopy->setStatusTip(QStringLiteral("表の内容をクリップボードにコピーします。"));
    actPrint = new QAction(QStringLiteral("印刷(&P)"), this);
    actPrint->setObjectName(QStringLiteral("actPrint"));
    actPrint->setIcon(TfrmMain::imgMain(98));
    actPrint->setToolTip(QStringLiteral("印刷"));
    actPrint->setStatusTip(QStringLiteral("オブジェクトの情報を印刷します。"));
    connect(actOutput, &QAction::triggered, this, &TfrmSupport::actOutputExecute);
    connect(actCopy, &QAction::triggered, this, &TfrmSupport::actCopyExecute);
    connect(actPrint, &QAction::triggered, this, &TfrmSupport::actPrintExecute);

    popOutput = new QMenu(this);
    popOutput->setObjectName(QStringLiteral("popOutput"));
    popOutput->addAction(actCopy);
    popOutput->addAction(actPrint);

    tolCmd = new QToolBar(this);
    tolCmd->setObjectName(QStringLiteral("tolCmd"));
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tolCmd->setIconSize(QSize(16, 16));
    // Clicking the button's main part triggers actOutput, which only opens this same menu; the
    // arrow part opens it directly.
    btnOutput = new QToolButton(tolCmd);
    btnOutput->setObjectName(QStringLiteral("btnOutput"));
    btnOutput->setDefaultAction(actOutput);
    btnOutput->setMenu(popOutput);
    btnOutput->setPopupMode(QToolButton::MenuButtonPopup);
    btnOutput->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tolCmd->addWidget(btnOutput);

    txtSupport = new QPlainTextEdit(this);
    txtSupport->setObjectName(QStringLiteral("txtSupport"));
    txtSupport->setReadOnly(true);
    txtSupport->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtSupport->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtSupport->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The labels line up in a font whose Japanese characters are two columns wide.
    txtSupport->setFont(DisplayFont(QString(), 10));

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &TfrmSupport::actExitExecute);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 6);
    layout->addWidget(tolCmd);
    layout->addWidget(txtSupport, 1);
    layout->addLayout(buttons);
    resize(594, 292);
}

TfrmSupport::~TfrmSupport() = default;

int TfrmSupport::Execute()
{
    // The dialog lives on the stack and is destroyed when the modal run returns. Its size is fixed
    // at the size set in the constructor, and it is centred over the main window when there is
    // one.
    TfrmSupport dialog(frmMain);
    dialog.FillText();
    dialog.setFixedSize(dialog.size());
    if (frmMain)
        dialog.move(frmMain->geometry().center() - dialog.rect().center());
    return ExecModalDialog(dialog);
}

void TfrmSupport::FillText()
{
    // PATH is passed as absent only when the variable is unset; a PATH that is set but empty still
    // reaches SupportLines as an empty string.
    std::optional<QString> path;
    if (qEnvironmentVariableIsSet("PATH"))
        path = qEnvironmentVariable("PATH");
    // The group test calls IsMemberOf(rid), which reads the process identity afresh for each
    // identifier GroupName tries.
    const QStringList lines
        = SupportLines(QString::fromLatin1(DVS_VERSION), QCoreApplication::applicationFilePath(),
                       OSName(), GroupName([](int rid) { return IsMemberOf(rid); }), path);
    // An entry holding a line break shows as two lines.
    txtSupport->setPlainText(lines.join(u'\n').replace(QLatin1String("\r\n"), QLatin1String("\n")));
}

QStringList TfrmSupport::SupportLines(const QString &version, const QString &programPath,
                                      const QString &osName, const QString &groupName,
                                      const std::optional<QString> &path)
{
    QStringList lines;
    lines << QStringLiteral("【Dravon情報】");
    lines << QStringLiteral("  バージョン         : ") + version;
    lines << QStringLiteral("  プログラムのパス   : ") + programPath;
    lines << QStringLiteral("\r\n【OS情報】");
    lines << QStringLiteral("  OS                 : ") + osName;
    lines << QStringLiteral("  ユーザ権限         : ") + groupName;
    QString first = QStringLiteral("  PATH環境変数       : ");
    if (!path) {
        lines << first;
        return lines;
    }
    // The elements of PATH, separated by ":" on this system.
    const QStringList elements = path->split(u':');
    // split always yields at least one element, so constFirst is valid even for an empty PATH. For
    // example, "/usr/bin:/bin" gives the label line ending in /usr/bin and then a line of 23
    // spaces followed by /bin.
    lines << first + elements.constFirst();
    for (qsizetype i = 1; i < elements.size(); ++i)
        lines << QString(kPathIndent, u' ') + elements.at(i);
    return lines;
}

QString TfrmSupport::OSNameOf(const QString &releaseText)
{
    QHash<QString, QString> values;
    // Reads key=value lines. A line starting with "#", with no "=", or with "=" as its first
    // character is skipped, and a key seen twice keeps its last value.
    for (const QString &raw : releaseText.split(u'\n')) {
        const QString line = raw.trimmed();
        const qsizetype equals = line.indexOf(u'=');
        if (line.startsWith(u'#') || equals <= 0)
            continue;
        QString value = line.mid(equals + 1).trimmed();
        // Strips one pair of matching outer quotes, single or double, then turns escaped double
        // quotes back into plain ones.
        if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'')
            && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        value.replace(QLatin1String("\\\""), QLatin1String("\""));
        values.insert(line.left(equals).trimmed(), value);
    }
    // PRETTY_NAME is preferred, and NAME is used when it is missing or empty. VERSION_ID is added
    // only when the name does not already contain it: NAME=Example with VERSION_ID=1.2 gives
    // "Example 1.2", while PRETTY_NAME="Example 1.2" stays as it is.
    QString name = values.value(QStringLiteral("PRETTY_NAME"));
    if (name.isEmpty())
        name = values.value(QStringLiteral("NAME"));
    if (name.isEmpty())
        return Unknown;
    const QString version = values.value(QStringLiteral("VERSION_ID"));
    if (!version.isEmpty() && !name.contains(version))
        name += u' ' + version;
    return name;
}

QString TfrmSupport::OSName()
{
    try {
        // The first file that opens decides the result, even when it names no system and so gives
        // Unknown. The second file is read only when the first cannot be opened, and any exception
        // falls through to Unknown.
        for (const char *file : {"/etc/os-release", "/usr/lib/os-release"}) {
            QFile release(QString::fromLatin1(file));
            if (release.open(QIODevice::ReadOnly))
                return OSNameOf(QString::fromUtf8(release.readAll()));
        }
    } catch (...) {
    }
    return Unknown;
}

TUserIdentity TfrmSupport::CurrentIdentity()
{
    TUserIdentity identity;
    // Root is judged by the effective user id.
    identity.Root = geteuid() == 0;
    // The first call asks only for the count. The second may return fewer entries, so the vector
    // is cut to the number read. The effective group is added because getgroups need not list it,
    // and groups with no name, or already listed by name, are dropped.
    const int count = getgroups(0, nullptr);
    if (count < 0)
        throw Exception(QStringLiteral("グループを取得できません。"));
    std::vector<gid_t> groups(size_t(count) + 1);
    const int read = getgroups(count, groups.data());
    if (read < 0)
        throw Exception(QStringLiteral("グループを取得できません。"));
    groups.resize(size_t(read));
    groups.push_back(getegid());
    for (gid_t gid : groups) {
        const QString name = GroupNameOf(gid);
        if (!name.isEmpty() && !identity.Groups.contains(name))
            identity.Groups << name;
    }
    return identity;
}

bool TfrmSupport::IsMemberOf(int RID, const TUserIdentity &identity)
{
    switch (RID) {
    case 544:
        return identity.Root;
    case 547:
        for (const char *name : {"sudo", "wheel", "adm"})
            if (identity.Groups.contains(QString::fromLatin1(name)))
                return true;
        return false;
    case 545:
        return true;
    default:
        return false;
    }
}

bool TfrmSupport::IsMemberOf(int RID)
{
    return IsMemberOf(RID, CurrentIdentity());
}

QString TfrmSupport::GroupName(const std::function<bool(int)> &isMemberOf)
{
    // GroupTable is ordered strongest first, so the first identifier that holds wins. With the
    // test FillText passes, 545 always holds, so the names after Users are never reached. A
    // failure to read the identity throws and turns into Unknown.
    try {
        for (const auto &[rid, name] : GroupTable)
            if (isMemberOf(rid))
                return QString::fromLatin1(name);
    } catch (...) {
    }
    return Unknown;
}

void TfrmSupport::actExitExecute()
{
    accept();
}

void TfrmSupport::actOutputExecute()
{
    btnOutput->showMenu();
}

void TfrmSupport::actCopyExecute()
{
    // Copies the memo's whole text and then confirms with a message box.
    QApplication::clipboard()->setText(txtSupport->toPlainText());
    ShowMessageBox(QStringLiteral("クリップボードに出力しました。"), MB_OK | MB_ICONINFORMATION);
}

void TfrmSupport::actPrintExecute()
{
    const QStringList lines = txtSupport->toPlainText().split(u'\n');
    TfrmPrint::ExecutePrint(Caption, [&lines] {
        TfrmPrint::BeginPrint();
        // The guard ends the print job even when PrintText throws, so every BeginPrint is paired
        // with an EndPrint.
        struct End
        {
            ~End() { TfrmPrint::EndPrint(); }
        } end;
        TfrmPrint::PrintText(Caption, lines, true);
    });
    // Focus returns to the dialog and its memo after printing.
    activateWindow();
    txtSupport->setFocus();
}
