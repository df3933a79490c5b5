// The SQL editor: word rules, undo and redo, caret helpers, keyboard macros, the key hook,
// the completion popup and the display settings.
#include "codeassistrules.h"

#include "controls/dvdisplay.h"
#include "controls/dvmemo.h"
#include "controls/dvwincolor.h"

#include "core/dveditoroption.h"
#include "core/dvglobals.h"
#include "core/dvoptions.h"
#include "core/dvparse.h"
#include "platform/exceptions.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Sends a press and a release, so handlers that act on either one, and the modifier state, see a
// whole keystroke.
void Key(QWidget *w, int key, const QString &text = QString(),
         Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(w, &release);
}

void Type(QWidget *w, const QString &text)
{
    // Each character goes out as the key code of its upper-case form with the character itself as
    // text: "a" gives Qt::Key_A with text "a".
    for (QChar c : text)
        Key(w, c.toUpper().unicode(), QString(c));
}

void Commit(QWidget *w, const QString &text)
{
    // A preedit event first and then a commit with empty preedit, as an input method sends when a
    // composition ends; the commit string is what gets inserted.
    QInputMethodEvent preedit(text, {});
    QCoreApplication::sendEvent(w, &preedit);
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QCoreApplication::sendEvent(w, &commit);
}

// Caret at the end of the text.
void SetTextAtEnd(TdvMemo &memo, const QString &text)
{
    memo.setText(text);
    memo.SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
}

QString WordBeforeCaret(const TdvMemo &memo)
{
    // "unset" shows whether GetWordBeforeCaret wrote its output: every case expects a string,
    // possibly empty, so "unset" as the result means nothing was written.
    QString word = QStringLiteral("unset");
    memo.GetWordBeforeCaret(word);
    return word;
}

// A host window that counts WM_CODEASSIST and may run a handler for it.
class THost : public QWidget
{
public:
    THost()
    {
        resize(700, 400);
        memo = new TdvMemo(this);
        memo->setGeometry(0, 0, 700, 400);
    }

    TdvMemo *memo;
    int requests = 0;
    QPoint lastCaret;
    std::function<void(TCodeAssistEvent *)> handler;

    void Show()
    {
        show();
        QApplication::setActiveWindow(this);
        activateWindow();
        memo->setFocus();
        QCoreApplication::processEvents();
    }

protected:
    bool event(QEvent *e) override
    {
        // Counts the request, keeps its caret and accepts it, so it stops here and does not go on
        // to the host's parents; then runs the optional handler.
        if (e->type() == WM_CODEASSIST) {
            auto *request = static_cast<TCodeAssistEvent *>(e);
            ++requests;
            lastCaret = QPoint(request->CaretX, request->CaretY);
            request->accept();
            if (handler)
                handler(request);
            return true;
        }
        return QWidget::event(e);
    }
};

// A popup filled with candidates for the editor of a host, shown and focused.
TdvCodeAssist *OpenPopup(THost &host, const QStringList &names, const QString &prefix = QString())
{
    const QPoint caret = host.memo->CaretPoint();
    // The constructor takes the caret's y before its x.
    auto *popup = new TdvCodeAssist(host.memo, caret.y(), caret.x(), &host);
    host.memo->SetCodeAssistPopup(popup);
    popup->SetColumns(QStringLiteral("オブジェクト名"), QStringLiteral("タイプ"));
    // Names, Kinds and Images are parallel lists, one entry each per candidate.
    for (const QString &name : names) {
        popup->Names << name;
        popup->Kinds << QStringLiteral("TABLE");
        popup->Images << 45;
    }
    // The prefix is set before Filter, which fills the list from the names that match it.
    popup->SetPrefix(prefix);
    popup->Filter();
    popup->show();
    popup->setFocus();
    QCoreApplication::processEvents();
    return popup;
}

} // namespace

class MemoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // GlobalMacroList and AppOption are shared by every editor, so each test starts idle,
        // empty and with completion on.
        GlobalMacroList.Clear();
        GlobalMacroList.State = TdvMacroList::msIdle;
        AppOption.CodeAssist = true;
    }
};

// --- Word rules --------------------------------------------------------------------------

TEST_F(MemoTest, TheWordBeforeTheCaretKeepsDotsTogether)
{
    TdvMemo memo;
    // Dots join the parts of a name; a dot after a blank, a quote or another dot yields only ".";
    // a blank, comma or line break before the caret yields an empty word.
    const struct
    {
        QString text;
        QString word;
    } cases[] = {
        {"select dbo.Orders", "dbo.Orders"},
        {"select SalesDB.dbo.Orders", "SalesDB.dbo.Orders"},
        {"from dbo.", "dbo."},
        {"from (dbo.", "dbo."},
        {"select a .", "."},
        {"select 'x'.", "."},
        {"select \"x\".", "."},
        {"select a..", "."},
        {"select a ", ""},
        {"select a,", ""},
        {"x = 受注.明", "受注.明"},
        {"select\r\n", ""},
        {"", ""},
    };
    for (const auto &c : cases) {
        SetTextAtEnd(memo, c.text);
        EXPECT_EQ(WordBeforeCaret(memo), c.word) << c.text.toStdString();
    }
}

