// The definition windows on an object list window over every demo rule file, as the demo runs:
// an object opened from its row in the object list, the windows saved as pictures when
// DVS_SCREENSHOT_DIR is set, and an object's script as script output writes it.
#pragma once

#include "defwindow_fixture.h"

#include "tables/register_tables.h"

#include "controls/dvcontrols.h"
#include "controls/dvgrid.h"
#include "controls/dvlistview.h"
#include "controls/dvmemo.h"
#include "controls/dvtreeview.h"
#include "mainwin/fddlexec.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QButtonGroup>
#include <QDir>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QTimer>

class DefWindowsDemoTest : public DefWindowTest
{
protected:
    void SetUp() override
    {
        DefWindowTest::SetUp();
        RegisterTablesWindows();
        AppOption.TreeData = true;
        StartDemo();
        // A run that stops at an error would wait for the user: the window is closed then.
        guard = new QTimer(window);
        guard->setInterval(3000);
        QObject::connect(guard, &QTimer::timeout, [] {
            if (TfrmDDLExec *exec = TfrmDDLExec::OpenWindow()) {
                ADD_FAILURE() << exec->txtLog->text().toStdString();
                exec->close();
            }
        });
        guard->start();
    }

    // Opens an object of a kind of a database as the object list does: its node in the tree,
    // its row in the list, then the window opener of its type code.
    template<class T>
    T *OpenFromList(const QString &database, uint8_t code, const QString &name)
    {
        QTreeWidgetItem *node = nullptr;
        for (QTreeWidgetItem *db :
             window->lstTree->findItems(database, Qt::MatchExactly | Qt::MatchRecursive))
            for (int k = 0; k < db->childCount() && !node; ++k)
                if (TfrmObject::NodeImage(static_cast<TdvTreeNode *>(db->child(k))) == code)
                    node = db->child(k);
        if (!node) {
            ADD_FAILURE() << "no node of kind " << int(code);
            return nullptr;
        }
        window->lstTree->setCurrentItem(node);
        window->ListObjects(false);
        TdvListItem *row = nullptr;
        for (int i = 0; i < window->lstObject->Count(); ++i)
            if (window->lstObject->Item(i)->Caption() == name)
                row = window->lstObject->Item(i);
        if (!row) {
            ADD_FAILURE() << "not listed: " << name.toStdString();
            return nullptr;
        }
        window->lstObject->clearSelection();
        row->setSelected(true);
        server->clearRecorded();
        boxes.clear();
        auto *form = qobject_cast<T *>(
            window->OpenObjectWindow(code, database, 0, false, 0, name, row->SubItem(1)));
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
        return form;
    }

    void Shoot(QWidget *form, const QString &file, QWidget *page = nullptr)
    {
        if (auto *pages = form->findChild<QTabWidget *>(QStringLiteral("pagObject")); pages && page)
            pages->setCurrentWidget(page);
        QWidget *frame = form->parentWidget() ? form->parentWidget() : form;
        frame->resize(820, 560);
        QApplication::processEvents();
        const QString dir = qEnvironmentVariable("DVS_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            EXPECT_TRUE(form->grab().save(QDir(dir).filePath(file)));
        }
    }

    QString WrittenScript(uint8_t code, const QString &database, const QString &name,
                          const QString &owner = QStringLiteral("dbo"))
    {
        QBuffer stream;
        stream.open(QIODevice::WriteOnly);
        ScriptOption.Drop = true; // the DROP script first, then the CREATE script
        window->WriteObjectScript(code, database, true, QString(), QString(), &stream, name, owner);
        return QString::fromUtf8(stream.data());
    }

    QTimer *guard = nullptr;
};

