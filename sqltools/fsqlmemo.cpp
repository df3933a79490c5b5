/*
 * Adds a server-side syntax check to the text editor dialog for job-step SQL. btnAnalyzeClick
 * switches to the step's database, turns NOEXEC on and sends the editor text batch by batch
 * through the browser, so the server compiles the statements without running them, and it turns
 * NOEXEC off again on every path. Batches splits the text at lines that read go, while OkText only
 * rewrites lone go lines in the text handed back. Execute builds the dialog over the main window,
 * restores and saves its place under LayoutKey(), and writes the command back only on OK.
 */
#include "fsqlmemo.h"

#include "controls/dvdisplay.h"
#include "controls/dvmemo.h"
#include "core/dvmsgbox.h"
#include "core/dvtext.h"
#include "core/dvwaitcursor.h"
#include "mainwin/dvwindowplace.h"
#include "mainwin/fmain.h"
#include "mainwin/fobject.h"
#include "platform/exceptions.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

// The lines of a text at any line break.
QStringList LinesOf(const QString &text)
{
    // Built once. CR-LF is tried before the lone characters, so "a\r\nb" gives ["a", "b"] and no
    // empty line in between.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    return text.split(breaks);
}

// The line without its trailing blanks and control characters.
QString RightTrimmed(const QString &line)
{
    qsizetype end = line.size();
    // Code units up to 0x20 cover blank, tab, CR and the other control characters, so "GO \t"
    // trims to "GO".
    while (end > 0 && line.at(end - 1).unicode() <= 0x20)
        --end;
    return line.left(end);
}

// The row of buttons below the editor.
QHBoxLayout *ButtonRow(QWidget *dialog, QPushButton *button)
{
    // Looks through the dialog's top-level vertical layout for the horizontal row that holds the
    // given button; if there is none, the analyze button is left outside any layout.
    auto *column = qobject_cast<QVBoxLayout *>(dialog->layout());
    for (int i = 0; column && i < column->count(); ++i)
        if (auto *row = qobject_cast<QHBoxLayout *>(column->itemAt(i)->layout()))
            if (row->indexOf(button) >= 0)
                return row;
    return nullptr;
}

} // namespace

TfrmSqlMemo::TfrmSqlMemo(QWidget *owner, TfrmObject *browser, const QString &database)
    : TfrmMemo(owner)
    , m_browser(browser)
    , m_database(database.trimmed().isEmpty() ? QStringLiteral("master") : database)
{
    setObjectName(QStringLiteral("frmSqlMemo"));
    setWindowTitle(QStringLiteral("SQLコマンドの編集"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, true);
    txtComment->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    btnAnalyze = new QPushButton(QStringLiteral("解析"), this);
    btnAnalyze->setObjectName(QStringLiteral("btnAnalyze"));
    btnAnalyze->setAutoDefault(false);
    if (QHBoxLayout *row = ButtonRow(this, btnOk))
        row->addWidget(btnAnalyze);
    connect(btnAnalyze, &QPushButton::clicked, this, &TfrmSqlMemo::btnAnalyzeClick);
}

QStringList TfrmSqlMemo::Batches(const QString &text)
{
    QStringList batches;
    QStringList collected;
    for (const QString &line : LinesOf(text)) {
        // "Go\t" ends a batch but "go;" does not. Two go lines in a row produce no empty batch,
        // because an empty collection is skipped.
        if (RightTrimmed(line).toLower() == QLatin1String("go")) {
            if (!collected.isEmpty())
                batches << collected.join(QStringLiteral("\r\n"));
            collected.clear();
        } else {
            collected << line;
        }
    }
    if (!collected.isEmpty())
        batches << collected.join(QStringLiteral("\r\n"));
    return batches;
}

QString TfrmSqlMemo::OkText(const QString &text)
{
    QStringList lines = LinesOf(text);
    for (QString &line : lines)
        if (line.toLower() == QLatin1String("go"))
            line = QStringLiteral("go ");
    return lines.join(QStringLiteral("\r\n"));
}

void TfrmSqlMemo::btnAnalyzeClick()
{
    // Without a browser the check does nothing.
    if (!m_browser)
        return;
    TWaitCursor wait;
    // NOEXEC goes off again on every path.
    const auto noexecOff = [this] {
        try {
            m_browser->ExecSQL(QStringLiteral("SET NOEXEC OFF"));
        } catch (const Exception &) {
        }
    };
    bool failed = false;
    QString failure;
    try {
        m_browser->ExecSQL(QStringLiteral("USE ") + BracketName(m_database));
        m_browser->ExecSQL(QStringLiteral("SET NOEXEC ON"));
        for (const QString &batch : Batches(txtComment->text())) {
            try {
                m_browser->ExecSQL(batch);
            } catch (const EAbort &) {
                throw;
            } catch (const Exception &error) {
                // The first refused batch stops the check; later batches are not sent.
                failed = true;
                failure = error.message();
                break;
            }
        }
    } catch (...) {
        noexecOff();
        throw;
    }
    noexecOff();
    if (failed)
        ShowMessageBox(failure, MB_ICONWARNING);
    else
        ShowMessageBox(QStringLiteral("コマンドが正常に解析されました。"), MB_ICONINFORMATION);
}

int TfrmSqlMemo::Execute(TfrmObject *browser, const QString &database, QString &command)
{
    TfrmSqlMemo dialog(frmMain ? static_cast<QWidget *>(frmMain) : QApplication::activeWindow(),
                       browser, database);
    dialog.setWindowIcon(TfrmMain::imgMain(93));
    LoadWindowPlace(&dialog, LayoutKey());
    ApplyDisplaySettings(dialog.txtComment);
    dialog.txtComment->setText(command);
    // Accepted maps to 1 and every other result to 2; the command is rewritten only for 1.
    const int result = ExecModalDialog(dialog) == QDialog::Accepted ? 1 : 2;
    if (result == 1)
        command = OkText(dialog.txtComment->text());
    // The place is saved whether the dialog ended with OK or Cancel.
    SaveWindowPlace(&dialog, LayoutKey());
    return result;
}
