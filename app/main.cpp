// The executable dvs: the core's start-up, the window constructors of the later libraries, the
// application object, the main window and the message loop.
#include "admin/register_admin.h"
#include "controls/dvtranslations.h"
#include "core/dvapplication.h"
#include "core/dvglobals.h"
#include "datatools/register_datatools.h"
#include "mainwin/dvreportdef.h"
#include "mainwin/fmain.h"
#include "programmables/register_programmables.h"
#include "sqltools/register_sqltools.h"
#include "tables/register_tables.h"

#include <memory>

int main(int argc, char **argv)
{
    InitializeDvsub();
    InstallDefaultReportDefinitions();
    RegisterTablesWindows();
    RegisterSqlToolsWindows();
    RegisterProgrammablesWindows();
    RegisterAdminWindows();
    RegisterDataToolsWindows();
    int rc = 1;
    {
        TdvApplication app(argc, argv);
        InstallJapaneseTranslations(app);
        std::unique_ptr<TfrmMain> mainWindow;
        try {
            // Its creation loads every option, the SQL history index and the layout.
            mainWindow = std::make_unique<TfrmMain>();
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