TEST_F(MemoTest, ADoubleClickOnADottedNameSelectsOnePart)
{
    THost host;
    host.Show();
    TdvMemo &memo = *host.memo;
    SetTextAtEnd(memo, QStringLiteral("select dbo.Orders, 受注明細 from t"));
    const auto pointAt = [&](int index) {
        const long pos = memo.positionFromLineIndex(0, index);
        return QPoint(
            int(memo.SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, pos)) + 2,
            int(memo.SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, pos)) + 2);
    };
    // Index 13 is inside "Orders", which spans 11 to 16 after "select dbo.", so only that part is
    // selected.
    memo.SelectWordAtPoint(pointAt(13)); // inside "Orders"
    EXPECT_EQ(memo.selectedText(), "Orders");
    int line = 0, index = 0;
    memo.getCursorPosition(&line, &index);
    EXPECT_EQ(index, 11);               // the caret at the start of the word
    memo.SelectWordAtPoint(pointAt(8)); // inside "dbo"
    EXPECT_EQ(memo.selectedText(), "dbo");
    memo.SelectWordAtPoint(pointAt(21)); // a double-byte word
    EXPECT_EQ(memo.selectedText(), QStringLiteral("受注明細"));
    // Index 10 is the dot itself, which belongs to no word.
    memo.SelectWordAtPoint(pointAt(10)); // the dot
    EXPECT_FALSE(memo.hasSelectedText());

    // The user's double click.
    const QPointF at = pointAt(14);
    QMouseEvent press(QEvent::MouseButtonPress, at, memo.viewport()->mapToGlobal(at),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, memo.viewport()->mapToGlobal(at),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QMouseEvent twice(QEvent::MouseButtonDblClick, at, memo.viewport()->mapToGlobal(at),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // Press, release, double click, release: the order a real double click arrives in.
    for (QMouseEvent *e : {&press, &release, &twice, &release})
        QCoreApplication::sendEvent(memo.viewport(), e);
    EXPECT_EQ(memo.selectedText(), "Orders");

    // The word before the caret at the end of the same name is the whole name.
    memo.setCursorPosition(0, 17);
    EXPECT_EQ(WordBeforeCaret(memo), "dbo.Orders");
}

// --- Undo, caret, selection --------------------------------------------------------------

TEST_F(MemoTest, UndoAndRedoGoThroughOneEntryAndNotWhileReadOnly)
{
    THost host;
    host.Show();
    TdvMemo &memo = *host.memo;
    // The three typed characters form one undo entry: one undo empties the text and one redo
    // brings all of it back.
    Type(&memo, "abc");
    ASSERT_EQ(memo.text(), "abc");
    // Read-only blocks undo through WMUndo(0) and through Ctrl+Z; WMUndo(1) redoes and is blocked
    // the same way.
    memo.setReadOnly(true);
    memo.WMUndo(0);
    EXPECT_EQ(memo.text(), "abc");
    Key(&memo, Qt::Key_Z, QString(QChar(26)), Qt::ControlModifier);
    EXPECT_EQ(memo.text(), "abc");
    memo.setReadOnly(false);
    memo.WMUndo(0);
    EXPECT_EQ(memo.text(), "");
    memo.setReadOnly(true);
    memo.WMUndo(1);
    EXPECT_EQ(memo.text(), "");
    memo.setReadOnly(false);
    memo.WMUndo(1);
    EXPECT_EQ(memo.text(), "abc");
}

TEST_F(MemoTest, CaretHelpers)
{
    THost host;
    host.Show();
    TdvMemo &memo = *host.memo;
    memo.setText(QStringLiteral("l1\r\nl2\r\nl3\r\nl4\r\nl5"));
    EXPECT_NO_THROW(ShowLineInContext(&memo, 1));
    int line = -1, index = -1;
    memo.getCursorPosition(&line, &index);
    EXPECT_EQ(line, 0);
    EXPECT_THROW(ShowLineInContext(&memo, 0), Exception);
    EXPECT_THROW(memo.MoveCaret(5, 0), Exception);
    EXPECT_THROW(memo.MoveCaret(0, 3), Exception);
    memo.MoveCaret(4, 2);
    memo.getCursorPosition(&line, &index);
    EXPECT_EQ(line, 4);
    EXPECT_EQ(index, 2);

    // Ten lines of context on both sides (the editor shows more than 21 lines).
    host.resize(700, 600);
    memo.resize(700, 600);
    QStringList lines;
    for (int i = 1; i <= 300; ++i)
        lines << QStringLiteral("line %1").arg(i);
    memo.setText(lines.join("\r\n"));
    ShowLineInContext(&memo, 150);
    memo.getCursorPosition(&line, &index);
    EXPECT_EQ(line, 149);
    const int first = memo.firstVisibleLine();
    const int visible = int(memo.SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN));
    EXPECT_LE(first, 139) << visible;
    EXPECT_GE(first + visible - 1, 159) << first << " " << visible;

    // The lines of a failed batch; a selection of the user stays.
    memo.setText(QStringLiteral("select 1\r\nselect x\r\nfrom t\r\nselect 2"));
    // Without a user selection the failed batch is selected, here the second and third lines.
    LocateSQLError(&memo, nullptr, nullptr, QString(), 2, 1);
    EXPECT_EQ(memo.selectedText(), QStringLiteral("select x\r\nfrom t"));
    // A selection the user made is left as it is.
    memo.setSelection(3, 0, 3, 6);
    LocateSQLError(&memo, nullptr, nullptr, QString(), 2, 1);
    EXPECT_EQ(memo.selectedText(), QStringLiteral("select"));
}

