// The single-line input controls of every dialog and definition window. Each keeps a saved
// value (SaveValue, IsChanged; the text controls also IsEmpty) and moves the focus for data
// entry: Enter goes to the next control, the arrow keys leave a text field at its edges.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

// Letter case forced onto a text control's input.
enum TEditCharCase { ecNormal = 0, ecUpperCase = 1, ecLowerCase = 2 };

// S as a floating-point number with the locale's decimal separator (surrounding blanks
// allowed); Default when S is no number.
long double TextToFloatDef(const QString &S, long double Default);

// The text with leading and trailing blanks and control characters removed is empty.
bool IsBlankText(const QString &text);

class TdvStrEdit : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(bool AutoSave MEMBER AutoSave)
    Q_PROPERTY(bool WantArrow MEMBER WantArrow)
    Q_PROPERTY(bool WantReturns MEMBER WantReturns)
    Q_PROPERTY(bool WantTabs MEMBER WantTabs)
    Q_PROPERTY(int CharCase READ CharCase WRITE SetCharCase)

public:
    explicit TdvStrEdit(QWidget *parent = nullptr);

    bool AutoSave = false;
    bool WantArrow = true;
    bool WantReturns = true;
    bool WantTabs = false;

    void SaveValue() { m_savedValue = text(); }
    bool IsChanged() const { return text() != m_savedValue; }
    bool IsEmpty() const { return IsBlankText(text()); }
    QString SavedValue() const { return m_savedValue; }

    int CharCase() const { return m_charCase; }
    void SetCharCase(int charCase);

protected:
    bool event(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyCharCase();

    QString m_savedValue;
    int m_charCase = ecNormal;
};

// The numeric edit: only digits and one point survive (the last point typed), a minus sign
// anywhere becomes a leading "-" when AllowMinus is on.
class TdvNumEdit : public TdvStrEdit
{
    Q_OBJECT
    Q_PROPERTY(bool AllowMinus MEMBER AllowMinus)

public:
    explicit TdvNumEdit(QWidget *parent = nullptr);

    bool AllowMinus = false;

    long double GetAsFloat() const;
    // GetAsFloat rounded to the nearest integer, a half to the even neighbour.
    int GetAsInteger() const;
    // The decimal form of Value; an empty edit stays empty when Value is 0.
    void SetAsInteger(int Value);

    // The filtered form of a text.
    static QString FilterNumber(const QString &text, bool allowMinus);

signals:
    // After every text change, once the text is filtered.
    void Change();

protected:
    void focusInEvent(QFocusEvent *event) override;

private:
    void filterText();
};

class TdvComboBox : public QComboBox
{
    Q_OBJECT
    Q_PROPERTY(bool AutoSave MEMBER AutoSave)
    Q_PROPERTY(bool WantArrow MEMBER WantArrow)
    Q_PROPERTY(bool WantReturns MEMBER WantReturns)
    Q_PROPERTY(bool WantTabs MEMBER WantTabs)
    Q_PROPERTY(int CharCase READ CharCase WRITE SetCharCase)

public:
    explicit TdvComboBox(QWidget *parent = nullptr);

    bool AutoSave = false;
    bool WantArrow = true;
    bool WantReturns = true;
    bool WantTabs = false;

    // The shown text: the edit's text, or the chosen item's of a drop-down list.
    QString Text() const { return currentText(); }
    void SetText(const QString &text);

    void SaveValue() { m_savedValue = Text(); }
    bool IsChanged() const { return Text() != m_savedValue; }
    bool IsEmpty() const { return IsBlankText(Text()); }
    QString SavedValue() const { return m_savedValue; }

    int CharCase() const { return m_charCase; }
    void SetCharCase(int charCase);

protected:
    bool event(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void prepareLineEdit();
    void applyCharCase();

    QString m_savedValue;
    int m_charCase = ecNormal;
    QLineEdit *m_preparedEdit = nullptr;
};

class TdvCheckBox : public QCheckBox
{
    Q_OBJECT
    Q_PROPERTY(bool AutoSave MEMBER AutoSave)
    Q_PROPERTY(bool WantArrow MEMBER WantArrow)
    Q_PROPERTY(bool WantReturns MEMBER WantReturns)
    Q_PROPERTY(bool WantTabs MEMBER WantTabs)

public:
    explicit TdvCheckBox(QWidget *parent = nullptr);
    explicit TdvCheckBox(const QString &text, QWidget *parent = nullptr);

    bool AutoSave = false;
    bool WantArrow = true; // kept, without effect
    bool WantReturns = true;
    bool WantTabs = false;

    void SaveValue() { m_savedValue = checkState(); }
    bool IsChanged() const { return checkState() != m_savedValue; }

protected:
    bool event(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    Qt::CheckState m_savedValue = Qt::Unchecked;
};

class TdvRadioButton : public QRadioButton
{
    Q_OBJECT
    Q_PROPERTY(bool AutoSave MEMBER AutoSave)
    Q_PROPERTY(bool WantArrow MEMBER WantArrow)
    Q_PROPERTY(bool WantReturns MEMBER WantReturns)
    Q_PROPERTY(bool WantTabs MEMBER WantTabs)

public:
    explicit TdvRadioButton(QWidget *parent = nullptr);
    explicit TdvRadioButton(const QString &text, QWidget *parent = nullptr);

    bool AutoSave = false;
    bool WantArrow = true; // kept, without effect
    bool WantReturns = true;
    bool WantTabs = false;

    void SaveValue() { m_savedValue = isChecked(); }
    bool IsChanged() const { return isChecked() != m_savedValue; }

protected:
    bool event(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_savedValue = false;
};

class TdvListBox : public QListWidget
{
    Q_OBJECT

public:
    explicit TdvListBox(QWidget *parent = nullptr);

    // The select-text request of the select-all command: start 0 and end -1 select every item
    // when several may be selected.
    void SelectText(int start, int end);
};
