// A remote procedure call: the procedure's name, typed input and output parameters (added
// to params() with their ParamType), result sets read as with SQLQuery, output values
// written back into the parameters and the return status (also into a Result parameter).
#pragma once

#include "platform/dbx/sqlquery.h"

class SQLStoredProc : public SQLQuery
{
    Q_OBJECT

public:
    explicit SQLStoredProc(QObject *parent = nullptr);

    void setStoredProcName(const QString &name) { m_procName = name; }
    const QString &storedProcName() const { return m_procName; }

    // Runs the procedure, discarding any rows.
    void execProc() { execSQL(); }

protected:
    std::function<void(TdsSession &)> makeSender() override;
    void applyOutcome(const StatementOutcome &outcome) override;

private:
    QString m_procName;
};
