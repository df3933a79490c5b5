/*
 * Runs statistics maintenance on the tables and views selected in an object list window from a
 * small modal dialog. Three mode buttons choose between an update without a sample, an update with
 * a sample counted in rows or percent, and the removal of every statistics entry; OnClick enables
 * the sample controls only for the sampled mode. On start, btnOkClick checks the sample and then
 * visits the owner's selection. For each table or view it either runs the statement built by
 * UpdateSQL, or lists the object's entries with StatisticsListSQL and drops each one through
 * DropSQL, all on the owner window.
 */
#include "fanalyze.h"

#include "mainwin/fobject.h"

#include "controls/dvcontrols.h"
#include "controls/dvhelp.h"
#include "controls/dvlistview.h"
#include "core/dvapplication.h"
#include "core/dvmsgbox.h"
#include "core/dvobjtype.h"
#include "core/dsqlserver.h"
#include "core/dvtext.h"
#include "platform/exceptions.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The sample number as it is sent: a plain decimal number, or empty when the text is none.
QString SampleNumber(const QString &text)
{
    // The trimmed text must parse as a whole number, and a negative one counts as none. Fifteen
    // significant digits in the g format turn " 50.0 " into "50" and "1e3" into "1000", so the
    // statement gets a plain number.
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || value < 0)
        return QString();
    return QString::number(value, 'g', 15);
}

} // namespace

