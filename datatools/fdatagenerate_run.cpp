// The settings file and the two run commands of the generator window, over the generator
// engine (dvdatagen.h): the window gives it the target, the mode and counts, the column-list
// order and its hooks (the log, the status bar), and shows a trial's rows in the data frame.
#include "fdatagenerate.h"

#include "datatools/dvdatagen.h"

#include "mainwin/fmain.h"
#include "mainwin/fobject.h"

#include "controls/dvcontrols.h"
#include "controls/dvlistview.h"
#include "controls/dvmemo.h"
#include "core/dvmsgbox.h"
#include "core/dvtext.h"
#include "core/dvwaitcursor.h"
#include "tables/rdata.h"
#include "tables/rstorage.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QTabWidget>

// Defined here, where dvdatagen.h is included, so the std::unique_ptr member can delete the
// complete TDataGenerator type.
TfrmDataGenerate::~TfrmDataGenerate() = default;

// --- Settings ------------------------------------------------------------------------------------

TDataGenSettings TfrmDataGenerate::CurrentSettings() const
{
    TDataGenSettings settings;
    // Mode is 1 only when the master radio button is checked; LoadSettings treats any other saved
    // value as normal mode.
    settings.Mode = rdoMaster->isChecked() ? 1 : 0;
    settings.Count = txtCount->GetAsInteger();
    settings.MasterOwner = cmbMasterSchema->Text();
    settings.MasterTable = cmbMasterTable->Text();
    settings.CountFrom = txtCountFrom->GetAsInteger();
    settings.CountTo = txtCountTo->GetAsInteger();
    return settings;
}

void TfrmDataGenerate::SaveSettings()
{
    // A file that cannot be written is skipped: the run goes on.
    SaveDataGenSettings(DataGenSettingsPath(txtName->text()), CurrentSettings(), ColParams);
}

void TfrmDataGenerate::LoadSettings()
{
    // The settings file is chosen by the table name in txtName.
    const QString path = DataGenSettingsPath(txtName->text());
    bool loaded = false;
    if (QFileInfo::exists(path)
        && ShowMessageBox(QStringLiteral("前回の設定値を読み込みますか？"),
                          MB_ICONQUESTION | MB_YESNO)
               == IDYES) {
        // The file is read over a copy of the current window values, and the widgets change only
        // when the load reports Loaded.
        TDataGenSettings settings = CurrentSettings();
        loaded = LoadDataGenSettings(path, settings, ColParams) == TDataGenLoad::Loaded;
        if (loaded) {
            (settings.Mode == 1 ? rdoMaster : rdoNormal)->setChecked(true);
            txtCount->SetAsInteger(settings.Count);
            txtCountFrom->SetAsInteger(settings.CountFrom);
            txtCountTo->SetAsInteger(settings.CountTo);
            cmbMasterSchema->SetText(settings.MasterOwner);
            cmbMasterTable->SetText(settings.MasterTable);
            // Runs the master-table selection handler after both combo texts are set, as a choice
            // made by hand would.
            cmbMasterTableSelect();
        }
    }
    // Set on both paths, so SetDefaultRules below sees the current parent mode.
    Keys.ParentMode = ParentMode();
    if (!loaded) {
        // A refused or unreadable file leaves nothing of its own behind.
        for (TColParams &column : ColParams)
            column.ClearRule();
        SetDefaultRules(ColParams, Keys, QDateTime::currentDateTime());
    }
    PassColumnsThroughEditor();
}

void TfrmDataGenerate::FormActivate()
{
    // Settings load and rdoNormalClick run on the first activation only; later activations return
    // here.
    if (m_activated)
        return;
    m_activated = true;
    LoadSettings();
    rdoNormalClick();
}

// --- Runs ----------------------------------------------------------------------------------------

TDataGenerator &TfrmDataGenerate::Generator()
{
    if (!m_generator) {
        // Created once and kept; the hooks capture this, and the window owns the generator, so
        // they never outlive it.
        m_generator = std::make_unique<TDataGenerator>(*Browser(), ColParams);
        TDataGenHooks &hooks = m_generator->Hooks;
        hooks.Log = [this](const QString &line) { AddLog(line); };
        hooks.ClearLog = [this] {
            txtLog->clear();
            m_logStarted = false;
        };
        // The progress and finish hooks do nothing when no main window exists.
        hooks.Progress = [](int n, int total) {
            if (frmMain)
                frmMain->ShowProgress(n, total);
        };
        hooks.Finished = [] {
            if (frmMain)
                frmMain->ShowObjectCount();
        };
    }
    // The target, settings and column order are copied in again on every call, so a reused
    // generator always runs with the window's current values.
    TDataGenerator &generator = *m_generator;
    generator.Database = cmbDatabase->Text();
    generator.Schema = cmbSchema->Text();
    generator.Table = txtName->text();
    generator.Settings = CurrentSettings();
    const QList<int> order = ListOrder();
    generator.Order.assign(order.begin(), order.end());
    return generator;
}

void TfrmDataGenerate::AddLog(const QString &line)
{
    // The first line replaces the memo text and later lines are joined with a newline; ClearLog
    // resets the flag so the next run starts fresh.
    if (!m_logStarted)
        txtLog->setText(line);
    else
        txtLog->append(QStringLiteral("\n") + line);
    m_logStarted = true;
    txtLog->ensureLineVisible(txtLog->lines() - 1);
    txtLog->setCursorPosition(txtLog->lines() - 1, 0);
    // Runs are called directly on this thread, so repaint draws each line at once instead of
    // waiting for the event loop.
    txtLog->repaint();
}

void TfrmDataGenerate::CloseLinkQueries()
{
    if (m_generator)
        m_generator->CloseLinkQueries();
}

void TfrmDataGenerate::btnExecClick()
{
    // Leaves the focused control before InputCheck reads the fields.
    ExitActiveControl();
    InputCheck();
    if (ShowMessageBox(QStringLiteral("データを生成します。よろしいですか？"),
                       MB_ICONQUESTION | MB_YESNO)
        != IDYES)
        return;
    // Saved after confirmation and before the run, so the settings are kept even if the run fails.
    SaveSettings();
    pagGenerate->setCurrentWidget(tabLog);
    txtLog->show();
    fraData->hide();
    TDataGenerator &generator = Generator();
    // The wait cursor lasts until the function returns and covers only the run.
    TWaitCursor wait;
    generator.Run();
}

void TfrmDataGenerate::btnTestClick()
{
    ExitActiveControl();
    InputCheck();
    if (ShowMessageBox(QStringLiteral("データ生成のテストを行い、生成されるデータを表示します。\r\n"
                                      "(実際にテーブルにはデータは生成されません。)よろしいですか？"),
                       MB_ICONQUESTION | MB_YESNO)
        != IDYES)
        return;
    SaveSettings();
    txtLog->hide();
    fraData->show();
    TDataGenerator &generator = Generator();
    // Switches to the log tab when the function exits by any path, after the wait cursor is
    // released.
    const auto showPage = qScopeGuard([this] { pagGenerate->setCurrentWidget(tabLog); });
    TWaitCursor wait;
    generator.RunTest([this](const QString &select) {
        // The dataset is closed first so the new SELECT takes effect, then opened read-only with
        // editing off.
        fraData->cdsData->close();
        fraData->SetSQL(select);
        fraData->qryData->setSQL(select);
        fraData->cdsData->setReadOnly(true);
        fraData->SetEditing(false);
        fraData->OpenData();
    });
}