TEST_F(MemoTest, OneLinePerWheelNotch)
{
    THost host;
    host.Show();
    TdvMemo &memo = *host.memo;
    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines << QString::number(i);
    memo.setText(lines.join("\r\n"));
    const QPointF at(50, 50);
    // A delta of -240 is two notches of 120, scrolling down two lines.
    QWheelEvent down(at, host.mapToGlobal(at.toPoint()), QPoint(), QPoint(0, -240), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(memo.viewport(), &down);
    EXPECT_EQ(memo.firstVisibleLine(), 2);
}

// --- Macros ------------------------------------------------------------------------------

TEST_F(MemoTest, MacrosRecordKeysAndCommittedStringsAndReplayThemElsewhere)
{
    THost one, two;
    one.Show();
    TdvMemo &a = *one.memo;
    // ApplyDisplaySettings attaches the editor to GlobalMacroList.
    ApplyDisplaySettings(&a);
    ASSERT_EQ(a.MacroList, &GlobalMacroList);

    // An empty recorded list does nothing.
    GlobalMacroList.State = TdvMacroList::msRecorded;
    a.PlayMacro();
    EXPECT_EQ(GlobalMacroList.State, TdvMacroList::msRecorded);
    EXPECT_EQ(a.text(), "");

    a.StartMacroRecording();
    EXPECT_EQ(GlobalMacroList.State, TdvMacroList::msRecording);
    Type(&a, "ab");
    Commit(&a, QStringLiteral("受")); // one Japanese character through the input method
    Key(&a, Qt::Key_A, "A", Qt::ShiftModifier);
    a.StopMacroRecording();
    EXPECT_EQ(GlobalMacroList.State, TdvMacroList::msRecorded);
    // Four records: one per keystroke for a, b and Shift+A and one for the committed string; key
    // releases and the preedit event add none.
    ASSERT_EQ(GlobalMacroList.Count(), 4);
    EXPECT_EQ(GlobalMacroList.Records().at(2).Type, QEvent::InputMethod);
    EXPECT_EQ(GlobalMacroList.Records().at(2).Text, QStringLiteral("受"));
    EXPECT_EQ(a.text(), QStringLiteral("ab受A"));

    // Replayed in another editor.
    two.Show();
    TdvMemo &b = *two.memo;
    ApplyDisplaySettings(&b);
    // Replay in another editor gives the same text and leaves the state msRecorded, so the macro
    // can be played again.
    b.PlayMacro();
    EXPECT_EQ(b.text(), QStringLiteral("ab受A"));
    EXPECT_EQ(GlobalMacroList.State, TdvMacroList::msRecorded);

    // A recording started during a replay is ignored; a handler may stop the replay midway,
    // and no modifier stays pressed.
    struct TStopper : QObject
    {
        TdvMemo *memo;
        // On the replayed B it tries to start a recording and stops the replay; returning false
        // lets B itself still reach the editor, hence "ab".
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_B) {
                memo->StartMacroRecording();
                memo->StopMacroPlaying();
            }
            return false;
        }
    } stopper;
    stopper.memo = &b;
    b.setText(QString());
    b.installEventFilter(&stopper);
    b.PlayMacro();
    b.removeEventFilter(&stopper);
    EXPECT_EQ(b.text(), "ab");
    EXPECT_EQ(GlobalMacroList.State, TdvMacroList::msRecorded);
    // The attempted recording changed neither the state nor the four records.
    EXPECT_EQ(GlobalMacroList.Count(), 4);
    EXPECT_EQ(QGuiApplication::keyboardModifiers(), Qt::NoModifier);

    // A new recording clears the old macro; a cancelled one leaves nothing.
    b.StartMacroRecording();
    EXPECT_EQ(GlobalMacroList.Count(), 0);
    Type(&b, "x");
    b.CancelMacroRecording();
    EXPECT_EQ(GlobalMacroList.State, TdvMacroList::msIdle);
    EXPECT_EQ(GlobalMacroList.Count(), 0);

    // The editor that records goes: the recording ends.
    auto *gone = new TdvMemo(&two);
    gone->MacroList = &GlobalMacroList;
    gone->StartMacroRecording();
    // Deleting the recording editor ends the recording as if it had been stopped.
    delete gone;
    EXPECT_EQ(GlobalMacroList.State, TdvMacroList::msRecorded);
}

