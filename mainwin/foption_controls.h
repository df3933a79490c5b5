// Building blocks of the two option dialogs: a radio group that stores the index of its choice,
// the font lists, the font sample box and the folder and file pickers.
#pragma once

#include <QGroupBox>
#include <QList>
#include <QString>
#include <QStringList>

class QButtonGroup;
class QDialog;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;

// A framed group of radio buttons; ItemIndex is the 0-based index of the checked one (-1 none).
class TdvRadioGroup : public QGroupBox
{
    Q_OBJECT

public:
    // Columns > 1 lays the buttons out side by side, row by row.
    TdvRadioGroup(const QString &caption, const QStringList &items, QWidget *parent,
                  int columns = 1);

    int ItemIndex() const;
    // Checks the button of index (none for an index outside the items); no Click.
    void SetItemIndex(int index);
    QRadioButton *Button(int index) const { return m_buttons.value(index); }
    int Count() const { return int(m_buttons.size()); }

signals:
    // A button was clicked by the user.
    void Click();

private:
    QButtonGroup *m_group;
    QList<QRadioButton *> m_buttons;
};

// Whether a family's characters are of one width (Japanese fonts: one width for the letters,
// two for the kanji).
bool IsFixedPitchFamily(const QString &family);
// The screen's font families (vertical fonts, named with a leading "@", are never listed);
// fixedOnly keeps the fixed-pitch families only.
QStringList ScreenFontFamilies(bool fixedOnly);

// Selects the entry of `name` (the exact text); no selection when it is not listed. Returns
// whether it was found.
bool SelectListEntry(QListWidget *list, const QString &name);
// The selected entry's text; empty when none is selected.
QString SelectedListEntry(const QListWidget *list);

// A folder chosen in the folder picker (caption, starting at `start`); empty when cancelled.
QString ChooseFolder(QWidget *parent, const QString &caption, const QString &start);
// An existing file chosen in the file-open dialog; filter in the form "text|pattern|text|
// pattern"; empty when cancelled.
QString ChooseExistingFile(QWidget *parent, const QString &fileName, const QString &filter);
// The name filters of the file dialog from a filter of the form above.
QStringList NameFiltersOf(const QString &filter);

// The "OK", "キャンセル" and "ヘルプ" buttons of an option dialog, right-aligned in a row: Cancel
// closes the dialog with Cancel, Help shows the help context; OK is the caller's.
QHBoxLayout *CreateDialogButtons(QDialog *dialog, QPushButton *&ok, QPushButton *&cancel,
                                 QPushButton *&help, int helpContext);