// The dialog's parent is the owner's top-level window. m_owner is a guarded pointer that turns
// null if the owner is destroyed while the dialog is open.
TfrmAnalyze::TfrmAnalyze(TfrmObject *owner)
    : QDialog(owner ? owner->window() : nullptr)
    , m_owner(owner)
{
    setObjectName(QStringLiteral("frmAnalyze"));
    setWindowTitle(QStringLiteral("統計情報"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint
                   | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    SetHelpContext(this, 20900);

    auto *layout = new QVBoxLayout(this);
    auto *modes = new QGroupBox(this);
    auto *modeLayout = new QVBoxLayout(modes);
    rdoComp = new TdvRadioButton(QStringLiteral("正確な統計を収集する"), modes);
    rdoComp->setObjectName(QStringLiteral("rdoComp"));
    rdoEst = new TdvRadioButton(QStringLiteral("推定の統計を収集する"), modes);
    rdoEst->setObjectName(QStringLiteral("rdoEst"));
    modeLayout->addWidget(rdoComp);
    modeLayout->addWidget(rdoEst);

    auto *sample = new QWidget(modes);
    auto *sampleLayout = new QHBoxLayout(sample);
    sampleLayout->setContentsMargins(24, 0, 0, 0);
    lblSample = new QLabel(QStringLiteral("サンプル数"), sample);
    lblSample->setObjectName(QStringLiteral("lblSample"));
    txtSample = new TdvNumEdit(sample);
    txtSample->setObjectName(QStringLiteral("txtSample"));
    // The default sample, read only when the estimated mode is checked.
    txtSample->setText(QStringLiteral("1024"));
    txtSample->setMaximumWidth(90);
    // The unit buttons form a group of their own, apart from the modes.
    auto *units = new QWidget(sample);
    // Qt makes auto-exclusive radio buttons exclusive among those sharing a parent. Holding 行 and
    // ％ in their own widget keeps a choice of unit from unchecking the mode.
    auto *unitLayout = new QHBoxLayout(units);
    unitLayout->setContentsMargins(0, 0, 0, 0);
    rdoRows = new TdvRadioButton(QStringLiteral("行"), units);
    rdoRows->setObjectName(QStringLiteral("rdoRows"));
    rdoPer = new TdvRadioButton(QStringLiteral("％"), units);
    rdoPer->setObjectName(QStringLiteral("rdoPer"));
    rdoRows->setChecked(true);
    unitLayout->addWidget(rdoRows);
    unitLayout->addWidget(rdoPer);
    sampleLayout->addWidget(lblSample);
    sampleLayout->addWidget(txtSample);
    sampleLayout->addWidget(units);
    sampleLayout->addStretch(1);
    modeLayout->addWidget(sample);

    rdoDel = new TdvRadioButton(QStringLiteral("統計情報を削除する"), modes);
    rdoDel->setObjectName(QStringLiteral("rdoDel"));
    modeLayout->addWidget(rdoDel);
    rdoComp->setChecked(true);
    layout->addWidget(modes);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOk = new QPushButton(QStringLiteral("開始"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    // Only the three mode buttons re-run OnClick. The unit buttons change nothing but the unit,
    // and ％ also caps the number.
    for (TdvRadioButton *mode : {rdoComp, rdoEst, rdoDel})
        connect(mode, &QRadioButton::clicked, this, [this] { OnClick(); });
    connect(rdoPer, &QRadioButton::clicked, this, [this] { rdoPerClick(); });
    // An EAbort ends the action silently, and any other exception is shown in a message.
    // btnOkClick never closes the dialog, so it stays open after a run as well; only cancel or the
    // close button ends it.
    connect(btnOk, &QPushButton::clicked, this, [this] {
        try {
            btnOkClick();
        } catch (const EAbort &) {
        } catch (const std::exception &e) {
            ShowExceptionMessage(e);
        }
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    // Sets the sample controls for the initial mode, exact collection, which leaves them disabled.
    OnClick();
}

void TfrmAnalyze::Execute(TfrmObject *owner)
{
    // Without an owner or its data module nothing can run, so EAbort is thrown. The dialog lives
    // on the stack and is destroyed when ExecModalDialog returns.
    if (!owner || !owner->DataModule)
        throw EAbort();
    TfrmAnalyze dialog(owner);
    ExecModalDialog(dialog);
}

QString TfrmAnalyze::StatisticsListSQL()
{
    // Lists the sysindexes entries other than indid 0 and 255 of one object of type U, S or V,
    // chosen by name and owning user, and skips objects flagged IsMSShipped. The caller prefixes
    // the database's use statement.
    return QStringLiteral("SELECT st.name AS [Name] FROM dbo.sysobjects AS tbl "
                          "INNER JOIN sysusers AS stbl ON stbl.uid = tbl.uid "
                          "INNER JOIN dbo.sysindexes st ON ( "
                          "    (st.indid <> 0 and st.indid <> 255) and 0 = "
                          "OBJECTPROPERTY(st.id,'IsMSShipped')) "
                          "AND (st.id=tbl.id) "
                          "WHERE (tbl.type in ('U', 'S', 'V')) and (tbl.name = :NAME and "
                          "stbl.name= :OWNER) "
                          "ORDER BY [Name] ASC");
}

QString TfrmAnalyze::UpdateSQL(const QString &database, const QString &schema,
                               const QString &name, const QString &sample, bool percent)
{
    // With sample "1024" and percent false, the statement ends in " WITH SAMPLE 1024 ROWS"; with
    // percent true it ends in " PERCENT" instead. An empty sample adds no WITH clause.
    QString sql = QStringLiteral("USE ") + BracketName(database)
                  + QStringLiteral(" UPDATE STATISTICS ") + BracketName(schema) + u'.'
                  + BracketName(name);
    if (!sample.isEmpty())
        sql += QStringLiteral(" WITH SAMPLE ") + sample
               + (percent ? QStringLiteral(" PERCENT") : QStringLiteral(" ROWS"));
    return sql;
}

QString TfrmAnalyze::DropSQL(const QString &database, const QString &schema, const QString &name,
                             const QString &statistics)
{
    return QStringLiteral("USE ") + BracketName(database) + QStringLiteral(" DROP STATISTICS ")
           + BracketName(schema) + u'.' + BracketName(name) + u'.' + BracketName(statistics);
}

void TfrmAnalyze::OnClick()
{
    // Only the estimated mode needs a sample, so the label, the number and the unit buttons follow
    // rdoEst.
    const bool sampled = rdoEst->isChecked();
    txtSample->setEnabled(sampled);
    rdoRows->setEnabled(sampled);
    rdoPer->setEnabled(sampled);
    lblSample->setEnabled(sampled);
}

void TfrmAnalyze::rdoPerClick()
{
    bool ok = false;
    const double value = txtSample->text().trimmed().toDouble(&ok);
    // Switching to percent caps the number at 100, so 1024 becomes 100 while 80 stays. Text that
    // is not a number counts as 0 and is left as it is.
    if ((ok ? value : 0) > 100)
        txtSample->setText(QStringLiteral("100"));
}

void TfrmAnalyze::Update(const QString &database, const QString &schema, const QString &name,
                         const QString &sample)
{
    // The unit is read from rdoPer at the time of the call. With an empty sample the unit has no
    // effect on the statement.
    m_owner->ExecSQL(UpdateSQL(database, schema, name, sample, rdoPer->isChecked()));
}

void TfrmAnalyze::Drop(const QString &database, const QString &schema, const QString &name)
{
    // The listing runs after the database's use statement, with name and schema given for :NAME
    // and :OWNER in that order.
    TdvSQLQuery *query = m_owner->OpenQueryParams(
        m_owner->UseDatabaseSQL(database) + StatisticsListSQL(), {name, schema});
    QStringList names;
    while (!query->eof()) {
        names << query->field(0).asString();
        query->next();
    }
    // Every name is read and the query is closed before the first DROP runs, so no drop runs while
    // the listing is still open.
    query->close();
    for (const QString &statistics : names) {
        // An abort ends the whole removal, while any other error skips only this entry.
        try {
            m_owner->ExecSQL(DropSQL(database, schema, name, statistics));
        } catch (const EAbort &) {
            throw;
        } catch (const std::exception &) {
            // The statistics of an index cannot be dropped: the next entry.
        }
    }
}

void TfrmAnalyze::btnOkClick()
{
    // The owner can be destroyed while the dialog is open; then nothing runs.
    if (!m_owner)
        return;
    QString sample;
    // The sample is checked only in the estimated mode: an empty text and a non-number each get
    // their own warning, and focus goes back to the field. In the other modes sample stays empty,
    // so UpdateSQL adds no WITH clause.
    if (rdoEst->isChecked()) {
        if (txtSample->text().trimmed().isEmpty()) {
            ShowMessageBox(QStringLiteral("サンプル数を入力してください。"),
                           MB_OK | MB_ICONWARNING);
            txtSample->setFocus();
            return;
        }
        sample = SampleNumber(txtSample->text());
        if (sample.isEmpty()) {
            ShowMessageBox(QStringLiteral("サンプル数には数値を入力してください。"),
                           MB_OK | MB_ICONWARNING);
            txtSample->setFocus();
            return;
        }
    }
    const bool drop = rdoDel->isChecked();
    m_owner->ForEachSelected(
        [&](TdvListItem *item) {
            // A list item's image index is its object type code. Only tables and views are acted
            // on, and other items are passed over. The database and schema come from the item's
            // first two sub-items.
            const int code = item->ImageIndex();
            if (code != otTable && code != otView)
                return;
            const QString database = item->SubItem(0);
            const QString schema = item->SubItem(1);
            if (drop)
                Drop(database, schema, item->Caption());
            else
                Update(database, schema, item->Caption(), sample);
        },
        true);
    // The message follows the mode and is shown once ForEachSelected has returned.
    ShowMessageBox(drop ? QStringLiteral("統計情報を削除しました。")
                        : QStringLiteral("統計情報の収集が完了しました。"),
                   MB_OK | MB_ICONINFORMATION);
}

void TfrmAnalyze::btnCancelClick()
{
    reject();
}
