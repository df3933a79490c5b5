/*
 * Implements the read-only sample viewer attached to a source editor. ShowSample keeps at most one
 * window per editor in the editor's SampleWindow. It builds the window once, restores its layout,
 * and loads the procedure or function sample file on every call. The destructor writes the window
 * state and size back under the same registry key. InstallSampleSources copies the shipped .sql
 * samples into the data folder without replacing existing ones.
 */
#include "fsample.h"

#include "dvframe.h"
#include "fsource.h"

#include "controls/dvmemo.h"
#include "core/dvglobals.h"
#include "core/dvmsgbox.h"
#include "core/dvobjtype.h"
#include "core/dvregistry.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Shared by ReadLayout and the destructor.
const QString kLayoutKey = QStringLiteral("SAMPLE");

} // namespace

TfrmSample::TfrmSample(TfrmSource *owner)
    : TdvForm(owner)
    , m_source(owner)
{
    setObjectName(QStringLiteral("frmSample"));
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    // Closing only hides the window, so the editor's SampleWindow pointer stays usable for the
    // next ShowSample.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tolCmd = CreateCommandBar();
    QAction *exit = dvframe::CreateAction(this, "actExit", QStringLiteral("終了(&X)"),
                                          QStringLiteral("終了|画面を閉じます。"), 42);
    dvframe::SetGuardedHandler(exit, [this] { close(); });
    btnExit = AddCommandButton(tolCmd, "btnExit", exit);
    layout->addWidget(tolCmd);
    txtSample = new TdvMemo(this);
    txtSample->setObjectName(QStringLiteral("txtSample"));
    txtSample->setReadOnly(true);
    layout->addWidget(txtSample, 1);
    resize(560, 420);
    // Runs after every control exists.
    Setup();
}

TfrmSample::~TfrmSample()
{
    // The place goes with the window; Left and Top are kept but not read back.
    if (AppRegistry && AppRegistry->OpenKey(LayoutKey(kLayoutKey), true)) {
        // 2 maximized, 1 minimized, 0 normal; size and place are saved only in the normal state,
        // so a maximized window does not replace the stored normal size.
        const int state = isMaximized() ? 2 : isMinimized() ? 1 : 0;
        AppRegistry->WriteInteger(QStringLiteral("WindowState"), state);
        if (state == 0) {
            AppRegistry->WriteInteger(QStringLiteral("Left"), x());
            AppRegistry->WriteInteger(QStringLiteral("Top"), y());
            AppRegistry->WriteInteger(QStringLiteral("Width"), width());
            AppRegistry->WriteInteger(QStringLiteral("Height"), height());
        }
        AppRegistry->CloseKey();
    }
}

void TfrmSample::ReadLayout()
{
    if (!AppRegistry->OpenKey(LayoutKey(kLayoutKey), true))
        return;
    const int state = AppRegistry->ReadIntegerDef(QStringLiteral("WindowState"), 0);
    // Only state 2 is restored; a saved minimized state opens like a normal one.
    if (state == 2) {
        setWindowState(Qt::WindowMaximized);
    } else {
        // At the mouse, lifted by a caption's height.
        const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
        move(QCursor::pos() - QPoint(caption, caption));
        // The current size, 560x420 from the constructor, is the default when nothing is stored.
        resize(AppRegistry->ReadIntegerDef(QStringLiteral("Width"), width()),
               AppRegistry->ReadIntegerDef(QStringLiteral("Height"), height()));
    }
    AppRegistry->CloseKey();
}

QString TfrmSample::SampleFile(uint8_t typeCode)
{
    // Any code other than otFunction gets the procedure sample.
    return DataDir
           + (typeCode == otFunction ? QStringLiteral("sample/function.sql")
                                     : QStringLiteral("sample/procedure.sql"));
}

void TfrmSample::ShowSample(TfrmSource *source, uint8_t typeCode)
{
    TfrmSample *window = source->SampleWindow;
    // Title, icon and saved layout are applied only when the window is first made; later calls
    // reuse it.
    if (!window) {
        window = new TfrmSample(source);
        source->SampleWindow = window;
        window->UpdateIcon(99);
        window->setWindowTitle(ObjectTypeName(typeCode) + QStringLiteral(" - サンプル"));
        window->ReadLayout();
    }
    QFile file(SampleFile(typeCode));
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
        ShowMessageBox(QStringLiteral("ファイルが見つかりません。"), MB_ICONWARNING);
        // Deleting the window runs the destructor, which saves its layout.
        delete window;
        return;
    }
    window->txtSample->setText(QString::fromUtf8(file.readAll()));
    // Emptying the undo buffer keeps undo from going back past the loaded sample.
    window->txtSample->SendScintilla(QsciScintilla::SCI_EMPTYUNDOBUFFER);
    window->show();
    window->raise();
}

void InstallSampleSources()
{
    const QDir shipped(AppDir + QStringLiteral("sample"));
    // Nothing happens without a shipped folder beside the program or without a data folder.
    if (!shipped.exists() || DataDir.isEmpty())
        return;
    const QString target = DataDir + QStringLiteral("sample/");
    QDir().mkpath(target);
    for (const QString &name : shipped.entryList({QStringLiteral("*.sql")}, QDir::Files)) {
        // Existing files in the target are left alone, so edited samples survive.
        if (!QFileInfo::exists(target + name))
            QFile::copy(shipped.filePath(name), target + name);
    }
}
