// The completion popup of an SQL editor: a two-column list of candidates with a hidden
// one-line edit holding the typed prefix. It filters the candidates by the prefix while the
// user types, mirrors the typing into the editor, and on acceptance (Tab, Enter, blank, "%",
// ",", ".", ";", double click) replaces the prefix in the editor by the chosen name. It is a
// child of the editor's host window, owned by its TdvMemo and closed only through
// TdvMemo::CloseCodeAssist.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTreeWidget>

class QKeyEvent;
class QLineEdit;
class TdvMemo;

class TdvCodeAssist : public QTreeWidget
{
    Q_OBJECT

public:
    // A hidden popup under the caret (CaretX, CaretY in the editor's pixels) as a child of
    // Form, sized as the editor remembers.
    TdvCodeAssist(TdvMemo *Editor, int CaretY, int CaretX, QWidget *Form);
    ~TdvCodeAssist() override;

    QPointer<TdvMemo> Editor;
    QLineEdit *PrefixEdit = nullptr;
    // Every candidate (parallel lists) and those that pass the prefix, in candidate order.
    QStringList Names;
    QStringList Kinds;
    QList<int> Images;
    QStringList ShownNames;
    QStringList ShownKinds;
    QList<int> ShownImages;
    // Matching candidates that one filter pass puts into the list.
    int FirstPage = 100;

    // The column captions, with the widths the editor remembers.
    void SetColumns(const QString &NameTitle, const QString &KindTitle);
    // The typed prefix, cursor at its end.
    void SetPrefix(const QString &Text);
    // Rebuilds the shown candidates from the prefix; the first FirstPage become items and the
    // first item is selected.
    void Filter();
    // Appends the next `count` shown candidates that are not yet items.
    void ShowMore(int count = 1);
    // Accepts the selected item; the key (nullptr for Enter or a double click) is typed into
    // the editor behind it unless it is Enter.
    void Accept(const QKeyEvent *key);

protected:
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void inputMethodEvent(QInputMethodEvent *e) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void focusOutEvent(QFocusEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    bool IsOpen() const;
    void ToPrefix(const QKeyEvent *e);
    void Mirror(const QKeyEvent *e);
    // Closes the popup and hands the key to the editor.
    void CloseAndForward(const QKeyEvent *e);

    QStringList m_upperNames;  // Names upper-cased, built as Names grow
    QWidget *m_grip = nullptr; // the sizing corner
    bool m_inWheel = false;
    bool m_toPrefix = false; // a key is on its way to the prefix box
};
