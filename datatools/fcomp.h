// The object comparison "オブジェクト比較": the objects of the chosen kinds of two places (each a
// connection, a database and an owner) paired by owner, name and type (objects of a table with
// their table), their CREATE scripts compared text by text, and the list of what is equal,
// what differs, what cannot be compared and what is found on one side only; the objects open
// per side, the list goes to a workbook or the clipboard.
#pragma once

#include "admin/dvtoolform.h"
#include "mainwin/dvlistoutput.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>

#include <cstdint>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QMenu;
class QToolBar;
class QToolButton;
class TdvDropDownComboBox;
class TdvListItem;
class TdvListView;

// One catalog row of a side with its pairing key.
struct TCompEntry
{
    QString Key;
    QString Owner;
    QString Name;
    QString Type;  // catalog type letters
    QString Table; // the table of an index or trigger, else empty
};

class TfrmComp : public TdvToolForm
{
    Q_OBJECT

public:
    // Opens a comparison window with both sides on the browser's place (several may be open).
    static TfrmComp *Create(TfrmObject *browser);

    static const QString AllOwners; // "(全て)"
    static const QString ResultEqual;
    static const QString ResultDiffer;
    static const QString ResultNotComparable;
    static const QString ResultOnly1;
    static const QString ResultOnly2;

    // The pairing key: owner right-aligned in 30 characters, name in 256, type letters in 30
    // and, for an object of a table, the table in 256 (an owner longer than 30 characters
    // widens its field; owners never end in a blank, so such keys stay apart).
    static QString MakeKey(const QString &owner, const QString &name, const QString &type,
                           const QString &table);
    // The pairs of two sides' entries (indexes into each list): side 1 from its last entry to
    // its first, each with the first entry of side 2 of the same key not yet paired.
    static QList<QPair<qsizetype, qsizetype>> PairEntries(const QList<TCompEntry> &side1,
                                                          const QList<TCompEntry> &side2);
    // The object statement of one side: the kinds in order (`kinds` empty: all seven), joined
    // by "union all", each row (type letters, name, owner, table).
    static QString ObjectQuery(bool newer, const QString &useLine, const QString &database,
                               const QString &owner, const QList<uint8_t> &kinds, bool showSystem);

    QPointer<TfrmObject> Browser2;

    QToolBar *tolCmd = nullptr;
    QToolBar *pnlNewObj = nullptr;
    QToolButton *btnExec = nullptr;
    QToolButton *btnExit = nullptr;
    QToolButton *btnTable = nullptr;
    QToolButton *btnIndex = nullptr;
    QToolButton *btnView = nullptr;
    QToolButton *btnProc = nullptr;
    QToolButton *btnFunc = nullptr;
    QToolButton *btnTrigger = nullptr;
    QToolButton *btnSynonym = nullptr;
    QWidget *pnlComp = nullptr;
    QGroupBox *grpComp1 = nullptr;
    QGroupBox *grpComp2 = nullptr;
    QGroupBox *grpFilter = nullptr;
    QComboBox *cmbConnect1 = nullptr;
    QComboBox *cmbConnect2 = nullptr;
    QComboBox *cmbDBName1 = nullptr;
    QComboBox *cmbDBName2 = nullptr;
    TdvDropDownComboBox *cmbSchema1 = nullptr;
    TdvDropDownComboBox *cmbSchema2 = nullptr;
    QCheckBox *chkEqurl = nullptr;
    QCheckBox *chkNotEqurl = nullptr;
    QCheckBox *chkOnly1 = nullptr;
    QCheckBox *chkOnly2 = nullptr;
    TdvListView *lstComp = nullptr;
    QMenu *popObject = nullptr;
    QAction *mnuOpen = nullptr;
    QAction *mnuOpen1 = nullptr;
    QAction *mnuOpen2 = nullptr;
    QAction *actExec = nullptr;
    QAction *actExit = nullptr;
    TListOutputCommands Output;

    // The kinds of the pressed buttons in order (empty: none pressed).
    QList<uint8_t> PressedKinds() const;

    void cmbConnect1Change();
    void cmbConnect2Change();
    void cmbSchema1DropDown();
    void cmbSchema2DropDown();
    // The checks of the run, then the run.
    void btnExecClick();
    // The comparison run.
    void Compare();
    void mnuOpenClick();
    void mnuOpen1Click();
    void mnuOpen2Click();
    // The list's rows: the column captions first, then caption and sub-items of each item.
    QList<QStringList> ListRows() const;
    void actExcelExecute();
    void actCopyExecute();

    void DBChange(QObject *sender) override;
    void LoadLayout() override;
    void SaveLayout() override;

private:
    TfrmComp();
    void CreateControls();
    void UpdateOutputActions();
    // Side 1 or 2: its object list window, combos.
    TfrmObject *Side(int side) const { return side == 1 ? Browser() : Browser2.data(); }
    QString SideDatabase(int side) const;
    QString SideOwner(int side) const;
    void ConnectChange(int side);
    void SchemaDropDown(int side);
    // Whether both owners are specific and differ (objects then pair by name and type).
    bool OwnersApart() const;
    QList<TCompEntry> ReadEntries(int side, bool &stopped);
    // The owner of an entry's object on a side.
    QString EntryOwner(int side, const TCompEntry &entry) const;
    QString ScriptOf(int side, const TCompEntry &entry, uint8_t code);
    void AddItem(int side, const TCompEntry &entry, const QString &result);
    void OpenSelected(bool side1, bool side2);
};