// --- Key hook ----------------------------------------------------------------------------

TEST_F(MemoTest, DotCtrlSpaceAndF6AskTheHostForCompletion)
{
    THost host;
    host.Show();
    TdvMemo &memo = *host.memo;
    Type(&memo, "dbo");
    // "." is inserted and also sends one request, whose caret equals the caret after the dot.
    Key(&memo, Qt::Key_Period, ".");
    EXPECT_EQ(memo.text(), "dbo.");
    EXPECT_EQ(host.requests, 1);
    EXPECT_EQ(host.lastCaret, memo.CaretPoint());
    // Ctrl+Space asks without inserting a blank.
    Key(&memo, Qt::Key_Space, " ", Qt::ControlModifier);
    EXPECT_EQ(memo.text(), "dbo.");
    EXPECT_EQ(host.requests, 2);

    // A read-only editor: "." and Ctrl+Space neither insert nor ask; F6 still asks.
    memo.setReadOnly(true);
    Key(&memo, Qt::Key_Period, ".");
    Key(&memo, Qt::Key_Space, " ", Qt::ControlModifier);
    EXPECT_EQ(memo.text(), "dbo.");
    EXPECT_EQ(host.requests, 2);
    Key(&memo, Qt::Key_F6);
    EXPECT_EQ(host.requests, 3);

    // The request goes past parents that do not take it.
    THost outer;
    // The request passes the plain panel, which does not take it, and reaches the outer host.
    auto *panel = new QWidget(&outer);
    auto *inner = new TdvMemo(panel);
    outer.Show();
    inner->setFocus();
    Key(inner, Qt::Key_F6);
    EXPECT_EQ(outer.requests, 1);
}

// --- Popup -------------------------------------------------------------------------------

