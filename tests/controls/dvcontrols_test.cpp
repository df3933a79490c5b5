/*
 * Tests for the dialog controls: how they compare against a saved value and judge emptiness, what
 * the numeric edit's input filter and accessors do, and how the arrow keys, Return and Enter move
 * focus between controls. FocusForm builds a dialog whose vertical layout gives the tab order.
 * Controls go in through Add, and Show must run before any key is sent, so that focus changes
 * happen in a real active window. The last test checks that ExitActiveControl takes over the
 * focused control's value without entering that control again.
 */
#include "controls/dvcontrols.h"
#include "core/dvtext.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Sends only the press, with no release, straight to the widget, so the control under test handles
// it synchronously before the next assertion.
void PressKey(QWidget *widget, int key)
{
    // No text is attached, so the event is a pure navigation or Enter key and cannot insert
    // characters into an edit.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
}

// A shown, active form with the given controls in tab order.
class FocusForm : public ::testing::Test
{
protected:
    // The layout is installed on the form, so every control passed to Add is reparented to the
    // form and destroyed with it.
    void SetUp() override { layout = new QVBoxLayout(&form); }
    // Returns the control with its own type, so a test can keep a typed pointer while the form
    // owns the widget.
    template<typename T>
    T *Add(T *control)
    {
        layout->addWidget(control);
        return control;
    }
    // The window is activated both through QApplication and on the form, and the event loop is
    // run. Without this, setFocus on a hidden or inactive window does not give the control focus,
    // and the key tests would check nothing.
    void Show(QWidget *focus)
    {
        form.show();
        QApplication::setActiveWindow(&form);
        form.activateWindow();
        focus->setFocus();
        QCoreApplication::processEvents();
        // An assertion rather than an expectation: the whole test stops if focus could not be
        // placed.
        ASSERT_TRUE(focus->hasFocus());
    }
    QDialog form;
    QVBoxLayout *layout = nullptr;
};

} // namespace

// Each control kind keeps a saved value, and IsChanged compares the current value against it. The
// case-only edits below show that the comparison is case-sensitive.
TEST(DialogControls, SavedValueChangedAndEmpty)
{
    TdvStrEdit edit;
    edit.setText(QStringLiteral("Name"));
    edit.SaveValue();
    // Right after SaveValue the current and saved texts are equal.
    EXPECT_FALSE(edit.IsChanged());
    edit.setText(QStringLiteral("NAME"));
    EXPECT_TRUE(edit.IsChanged());
    // Spaces and tabs alone count as empty.
    edit.setText(QStringLiteral(" \t \t"));
    EXPECT_TRUE(edit.IsEmpty());
    edit.setText(QStringLiteral("\u3000")); // an ideographic blank is text
    EXPECT_FALSE(edit.IsEmpty());

    TdvCheckBox check;
    // Tristate is needed so that the partial state can be set at all. The saved state here is
    // unchecked.
    check.setTristate(true);
    check.SaveValue();
    check.setCheckState(Qt::PartiallyChecked);
    EXPECT_TRUE(check.IsChanged());
    // Saving again takes the partial state as the new baseline.
    check.SaveValue();
    EXPECT_FALSE(check.IsChanged());

    TdvRadioButton radio;
    // Saved as unchecked, so checking the button is a change.
    radio.SaveValue();
    radio.setChecked(true);
    EXPECT_TRUE(radio.IsChanged());

    TdvComboBox combo;
    combo.setEditable(true);
    // SetText sets the edit text of an editable combo. The value compared here is that text, not
    // an item index.
    combo.SetText(QStringLiteral("dbo"));
    combo.SaveValue();
    EXPECT_FALSE(combo.IsChanged());
    combo.SetText(QStringLiteral("DBO"));
    EXPECT_TRUE(combo.IsChanged());
}

// Each case types a whole string at once and gives the text the filter leaves. Separators and
// full-width digits are dropped. With "1.2.3" only the later point is kept, giving "12.3". With
// minus allowed, "1-2" becomes "-12", the sign moved to the front.
TEST(DialogControls, NumericFilter)
{
    const struct
    {
        const char *typed;
        bool allowMinus;
        const char *expected;
    } cases[] = {
        {"1,234.5", false, "1234.5"}, {"1.2.3", false, "12.3"}, {"1-2", true, "-12"},
        {"1-2", false, "12"},         {"1２3", false, "13"},    {"abc", false, ""},
    };
    for (const auto &c : cases) {
        // A fresh edit per case, so no text or sign setting carries over.
        TdvNumEdit edit;
        edit.AllowMinus = c.allowMinus;
        int changes = 0;
        QObject::connect(&edit, &TdvNumEdit::Change, [&] { ++changes; });
        edit.setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(edit.text(), QString::fromUtf8(c.expected)) << c.typed;
        // At least once, since the filter may rewrite the text after the first change.
        EXPECT_GE(changes, 1);
    }
}

