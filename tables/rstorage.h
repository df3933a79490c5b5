// The storage page of the table, index and constraint windows: where the object is stored (a
// filegroup, a temporary table, or a partition scheme with its partitioning column), read from
// the catalog, checked before a compile and written as the "ON" clause of the CREATE script.
#pragma once

#include "controls/dvcontrols.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QStackedWidget;
class TdvForm;
class TdvSQLQuery;
class TfrmObject;

// A combo box that fills its list just before the list drops down.
class TdvDropDownComboBox : public TdvComboBox
{
    Q_OBJECT

public:
    using TdvComboBox::TdvComboBox;
    std::function<void()> OnDropDown;
    void showPopup() override;
};

// Refills a combo's list; the typed text stays, and refilling is no change of the value.
void ReplaceComboItems(TdvComboBox *combo, const QStringList &items);

// The display texts of the storage types; the storage kind is a text's position.
extern const QStringList StorageTypeNames;

class TfraStorage : public QWidget
{
    Q_OBJECT

public:
    // The owner is the host window (a TdvForm); the frame is its child.
    explicit TfraStorage(QWidget *owner);

    // --- Components --------------------------------------------------------------------
    TdvComboBox *cmbStorageType = nullptr;
    QStackedWidget *pgcStorage = nullptr;
    QWidget *tabFileGroup = nullptr;
    QWidget *tabTemporary = nullptr;
    QWidget *tabPartition = nullptr;
    TdvDropDownComboBox *cmbFileGroup = nullptr;
    TdvRadioButton *rdoLocal = nullptr;
    TdvRadioButton *rdoGlobal = nullptr;
    TdvDropDownComboBox *cmbPartition = nullptr;
    TdvDropDownComboBox *cmbPartItem = nullptr;
    TdvSQLQuery *qryFileGroup = nullptr;
    TdvSQLQuery *qryPartition = nullptr;

    // --- Fields ------------------------------------------------------------------------
    int ObjectKind = -1; // 45 table, 46 index, 66 constraint; -1 before the first Init
    QString DatabaseName;
    QString SchemaName;
    QString ObjectName;
    QString TableName; // whose columns partition the object

    // Binds the queries to the host's connection and stores the names; the first call also
    // fixes the offered storage types and the catalog queries. An index passes its table.
    void Init(const QString &database, const QString &schema, const QString &table,
              const QString &name);
    // Reads the object's current storage (in the connection's current database).
    void Load();
    void StoreOriginal();
    bool IsChanged() const;
    // Warns and ends in a silent abort when the chosen way is incomplete.
    void Validate();
    // Appends the storage clause (script mode or the option ShowStorageSource).
    void GetClause(QStringList &lines);
    int GetStorageKind() const;

    // --- Handlers ------------------------------------------------------------------------
    void cmbStorageTypeChange();
    void cmbFileGroupDropDown();
    void cmbPartitionDropDown() { FillPartitionSchemes(); }
    void cmbPartItemDropDown() { FillPartitionColumns(); }
    void FillPartitionSchemes();
    void FillPartitionColumns();
    void OnChange();

    // The statement of the storage-type lookup of this object's kind (version 9 and later).
    QString DataSpaceTypeSQL() const;

private:
    TdvForm *Host() const;
    TfrmObject *Browser() const;
    bool IsIndexLike() const { return ObjectKind == 46 || ObjectKind == 66; }
    // The condition that finds an index on its table (empty without a table).
    QString TableCondition(const QString &column) const;
    QStringList LookupValues(const QString &statement) const;
    void BindParams(TdvSQLQuery *query) const;
    void ShowPage(int kind);

    QPointer<QObject> m_owner;
    bool m_withTable = false; // the index queries name the table as well
};