TEST_F(MemoTest, ThePopupFiltersByThePrefixAndShowsMoreOnDemand)
{
    THost host;
    host.Show();
    SetTextAtEnd(*host.memo, "select T");
    QStringList names;
    // T000 to T249 match the prefix "T"; "Orders" does not.
    for (int i = 0; i < 250; ++i)
        names << QStringLiteral("T%1").arg(i, 3, 10, QLatin1Char('0'));
    names << "Orders";
    TdvCodeAssist *popup = OpenPopup(host, names, "T");
    EXPECT_EQ(popup->ShownNames.size(), 250);
    // Only the first 100 matches are filled in, with the first selected.
    EXPECT_EQ(popup->topLevelItemCount(), 100);
    EXPECT_TRUE(popup->topLevelItem(0)->isSelected());
    // Moving loads more rows: Down adds 1 (101), PageDown 8 (109), one wheel notch 8 (117), and
    // End loads all 250.
    Key(popup, Qt::Key_Down);
    EXPECT_EQ(popup->topLevelItemCount(), 101);
    Key(popup, Qt::Key_PageDown);
    EXPECT_EQ(popup->topLevelItemCount(), 109);
    const QPointF at(20, 40);
    QWheelEvent wheel(at, popup->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(popup->viewport(), &wheel);
    EXPECT_EQ(popup->topLevelItemCount(), 117);
    Key(popup, Qt::Key_End);
    EXPECT_EQ(popup->topLevelItemCount(), 250);
    host.memo->CloseCodeAssist();
    // Processes the deferred deletion so the closed popup is gone before the next one opens.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // No match leaves the popup open and empty; Backspace shortens the prefix (in the editor
    // too) and the list fills again. Typing is mirrored into the editor.
    SetTextAtEnd(*host.memo, "select Or");
    // "OR" matches "Orders" and "OrderLines" regardless of case, hence 2 rows.
    popup = OpenPopup(host, {"Orders", "OrderLines", "受注明細"}, "OR");
    EXPECT_EQ(popup->topLevelItemCount(), 2);
    // The typed "x" reaches the editor too; no match leaves an empty popup that stays open.
    Type(popup, "x");
    EXPECT_EQ(host.memo->text(), "select Orx");
    EXPECT_EQ(popup->topLevelItemCount(), 0);
    EXPECT_EQ(host.memo->CodeAssistPopup(), popup);
    Key(popup, Qt::Key_Backspace, QString(QChar(8)));
    EXPECT_EQ(host.memo->text(), "select Or");
    EXPECT_EQ(popup->topLevelItemCount(), 2);
    Type(popup, "d");
    EXPECT_EQ(popup->PrefixEdit->text(), "ORd");
    EXPECT_EQ(popup->topLevelItemCount(), 2);
    host.memo->CloseCodeAssist();

    // Backspace at the start of the prefix closes the popup and reaches the editor.
    SetTextAtEnd(*host.memo, "select x.");
    popup = OpenPopup(host, {"a", "b"});
    Key(popup, Qt::Key_Backspace, QString(QChar(8)));
    EXPECT_EQ(host.memo->CodeAssistPopup(), nullptr);
    EXPECT_EQ(host.memo->text(), "select x");
}

TEST_F(MemoTest, AcceptingReplacesTheWholePrefix)
{
    THost host;
    host.Show();
    TdvMemo &memo = *host.memo;

    // The caret in the middle of the typed prefix.
    SetTextAtEnd(memo, "select Ord");
    TdvCodeAssist *popup = OpenPopup(host, {"Orders", "OrderLines"}, "ORD");
    // Left moves the prefix caret to 2 and the editor caret with it, from 10 to 9.
    Key(popup, Qt::Key_Left);
    EXPECT_EQ(popup->PrefixEdit->cursorPosition(), 2);
    int line = 0, index = 0;
    memo.getCursorPosition(&line, &index);
    EXPECT_EQ(index, 9);
    // The whole prefix "Ord" is replaced, not only the part before the caret: 7 + 6 puts the caret
    // at 13.
    Key(popup, Qt::Key_Return, "\r");
    EXPECT_EQ(memo.text(), "select Orders"); // Enter adds no line break
    EXPECT_EQ(memo.CodeAssistPopup(), nullptr);
    memo.getCursorPosition(&line, &index);
    EXPECT_EQ(index, 13);

    // Tab accepts and inserts the tab; "," and the blank are typed behind the name.
    SetTextAtEnd(memo, "select ");
    popup = OpenPopup(host, {"受注明細", "Orders"});
    // Tab takes the selected first entry and then inserts the tab itself.
    Key(popup, Qt::Key_Tab, "\t");
    EXPECT_EQ(memo.text(), QStringLiteral("select 受注明細\t"));
    SetTextAtEnd(memo, "select ");
    popup = OpenPopup(host, {"Orders", "受注明細"});
    // Down selects the second entry, 受注明細, which "," then accepts before typing itself.
    Key(popup, Qt::Key_Down);
    Key(popup, Qt::Key_Comma, ",");
    EXPECT_EQ(memo.text(), QStringLiteral("select 受注明細,"));

    // "." accepts, types the dot and asks for the next popup.
    SetTextAtEnd(memo, "from d");
    popup = OpenPopup(host, {"dbo", "guest"}, "D");
    const int before = host.requests;
    // "." accepts "dbo", types the dot and sends one more request.
    Key(popup, Qt::Key_Period, ".");
    EXPECT_EQ(memo.text(), "from dbo.");
    EXPECT_EQ(host.requests, before + 1);

    // Escape closes without a change; Right at the end of the prefix closes and moves on.
    SetTextAtEnd(memo, "x Or");
    popup = OpenPopup(host, {"Orders"}, "OR");
    Key(popup, Qt::Key_Escape);
    EXPECT_EQ(memo.CodeAssistPopup(), nullptr);
    EXPECT_EQ(memo.text(), "x Or");
    popup = OpenPopup(host, {"Orders", "Other"}, "O");
    // Right with the prefix caret at the end of "O" closes the popup.
    Key(popup, Qt::Key_Right);
    EXPECT_EQ(memo.CodeAssistPopup(), nullptr);

    // Ctrl+V pastes into the editor and closes the popup, whose prefix is no longer at the
    // caret; Ctrl+Space does nothing.
    SetTextAtEnd(memo, "x Or");
    popup = OpenPopup(host, {"Orders", "Other"}, "OR");
    // Ctrl+Space leaves the popup open.
    Key(popup, Qt::Key_Space, " ", Qt::ControlModifier);
    EXPECT_EQ(memo.CodeAssistPopup(), popup);
    QApplication::clipboard()->setText(QStringLiteral("貼り付け"));
    // The text of the event carries the control character that Ctrl+V produces; the paste goes in
    // at the editor's caret.
    Key(popup, Qt::Key_V, QString(QChar(22)), Qt::ControlModifier);
    EXPECT_EQ(memo.CodeAssistPopup(), nullptr);
    EXPECT_EQ(memo.text(), QStringLiteral("x Or貼り付け"));

    // A double click accepts as Enter does; typing into the popup through the input method
    // reaches both.
    SetTextAtEnd(memo, "select ");
    popup = OpenPopup(host, {"受注明細", "受注", "Orders"});
    // The committed string extends the prefix and the editor alike; "受注" keeps 受注明細 and 受注.
    Commit(popup, QStringLiteral("受注"));
    EXPECT_EQ(popup->PrefixEdit->text(), QStringLiteral("受注"));
    EXPECT_EQ(popup->topLevelItemCount(), 2);
    EXPECT_EQ(memo.text(), QStringLiteral("select 受注"));
    // Item 0, 受注明細, replaces the typed "受注".
    emit popup->itemDoubleClicked(popup->topLevelItem(0), 0);
    EXPECT_EQ(memo.text(), QStringLiteral("select 受注明細"));
}

TEST_F(MemoTest, ThePopupSitsUnderTheCaretInsideTheEditorAndKeepsItsSize)
{
    THost host;
    host.Show();
    TdvMemo &memo = *host.memo;
    SetTextAtEnd(memo, "select ");
    const QPoint caret = memo.CaretPoint();
    TdvCodeAssist *popup = OpenPopup(host, {"a", "b"});
    // The popup starts at the caret's x one line below it, 256 by 150, with a first column of 125.
    EXPECT_EQ(popup->geometry(), QRect(caret.x(), caret.y() + memo.LineHeight(), 256, 150));
    EXPECT_EQ(popup->header()->sectionSize(0), 125);
    // The user drags the sizing corner.
    QWidget *grip = popup->findChild<QWidget *>(QStringLiteral("SizeCorner"));
    ASSERT_NE(grip, nullptr);
    EXPECT_EQ(popup->childAt(popup->width() - 3, popup->height() - 3), grip);
    const QPointF from(grip->width() / 2, grip->height() / 2);
    const QPointF to = from + QPointF(44, 70);
    QMouseEvent down(QEvent::MouseButtonPress, from, grip->mapToGlobal(from), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QMouseEvent move(QEvent::MouseMove, to, grip->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QMouseEvent up(QEvent::MouseButtonRelease, to, grip->mapToGlobal(to), Qt::LeftButton,
                   Qt::NoButton, Qt::NoModifier);
    // Dragging the grip by 44 and 70 pixels gives 256 + 44 = 300 by 150 + 70 = 220.
    for (QMouseEvent *e : {&down, &move, &up})
        QCoreApplication::sendEvent(grip, e);
    EXPECT_EQ(popup->size(), QSize(300, 220));
    popup->header()->resizeSection(0, 160);
    // Closing stores the size and the column widths in AssistSize; the next popup opens 300 wide
    // from it.
    memo.CloseCodeAssist();
    EXPECT_EQ(memo.AssistSize.Width, 300);
    EXPECT_EQ(memo.AssistSize.Height, 220);
    EXPECT_EQ(memo.AssistSize.ColumnWidths[0], 160);

    // Near the right edge: moved left to end 30 pixels inside the editor, 150 high.
    SetTextAtEnd(memo, QString(80, QLatin1Char('x')));
    const QPoint far = memo.CaretPoint();
    ASSERT_GT(far.x() + 300, memo.width() - 30);
    popup = OpenPopup(host, {"a", "b"});
    // The popup is moved left so that its right edge, plus one, meets the editor width minus 30.
    EXPECT_EQ(popup->geometry().right() + 1, memo.width() - 30);
    EXPECT_EQ(popup->height(), 150);
    EXPECT_EQ(popup->width(), 300);

    // Right-clicking, scrolling or resizing the editor closes it.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::RightButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(memo.viewport(), &release);
    EXPECT_EQ(memo.CodeAssistPopup(), nullptr);
    OpenPopup(host, {"a", "b"});
    memo.resize(600, 380);
    EXPECT_EQ(memo.CodeAssistPopup(), nullptr);
}

// --- Settings ----------------------------------------------------------------------------

TEST_F(MemoTest, DisplaySettingsReachEveryEditorWithTheOptionsKeywords)
{
    // The global options and keywords are saved here and restored at the end, since other tests
    // read them.
    const TdvEditorOption savedOption = EditorOption;
    const QStringList savedWords = ReservedWords;
    EditorOption = DefaultEditorOption();
    EditorOption.FontSize = 13;
    // The colour is stored in the Windows layout, blue in the high byte and red in the low one.
    EditorOption.ReserveColor = 0x0000FF; // red
    ReservedWords = QStringList{"SELECT", "FROM", "MYWORD"};
    QMenu menu;
    TdvMemoProp prop;
    // Registers the holder and the menu that ApplyDisplaySettings hands to each editor.
    SetEditorEnvironment(&prop, &menu);

    THost host;
    host.Show();
    TdvMemo &memo = *host.memo;
    ApplyDisplaySettings(&memo);
    EXPECT_EQ(memo.PopupMenu(), &menu);
    EXPECT_EQ(memo.MacroList, &GlobalMacroList);
    EXPECT_EQ(memo.Settings().FontSize, 13);
    EXPECT_EQ(memo.ReserveWordList(), ReservedWords);
    const auto styleOf = [&](int pos) {
        // Colours the whole document (end -1) before reading the style at a position.
        memo.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L);
        return int(memo.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, (unsigned long)pos));
    };
    memo.setText(QStringLiteral("select myword, other from t -- note"));
    // Position 0 is "select", 8 is inside "myword", 16 inside "other" and 31 inside the comment;
    // the keyword list is upper case, yet "myword" is styled a keyword.
    EXPECT_EQ(styleOf(0), int(QsciLexerSQL::Keyword));
    EXPECT_EQ(styleOf(8), int(QsciLexerSQL::Keyword)); // a word the user added
    EXPECT_NE(styleOf(16), int(QsciLexerSQL::Keyword));
    EXPECT_EQ(styleOf(31), int(QsciLexerSQL::CommentLine));
    EXPECT_EQ(memo.lexer()->color(QsciLexerSQL::Keyword), QColor(255, 0, 0));
    EXPECT_EQ(memo.lexer()->font(QsciLexerSQL::Keyword).pointSize(), 13);
    // A stored font that is not installed is shown in the CJK monospace font.
    EXPECT_EQ(memo.lexer()->font(QsciLexerSQL::Default).family(),
              DisplayFont("FixedSys", 10).family());

    // Changes of the holder reach every editor that took its settings.
    prop.SetReserveWordList({"SELECT", "OTHER"});
    // A new word list on the holder restyles the editor at once: "myword" becomes an identifier
    // and "other" a keyword.
    EXPECT_EQ(styleOf(8), int(QsciLexerSQL::Identifier));
    EXPECT_EQ(styleOf(16), int(QsciLexerSQL::Keyword));
    TdvEditorOption sample = prop.Values();
    sample.ShowRecNo = false;
    TdvMemo other;
    other.SetSettings(sample, {"FROM"});
    // Assign copies the other editor's settings into the holder, which passes them on to memo (no
    // line-number margin) and to the global ReservedWords.
    prop.Assign(&other);
    EXPECT_EQ(memo.marginWidth(0), 0);
    EXPECT_EQ(ReservedWords, QStringList{"FROM"});

    // Detaches the holder and the menu so later editors do not reach objects that go out of scope.
    SetEditorEnvironment(nullptr, nullptr);
    EditorOption = savedOption;
    ReservedWords = savedWords;
}

TEST(WinColor, StoredColoursAndNone)
{
    // The stored layout holds blue in the high byte: 0x0000FF is red and 0x808000 is teal.
    EXPECT_EQ(WinColorToQColor(0x0000FF), QColor(255, 0, 0));
    EXPECT_EQ(WinColorToQColor(0x808000), QColor(0, 128, 128));
    // clNone maps to an invalid QColor and back; clWindow follows the palette's Base colour.
    EXPECT_FALSE(WinColorToQColor(clNone).isValid());
    EXPECT_EQ(WinColorToQColor(clWindow), QApplication::palette().color(QPalette::Base));
    EXPECT_EQ(QColorToWinColor(QColor(0, 128, 128)), 0x808000);
    EXPECT_EQ(QColorToWinColor(QColor()), clNone);
}

// --- Completion against the sample server ------------------------------------------------

class MemoCompletion : public CodeAssistServerFixture
{
protected:
    void SetUp() override
    {
        CodeAssistServerFixture::SetUp();
        AppOption.CodeAssist = true;
        GlobalMacroList.State = TdvMacroList::msIdle;
        // Errors are caught and kept, so a failed lookup reports its message through the last
        // check instead of escaping from event delivery.
        host.handler = [this](TCodeAssistEvent *e) {
            try {
                RunCodeAssist(e->Editor, &host, dataModule().qryGeneral, e->CaretY, e->CaretX, 9,
                              QStringLiteral("dbo"), QStringLiteral("SalesDB"));
            } catch (const std::exception &error) {
                errors << QString::fromUtf8(error.what());
            }
        };
        host.Show();
    }

    THost host;
    QStringList errors;
};

TEST_F(MemoCompletion, TypingSchemaDotListsItsObjectsAndTheChoiceIsTyped)
{
    TdvMemo &memo = *host.memo;
    ApplyDisplaySettings(&memo);
    // Comments, a string literal and an open parenthesis before the caret must not disturb
    // completion.
    const QString head
        = QStringLiteral("-- 受注の一覧\r\n/* 期間で絞り込む */\r\nselect o.OrderID, "
                         "N'文字列' as 備考\r\n  from Orders o\r\n where o.Item "
                         "in (\r\n");
    SetTextAtEnd(memo, head);
    // Typing the dot of "dbo." requests completion, and the handler opens a focused popup with
    // seven objects.
    Type(&memo, "select * from dbo.");
    TdvCodeAssist *popup = memo.CodeAssistPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(popup->hasFocus());
    EXPECT_EQ(popup->headerItem()->text(0), QStringLiteral("オブジェクト名"));
    EXPECT_EQ(popup->topLevelItemCount(), 7);
    EXPECT_TRUE(popup->topLevelItem(0)->isSelected());
    EXPECT_EQ(popup->topLevelItem(1)->text(0), QStringLiteral("受注明細"));
    EXPECT_EQ(popup->topLevelItem(1)->text(1), "TABLE");

    if (const QString dir = qEnvironmentVariable("DVS_SCREENSHOT_DIR"); !dir.isEmpty())
        host.grab().save(dir + "/memo-completion.png");

    // The committed "受" narrows the list to 受注明細, which Tab accepts.
    Commit(popup, QStringLiteral("受"));
    EXPECT_EQ(popup->topLevelItemCount(), 1);
    Key(popup, Qt::Key_Tab, "\t");
    EXPECT_EQ(memo.text(), head + QStringLiteral("select * from dbo.受注明細\t"));
    EXPECT_EQ(memo.CodeAssistPopup(), nullptr);
    // The lookups leave the connection's current database as master.
    EXPECT_EQ(query("select db_name()").field(0).asString(), "master");

    // One candidate is taken without a popup.
    SetTextAtEnd(memo, memo.text() + "where x in (select 1 from dbo.vO");
    Key(&memo, Qt::Key_Space, " ", Qt::ControlModifier);
    EXPECT_EQ(memo.CodeAssistPopup(), nullptr);
    EXPECT_TRUE(memo.text().endsWith("from dbo.vOrders"));

    // A table's columns, the key column with its icon; the option off gives nothing.
    SetTextAtEnd(memo, "select Orders.");
    Key(&memo, Qt::Key_F6);
    popup = memo.CodeAssistPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->headerItem()->text(1), QStringLiteral("データ型"));
    EXPECT_EQ(popup->topLevelItem(2)->text(1), "nvarchar(max)");
    // Only row 0 has an icon; row 1 has none.
    EXPECT_FALSE(popup->topLevelItem(0)->icon(0).isNull());
    EXPECT_TRUE(popup->topLevelItem(1)->icon(0).isNull());
    memo.CloseCodeAssist();
    // With the option off, F6 opens nothing.
    AppOption.CodeAssist = false;
    Key(&memo, Qt::Key_F6);
    EXPECT_EQ(memo.CodeAssistPopup(), nullptr);
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}