TEST(DialogControls, NumericAccess)
{
    TdvNumEdit edit;
    // An empty edit and a lone point both read as zero rather than failing.
    EXPECT_EQ(edit.GetAsFloat(), 0);
    edit.setText(QStringLiteral("."));
    EXPECT_EQ(edit.GetAsFloat(), 0);
    edit.setText(QStringLiteral("2.5"));
    // 2.5 gives 2 and 3.5 gives 4, so a half rounds to the even neighbour.
    EXPECT_EQ(edit.GetAsInteger(), 2);
    edit.setText(QStringLiteral("3.5"));
    EXPECT_EQ(edit.GetAsInteger(), 4);
    edit.setText(QStringLiteral("99999999999"));
    // A value beyond the int range is clamped to INT_MAX.
    EXPECT_EQ(edit.GetAsInteger(), INT_MAX);

    TdvNumEdit empty;
    // Zero written into an empty edit leaves it empty.
    empty.SetAsInteger(0);
    EXPECT_EQ(empty.text(), QString());
    TdvNumEdit seven;
    seven.setText(QStringLiteral("7"));
    // Zero written over existing text is shown as "0".
    seven.SetAsInteger(0);
    EXPECT_EQ(seven.text(), QStringLiteral("0"));

    // Surrounding blanks are ignored when converting.
    EXPECT_EQ(TextToFloatDef(QStringLiteral("  1.5 "), -1), 1.5L);
    // A thousands separator makes the text invalid, so the default -1 comes back.
    EXPECT_EQ(TextToFloatDef(QStringLiteral("1,000"), -1), -1.0L);
}

// Left and Right leave the edit for the previous or next control only when the caret sits at that
// edge of the text, and a selection can hold them back.
TEST_F(FocusForm, ArrowsLeaveTextAtItsEdges)
{
    auto *first = Add(new TdvStrEdit);
    auto *edit = Add(new TdvStrEdit);
    auto *last = Add(new TdvStrEdit);
    edit->setText(QStringLiteral("abcdef"));
    Show(edit);

    // Caret at the end with part of the text selected: Right still moves on.
    edit->setSelection(6, -3);
    edit->setCursorPosition(6);
    // The selection runs 3..6 with the caret at 6, the end of "abcdef".
    edit->setSelection(3, 3);
    ASSERT_EQ(edit->cursorPosition(), 6);
    PressKey(edit, Qt::Key_Right);
    EXPECT_TRUE(last->hasFocus());

    // A selection starting at 0: Left does not move.
    edit->setFocus();
    // A selection of 0..2 keeps Left inside the edit even though the selection begins at the
    // text's start.
    edit->setSelection(0, 2);
    PressKey(edit, Qt::Key_Left);
    EXPECT_TRUE(edit->hasFocus());
    // With no selection and the caret at 0, Left moves focus to the previous control.
    edit->setCursorPosition(0);
    PressKey(edit, Qt::Key_Left);
    EXPECT_TRUE(first->hasFocus());
}

// In a non-editable combo, Left and Right move focus instead of changing the item. The index
// checks prove that "b" stays current after each key.
TEST_F(FocusForm, DropDownListMovesOnLeftAndRight)
{
    auto *first = Add(new TdvStrEdit);
    auto *combo = Add(new TdvComboBox);
    auto *last = Add(new TdvStrEdit);
    combo->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    combo->setCurrentIndex(1);
    Show(combo);
    PressKey(combo, Qt::Key_Right);
    EXPECT_TRUE(last->hasFocus());
    EXPECT_EQ(combo->currentIndex(), 1);
    combo->setFocus();
    PressKey(combo, Qt::Key_Left);
    EXPECT_TRUE(first->hasFocus());
    EXPECT_EQ(combo->currentIndex(), 1);
}

// Return moves to the next control and is not taken as a toggle of the check box.
TEST_F(FocusForm, EnterMovesFocusWithoutToggling)
{
    auto *check = Add(new TdvCheckBox(QStringLiteral("保存する")));
    auto *next = Add(new TdvStrEdit);
    Show(check);
    PressKey(check, Qt::Key_Return);
    EXPECT_TRUE(next->hasFocus());
    EXPECT_FALSE(check->isChecked());
}

