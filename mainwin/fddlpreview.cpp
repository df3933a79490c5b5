/*
 * Shows a script in a modal dialog before it runs, when the ShowDDL option is set, and lets the
 * user start it, save it as a file or cancel. PreviewLines puts a "use" batch for the database in
 * front and passes the result to PurgeRepeatedUse. The two-list Preview displays only the masked
 * copy, then maps it back onto the real lines, so the real text runs while the masked text is what
 * is seen and logged. The window's place is loaded before each showing and saved after it under
 * its own settings key.
 */
#include "fddlpreview.h"

#include "dvscriptfile.h"
#include "dvwindowplace.h"
#include "fmain.h"

#include "controls/dvcontrols.h"
#include "controls/dvdisplay.h"
#include "controls/dvhelp.h"
#include "controls/dvmemo.h"
#include "core/dvmsgbox.h"
#include "core/dvoptions.h"
#include "core/dvscripttext.h"
#include "core/dvtext.h"

#include <QHBoxLayout>
#include <QHash>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString PreviewKey = QStringLiteral("\\Software\\Korvane\\DVSR\\GUI\\SQLPREVIEW");

// The editor's text as lines (any line break).
QStringList EditorLines(const TdvMemo *editor)
{
    return SplitScriptLines({editor->text()});
}

} // namespace

QStringList TfrmDDLPreview::PreviewLines(const QStringList &lines, const QString &database)
{
    // The lines are first split into single lines, so an element holding several lines is
    // prepended to and purged line by line.
    QStringList shown = SplitScriptLines(lines);
    if (!database.isEmpty()) {
        // Prepended in reverse, so the result starts with "use [database]" and then "go", a batch
        // of its own.
        shown.prepend(QStringLiteral("go"));
        shown.prepend(QStringLiteral("use ") + BracketName(database));
    }
    PurgeRepeatedUse(shown);
    return shown;
}

bool TfrmDDLPreview::Preview(QStringList &lines, const QString &database, const QString &name,
                             const QString &owner)
{
    // With the option off, the lines stay unchanged and count as started.
    if (!AppOption.ShowDDL)
        return true;
    TfrmDDLPreview dialog(frmMain, name, owner);
    dialog.LoadLayout();
    dialog.txtLog->setText(PreviewLines(lines, database).join(u'\n'));
    const bool started = ExecModalDialog(dialog) == QDialog::Accepted;
    // After acceptance, `lines` is the editor text, which includes the prepended use batch.
    if (started)
        lines = EditorLines(dialog.txtLog);
    // The place is saved whether the dialog was accepted or cancelled.
    dialog.SaveLayout();
    return started;
}

bool TfrmDDLPreview::Preview(QStringList &lines, QStringList &shown, const QString &database,
                             const QString &name, const QString &owner)
{
    if (!AppOption.ShowDDL)
        return true;
    // Both copies are prepared the same way, so line i of one pairs with line i of the other.
    const QStringList real = PreviewLines(lines, database);
    const QStringList masked = PreviewLines(shown, database);
    QStringList edited = masked;
    // The database is passed empty because PreviewLines has already added the use batch; passing
    // it again would add the batch a second time.
    if (!Preview(edited, QString(), name, owner))
        return false;
    if (edited == masked) {
        // An unedited preview runs the real lines; `shown` below becomes the masked lines.
        lines = real;
    } else {
        // An edited preview runs as edited; a masked line the user left as it was takes its
        // real text back.
        QHash<QString, QString> secrets;
        // The map is built only when both copies have the same number of lines; each line that
        // differs maps its masked text to its real text. If two real lines mask to the same text,
        // the later one wins.
        if (real.size() == masked.size())
            for (qsizetype i = 0; i < real.size(); ++i)
                if (real.at(i) != masked.at(i))
                    secrets.insert(masked.at(i), real.at(i));
        lines.clear();
        for (const QString &line : edited)
            lines << secrets.value(line, line);
    }
    // The log then shows what the user saw.
    shown = edited;
    return true;
}

TfrmDDLPreview::TfrmDDLPreview(QWidget *owner, const QString &name, const QString &schema)
    : QDialog(owner)
    , m_name(name)
    , m_owner(schema)
{
    setObjectName(QStringLiteral("frmDDLPreview"));
    SetHelpContext(this, 50800);
    setWindowIcon(TfrmMain::imgMain(10));
    setWindowTitle((m_owner.isEmpty() ? m_name : m_owner + u'.' + m_name)
                   + QStringLiteral(" のコンパイル"));
    CreateControls();
}

void TfrmDDLPreview::CreateControls()
{
    txtLog = new TdvMemo(this);
    txtLog->setObjectName(QStringLiteral("txtLog"));
    ApplyDisplaySettings(txtLog);
    // The editor is read-only and chkModifySource stays hidden, so the accepted text is the text
    // that was shown.
    txtLog->setReadOnly(true);

    chkModifySource = new TdvCheckBox(QStringLiteral("ソースを変更可能にする"), this);
    chkModifySource->setObjectName(QStringLiteral("chkModifySource"));
    chkModifySource->hide();

    btnOK = new QPushButton(QStringLiteral("開始(&E)"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnSave = new QPushButton(QStringLiteral("&SQL出力"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnSave, &QPushButton::clicked, this, &TfrmDDLPreview::btnSaveClick);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(chkModifySource);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(txtLog, 1);
    layout->addLayout(buttons);
    resize(640, 480);
}

QString TfrmDDLPreview::ProposedFileName() const
{
    // For owner "dbo" and name "t" this proposes "dbo.t.sql"; without an owner it proposes
    // "t.sql".
    return (m_owner.isEmpty() ? m_name : m_owner + u'.' + m_name) + QStringLiteral(".sql");
}

void TfrmDDLPreview::btnSaveClick()
{
    const QString fileName
        = AskScriptFileName(this, QStringLiteral("SQL文の保存"), ProposedFileName());
    // A cancelled file dialog writes nothing and shows no message.
    if (fileName.isEmpty())
        return;
    // The saved file holds the editor text, including the use batch.
    WriteScriptFile(fileName, EditorLines(txtLog));
    ShowMessageBox(QStringLiteral("SQL文の保存が完了しました。"), MB_OK | MB_ICONINFORMATION);
}

void TfrmDDLPreview::LoadLayout()
{
    LoadWindowPlace(this, PreviewKey);
}

void TfrmDDLPreview::SaveLayout()
{
    SaveWindowPlace(this, PreviewKey);
}