// Ctrl+Space after a blank: objects, databases and keywords, the first 100 at once.
TEST_F(MemoCompletion, ABlankPrefixListsObjectsDatabasesAndKeywords)
{
    TdvMemo &memo = *host.memo;
    ApplyDisplaySettings(&memo);
    Type(&memo, "select ");
    Key(&memo, Qt::Key_Space, " ", Qt::ControlModifier);
    TdvCodeAssist *popup = memo.CodeAssistPopup();
    ASSERT_NE(popup, nullptr);
    // 7 objects, 3 databases and every keyword are candidates; 100 of them are filled in.
    EXPECT_EQ(popup->ShownNames.size(), 7 + 3 + memo.ReserveWordList().size());
    EXPECT_EQ(popup->topLevelItemCount(), 100);
    // Row 7 is the first database after the seven objects and row 10 the first keyword.
    EXPECT_EQ(popup->topLevelItem(7)->text(0), "master");
    EXPECT_EQ(popup->topLevelItem(10)->text(1), "KEYWORD");
    // Typing is mirrored into the editor, and "SEARCH" is the first keyword matching "se".
    Type(popup, "se");
    EXPECT_EQ(memo.text(), "select se");
    EXPECT_EQ(popup->topLevelItem(0)->text(0), "SEARCH");
}