// The keypad's Enter moves on like Return, and does not reach the form's default button.
TEST_F(FocusForm, KeypadEnterMovesFocus)
{
    // Focus is sent along edit, combo, check box and OK. The loop stops before OK, so the default
    // button never receives Enter itself.
    auto *edit = Add(new TdvNumEdit);
    auto *combo = Add(new TdvComboBox);
    auto *check = Add(new TdvCheckBox(QStringLiteral("保存する")));
    auto *ok = Add(new QPushButton(QStringLiteral("OK")));
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &form, &QDialog::accept);
    Show(edit);
    const QList<QWidget *> chain = {edit, combo, check, ok};
    for (qsizetype i = 0; i + 1 < chain.size(); ++i) {
        // Qt::Key_Enter with the keypad modifier is the keypad key, as opposed to Key_Return.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
        QCoreApplication::sendEvent(chain.at(i), &press);
        EXPECT_TRUE(chain.at(i + 1)->hasFocus()) << i;
    }
    // The dialog starts as Rejected and is never accepted, which shows that no Enter fell through
    // to the default button.
    EXPECT_EQ(form.result(), QDialog::Rejected);
}

TEST_F(FocusForm, WithoutWantReturnsEnterReachesTheDefaultButton)
{
    auto *edit = Add(new TdvStrEdit);
    auto *ok = Add(new QPushButton(QStringLiteral("OK")));
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &form, &QDialog::accept);
    // With WantReturns off, the edit lets Return pass to the dialog, so the default button fires
    // and accepts.
    edit->WantReturns = false;
    Show(edit);
    PressKey(edit, Qt::Key_Return);
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

// SelectText acts only on a multi-selection list, and only the 0, -1 range selects all three
// items. Other ranges leave the selection empty.
TEST(DialogControls, ListBoxSelectTextSelectsAllWhenMulti)
{
    TdvListBox list;
    list.addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    list.SelectText(0, -1);
    EXPECT_EQ(list.selectedItems().size(), 0); // single selection: nothing to do
    list.setSelectionMode(QAbstractItemView::ExtendedSelection);
    list.SelectText(0, 2);
    EXPECT_EQ(list.selectedItems().size(), 0);
    list.SelectText(0, -1);
    EXPECT_EQ(list.selectedItems().size(), 3);
}

// Taking over the value being typed runs the control's exit handling only: the control is not
// entered again, so it keeps its saved value, its selection and the cursor.
TEST_F(FocusForm, ExitActiveControlTakesTheValueOverWithoutEnteringTheControlAgain)
{
    // AutoSave makes the edit save its value when it is entered. "saved" becomes the baseline when
    // Show focuses it.
    auto *edit = Add(new TdvStrEdit);
    edit->AutoSave = true;
    auto *number = Add(new TdvNumEdit);
    auto *combo = Add(new TdvComboBox);
    combo->setEditable(true);
    combo->AutoSave = true;
    auto *grid = Add(new QTableWidget(1, 1));
    grid->setItem(0, 0, new QTableWidgetItem(QStringLiteral("old")));

    edit->setText(QStringLiteral("saved"));
    Show(edit);
    int finished = 0;
    QObject::connect(edit, &QLineEdit::editingFinished, [&] { ++finished; });
    // Typed after entering, so it differs from the saved value. setModified marks it as user
    // input, which is what makes editingFinished fire.
    edit->setText(QStringLiteral("typed"));
    edit->setModified(true);
    // A selection of 1..2 of "typed" is "yp". It must survive the exit.
    edit->setSelection(1, 2);
    ExitActiveControl();
    // The exit handling ran exactly once, yet focus never left the edit.
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_TRUE(edit->IsChanged()) << "the saved value stays the one taken on entering";
    EXPECT_EQ(edit->selectedText(), QStringLiteral("yp"));

    number->setText(QStringLiteral("12345"));
    number->setFocus();
    QCoreApplication::processEvents();
    // The numeric edit selected all its text when it was entered. It is cleared here so that a
    // reselection by ExitActiveControl would show.
    number->deselect();
    number->setCursorPosition(2);
    ExitActiveControl();
    // Processed so that any queued selection from an entry would already have happened.
    QCoreApplication::processEvents();
    EXPECT_FALSE(number->hasSelectedText()) << "a numeric edit selects its text on entering only";
    EXPECT_EQ(number->cursorPosition(), 2);

    combo->setFocus();
    QCoreApplication::processEvents();
    // The saved value is the empty edit text taken when focus arrived, so "changed" counts as a
    // change.
    combo->setEditText(QStringLiteral("changed"));
    ExitActiveControl();
    EXPECT_TRUE(combo->IsChanged());

    grid->setFocus();
    grid->setCurrentCell(0, 0);
    // Opening the item editor makes its line edit the focus widget. ExitActiveControl must reach
    // that cell editor, not just the table.
    grid->editItem(grid->item(0, 0));
    QCoreApplication::processEvents();
    auto *cell = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    // Without an open cell editor the remaining steps would test nothing.
    ASSERT_NE(cell, nullptr);
    cell->setText(QStringLiteral("new"));
    ExitActiveControl();
    // The grid item itself holds the typed text, so the editor's content was committed to the
    // model.
    EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("new")) << "the cell being edited is taken";
}
