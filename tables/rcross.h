// The dependency page of the table, view, procedure, function and trigger windows: on the left
// the objects the object refers to, on the right the objects that refer to it, both walked
// recursively over the server's dependency catalog down to the depth of the option CrossLevel
// and filtered by object kind; a double click opens the object's window.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>

class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QSplitter;
class QToolBar;
class QToolButton;
class TdvTreeNode;
class TdvSQLQuery;
class TdvTreeView;
class TfrmObject;

class TfraCross : public QWidget
{
    Q_OBJECT

public:
    // The owner is the host window (a TdvForm); the frame is its child.
    explicit TfraCross(QWidget *owner);

    // --- Components --------------------------------------------------------------------
    QWidget *pnlTop = nullptr;
    QGroupBox *grpShowObject = nullptr;
    QToolBar *pnlTree1Obj = nullptr;
    QToolButton *btnTree1Table = nullptr;
    QToolButton *btnTree1Index = nullptr;
    QToolButton *btnTree1View = nullptr;
    QToolButton *btnTree1Proc = nullptr;
    QToolButton *btnTree1Func = nullptr;
    QToolButton *btnTree1Trigger = nullptr;
    QToolButton *btnTree1Synonym = nullptr;
    QSplitter *splTree = nullptr;
    QWidget *pnlTree1 = nullptr;
    QLabel *pnlTree1Top = nullptr;
    TdvTreeView *lstTree1 = nullptr;
    QWidget *pnlTree2 = nullptr;
    QLabel *pnlTree2Top = nullptr;
    TdvTreeView *lstTree2 = nullptr;
    QMenu *popTree = nullptr;
    QAction *popOpen = nullptr;
    QAction *popExpand = nullptr;
    QAction *popCollapse = nullptr;
    QAction *popExpandAll = nullptr;
    QAction *popCollapseAll = nullptr;

    // --- Fields ------------------------------------------------------------------------
    QPointer<TfrmObject> Browser;
    uint8_t RootImage = 0;
    QString DatabaseName;
    QString LinkedDatabase; // set while a row of another database is expanded

    // Clears and fills both trees for the object.
    void ShowDependencies(const QString &database, const QString &schema, const QString &name);
    void FrameResize();

    // Commands on the selected node of the focused tree.
    void popOpenClick();
    void popExpandClick();
    void popCollapseClick();
    void popExpandAllClick();
    void popCollapseAllClick();
    // Opens the object of a tree's selected node (the double click).
    void OpenNode(TdvTreeView *tree);

    // The dependency statements (without the "use" line). `type` is the object's catalog type
    // letters; `database` the database the walk runs in.
    QString ReferencedObjectsSQL(const QString &schema, const QString &name, const QString &type,
                                 bool withParent, const QString &database) const;
    QString ReferencingObjectsSQL(const QString &schema, const QString &name, bool withType,
                                  bool withParent) const;
    // The node's depth below its root (the root is 0).
    static int NodeLevel(const TdvTreeNode *node);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void AddReferencedObjects(TdvTreeNode *node, const QString &schema, const QString &name,
                              const QString &parent);
    void AddReferencingObjects(TdvTreeNode *node, const QString &schema, const QString &name,
                               const QString &parent, const QString &type);
    // The dependency query of one node, open; closed when freed.
    std::unique_ptr<TdvSQLQuery> OpenWalkQuery(const QString &statement, const QString &type,
                                               const QString &parent);
    bool KindShown(int code) const;
    TdvTreeView *FocusedTree() const;
    QString LookupType(const QString &database, const QString &schema, const QString &name);
    int ServerVersion() const;
    void PopupFor(TdvTreeView *tree, const QPoint &pos);

    QPointer<QObject> m_owner;
};