TEST_F(MemoTest, SearchSelectsAndMarksTheHit)
{
    THost host;
    host.Show();
    TdvMemo &memo = *host.memo;
    memo.setText(QStringLiteral("select Name from t where name = 'x'"));
    memo.setCursorPosition(0, 0);
    const auto marked = [&](int pos) {
        return memo.SendScintilla(QsciScintillaBase::SCI_INDICATORVALUEAT, 8UL, long(pos)) != 0;
    };
    // With the second argument true, "Name" at 7 does not match, so the search from the start
    // finds "name" at 25.
    ASSERT_TRUE(memo.SearchText("name", true));
    EXPECT_EQ(memo.selectedText(), "name");
    EXPECT_EQ(memo.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART), 25);
    EXPECT_TRUE(marked(25));
    EXPECT_FALSE(memo.SearchText("name", true)); // no further hit
    // The search for "NAME" finds "Name" at 7 and moves the mark from 25 to 7.
    ASSERT_TRUE(memo.SearchText("NAME", false, true));
    EXPECT_EQ(memo.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART), 7);
    EXPECT_FALSE(marked(25));
    EXPECT_TRUE(marked(7));
    // Typing over the hit removes its mark.
    memo.insert("x");
    EXPECT_FALSE(marked(8));
}

TEST_F(MemoTest, ThePopupGoesAboveTheCaretLineWhenTheHostHasNoRoomBelow)
{
    THost host;
    host.Show();
    TdvMemo &memo = *host.memo;
    QStringList lines;
    // Nineteen empty lines put "select " low enough that a popup below the caret would not fit in
    // the 400-pixel host.
    for (int i = 0; i < 19; ++i)
        lines << QString();
    lines << "select ";
    SetTextAtEnd(memo, lines.join("\r\n"));
    const QPoint caret = memo.CaretPoint();
    ASSERT_GT(caret.y() + memo.LineHeight() + 150, host.height());
    TdvCodeAssist *popup = OpenPopup(host, {"a", "b"});
    // The popup's bottom meets the top of the caret line instead.
    EXPECT_EQ(popup->geometry().bottom() + 1, caret.y());
}
