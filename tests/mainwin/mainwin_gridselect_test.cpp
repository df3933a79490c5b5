// The main window's select all on a focused data grid: every record and every field, unless
// the grid's in-place editor has a selection or its caret before the end of its text, which
// then selects its own text.
#include "controls/dvdbgrid.h"
#include "controls/dvdbgrid_edit.h"
#include "core/dvmsgbox.h"
#include "mainwin/fmain.h"
#include "tests/support/registryfixture.h"
#include "tests/support/rowsetfixture.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMdiSubWindow>

#include <memory>

namespace {

class GridSelectAllTest : public RowSetFixture
{
protected:
    void SetUp() override
    {
        RowSetFixture::SetUp();
        ResetRegistry();
        SetModalDialogHook([](QDialog &) { return int(QDialog::Rejected); }); // first logon
        main = std::make_unique<TfrmMain>();
        main->show();
        QCoreApplication::processEvents();
        QList<QVariantList> rows;
        for (int i = 1; i <= 4; ++i)
            rows << QVariantList{i, QString("a%1").arg(i), QString("b%1").arg(i)};
        addTable("t4", {col("id", "int", false), col("a", "nvarchar(20)"), col("b", "nvarchar(20)")},
                 {"id"}, rows);
        openSet("select * from t4");
        source.SetDataSet(&cds);
        grid = new TdvDBGridV;
        grid->SetOptions(kDBGridCreateOptions | dgMultiSelect);
        grid->SetDataSource(&source);
        main->AddMdiChild(grid)->show();
        QApplication::setActiveWindow(main.get());
    }
    void TearDown() override
    {
        SetModalDialogHook({});
        main.reset();
        RowSetFixture::TearDown();
    }

    void SelectAll()
    {
        main->UpdateCommands();
        main->findAction("actEditSelectAll")->trigger();
    }

    TDataSource source;
    std::unique_ptr<TfrmMain> main;
    TdvDBGridV *grid = nullptr;
};

} // namespace

TEST_F(GridSelectAllTest, MarksEveryRecordUnlessTheEditorTakesIt)
{
    grid->ShowEditor();
    TDBGridInplaceEdit *editor = grid->InplaceEditor();
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), editor);
    ASSERT_FALSE(editor->text().isEmpty());

    // An editor with part of its text selected selects all its text.
    editor->setSelection(0, 1);
    SelectAll();
    EXPECT_EQ(editor->selectedText(), editor->text());
    EXPECT_EQ(grid->SelectedRecords().Count(), 0);

    // Its caret at the end with nothing selected: every record.
    editor->deselect();
    editor->setCursorPosition(int(editor->text().size()));
    SelectAll();
    EXPECT_EQ(grid->SelectedRecords().Count(), 4);

    // The grid itself without its editor: every record.
    grid->ClearSelection();
    grid->HideEditor();
    grid->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), grid);
    SelectAll();
    EXPECT_EQ(grid->SelectedRecords().Count(), 4);
}
