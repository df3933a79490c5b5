// The executable dvs.
#include "core/dvapplication.h"
#include "core/dvglobals.h"
#include "core/dvoptions.h"

#include <QCloseEvent>
#include <QMainWindow>

#include <memory>

namespace {

// The main window frame: its creation loads the options, its close saves them.
class TdvMainFrame : public QMainWindow
{
public:
    TdvMainFrame()
    {
        setWindowTitle(ApplicationTitle());
        resize(1024, 768);
        LoadOptions();
    }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        try {
            SaveOptions();
        } catch (const std::exception &e) {
            ShowExceptionMessage(e);
        }
        event->accept();
    }
};

// The one place where the main window is created.
std::unique_ptr<QMainWindow> CreateMainWindow()
{
    return std::make_unique<TdvMainFrame>();
}

} // namespace

int main(int argc, char **argv)
{
    InitializeDvsub();
    int rc = 1;
    {
        TdvApplication app(argc, argv);
        std::unique_ptr<QMainWindow> mainWindow;
        try {
            mainWindow = CreateMainWindow();
        } catch (const std::exception &e) {
            ShowExceptionMessage(e);
        }
        if (mainWindow) {
            app.SetMainWindow(mainWindow.get());
            mainWindow->show();
            rc = app.exec();
        }
    }
    FinalizeDvsub();
    return rc;
}
