// A data frame in a host window over the sample server's store: the table "cust" of five
// customers, the display options of the tests, and the frame opened on a statement.
#pragma once

#include "rowsetfixture.h"
#include "widgetinput.h"

#include "core/dvoptions.h"
#include "mainwin/dvform.h"
#include "tables/rdata.h"

#include <QHeaderView>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

// A window that holds a frame, as the table (45) and view (47) windows do.
class FrameHost : public TdvForm
{
public:
    explicit FrameHost(uint8_t typeCode)
        : TdvForm(nullptr)
    {
        // The type code becomes the window's image index: 45 for a table window, 47 for a view
        // window.
        SetImageIndex(typeCode);
        frame = new TfraData(this);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(frame);
        // This size keeps the grid cells inside the viewport, so the points used by clickCell fall
        // on real cells.
        resize(760, 300);
    }
    TfraData *frame;
};

class DataFrame : public RowSetFixture
{
protected:
    void SetUp() override
    {
        RowSetFixture::SetUp();
        // The whole AppOption is saved here and restored in TearDown, so options a test changes do
        // not carry over to the next test.
        saved = AppOption;
        AppOption.UpdateMode = true;
        AppOption.ShowNull = true;
        AppOption.DataColWidthV = 30;
        AppOption.DataColWidthH = 20;
        AppOption.DataShowMode = 0;
        // The temporary folder lies below the work folder and is deleted together with it.
        AppOption.TempDir = work.path() + "/temp/";
        // This flag is static and outlives each test, so it is reset by hand.
        TdvDBGridV::AllColumnsSelected = false;
        // Row 2 has a NULL city and row 3 a NULL credit. Credit values are given as text so that
        // the decimal digits are kept exactly.
        addTable("cust",
                 {col("id", "int", false), col("name", "nvarchar(50)"), col("city", "nvarchar(30)"),
                  col("credit", "decimal(12,2)")},
                 {"id"},
                 {{1, QString("山田商事"), QString("東京"), "1500000.00"},
                  {2, QString("佐藤物産"), QVariant(), "-0.50"},
                  {3, QString("鈴木工業"), QString("大阪"), QVariant()},
                  {4, QString("高橋商店"), QString("名古屋"), "12.00"},
                  {5, QString("田中電機"), QString("福岡"), "7.25"}});
    }

    void TearDown() override
    {
        // The frame goes first, while its connection and row set still exist; then the options are
        // restored and RowSetFixture closes the set and stops the server.
        host.reset();
        AppOption = saved;
        RowSetFixture::TearDown();
    }

    TfraData &open(const QString &sql = "select * from dbo.cust", uint8_t typeCode = 45)
    {
        // Each call replaces the earlier host, which destroys the previous frame.
        host = std::make_unique<FrameHost>(typeCode);
        // The window is shown so that the grid has real geometry for visualRect and the header
        // positions.
        host->show();
        TfraData &f = *host->frame;
        f.qryData->setConnection(&connection());
        f.DataName = "dbo.cust";
        f.SetSQL(sql);
        f.PrepareQuery();
        f.OpenData();
        // The record is cleared after the open, so the test sees only what is sent afterwards.
        server().clearRecorded();
        return f;
    }

    void clickCell(TdvDBGridV &g, int record, int column,
                   Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        Click(g.viewport(), g.visualRect(g.model()->index(record, column)).center(), modifiers);
    }

    void clickIndicator(TdvDBGridV &g, int record, Qt::KeyboardModifiers modifiers)
    {
        QHeaderView *indicator = g.verticalHeader();
        // x = 5 falls inside the record indicator, and y is the middle of that record's row
        // section.
        Click(indicator->viewport(),
              QPoint(5, indicator->sectionViewportPosition(record)
                            + indicator->sectionSize(record) / 2),
              modifiers);
    }

    void type(TdvCustomDBGrid &g, const QString &text)
    {
        // If no editor is showing, the ASSERT ends this helper at once and marks the test as
        // failed.
        ASSERT_TRUE(g.EditorShowing());
        // Every character is sent as a Key_A press carrying that character as its text, so the
        // editor types the text whatever the key code is.
        for (QChar c : text)
            PressKey(g.InplaceEditor(), Qt::Key_A, QString(c));
    }

    // Members are destroyed in reverse order, so the host goes before the work folder that holds
    // TempDir.
    QTemporaryDir work;
    TdvOption saved;
    std::unique_ptr<FrameHost> host;
};
