// A sample-server fixture with a client data set over one query, as the data frame holds
// them: tables of the server's store are added by the test, the set is opened on a SELECT,
// and the reconcile errors of its applies are collected.
//
//   class MyTest : public RowSetFixture {};
//   TEST_F(MyTest, Edits) {
//       addTable("t", {col("id", "int", false), col("name", "nvarchar(20)")}, {"id"},
//                {{1, "a"}});
//       openSet("select * from t");
//       ...
//   }
#pragma once

#include "sampleserverfixture.h"

#include "platform/dbx/rowset.h"
#include "platform/dbx/rowsetprovider.h"

class RowSetFixture : public SampleServerFixture
{
protected:
    void SetUp() override
    {
        SampleServerFixture::SetUp();
        qry.setObjectName("qryData");
        dsp.setQuery(&qry);
        cds.setProvider(&dsp);
        cds.setReconcileHandler([this](const ReconcileError &e) { errors << e; });
    }

    void TearDown() override
    {
        cds.close();
        SampleServerFixture::TearDown();
    }

    void addTable(const QString &name, QList<sample::TableColumn> columns,
                  const QStringList &key, QList<QVariantList> rows, qint64 generate = 0,
                  const QString &database = "master")
    {
        sample::Table t;
        t.database = database;
        t.name = name;
        t.columns = std::move(columns);
        if (!key.isEmpty())
            t.indexes << sample::TableIndex{"PK_" + name, key, true, true};
        t.rows = std::move(rows);
        t.generateRows = generate;
        server().addTable(t);
    }

    static sample::TableColumn col(const char *name, const char *type, bool nullable = true,
                                   bool identity = false)
    {
        return {name, type, nullable, identity, {}, {}};
    }

    // packet: the records of each packet; -1 all at once.
    void openSet(const QString &sql, int packet = -1)
    {
        qry.setConnection(&connection());
        qry.setSQL(sql);
        cds.setPacketRecords(packet);
        cds.open();
        server().clearRecorded();
    }

    // The rows of a query as texts, NULL as "NULL".
    QList<QStringList> readBack(const QString &sql)
    {
        QList<QStringList> rows;
        for (TdvSQLQuery &q = query(sql); !q.eof(); q.next()) {
            QStringList row;
            for (int i = 0; i < q.fieldCount(); ++i)
                row << (q.field(i).isNull() ? QString("NULL") : q.field(i).asString());
            rows << row;
        }
        return rows;
    }

    SQLQuery qry;
    RowSetProvider dsp;
    RowSet cds;
    QList<ReconcileError> errors;
};
