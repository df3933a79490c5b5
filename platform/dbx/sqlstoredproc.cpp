/*
 * Turns the query's parameter list into a remote procedure call and writes the server's answers
 * back into that list. makeSender checks the procedure name, turns each parameter except Result
 * ones into an RpcParam (one leading '@', a value checked by type, an output flag) and returns a
 * closure that starts the call on a TdsSession. applyOutcome later walks the same parameters: it
 * writes the return status into each Result parameter and gives every Output or InputOutput
 * parameter the returned value whose name matches, ignoring '@' and case.
 */
#include "platform/dbx/sqlstoredproc.h"

#include "platform/dbx/edatabaseerror.h"
#include "platform/dbx/sqlparams.h"
#include "platform/dbx/tdssession.h"

namespace {

// Drops one leading '@' only, so "@Id" and "Id" give "Id" while "@@Id" gives "@Id".
QString bare(const QString &name)
{
    return name.startsWith(QLatin1Char('@')) ? name.mid(1) : name;
}

// The value as it is sent, refused as a query's literal would be.
QVariant checkedValue(const Param &p)
{
    // An invalid QVariant is what startRpc sends as SQL NULL.
    if (p.isNull())
        return {};
    switch (p.dataType()) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt:
        // All three integer kinds widen to qlonglong here; startRpc narrows SmallInt and Integer
        // to 32 bits when it packs them.
        return qlonglong(sqlparams::integerValue(p));
    case FieldType::Float:
        return sqlparams::floatValue(p);
    case FieldType::Decimal:
    case FieldType::Currency:
        return sqlparams::decimalValue(p);
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime:
        sqlparams::checkDateTime(p);
        return p.value().typeId() == QMetaType::QString ? QVariant(sqlparams::textValue(p))
                                                        : p.value();
    case FieldType::Boolean:
    case FieldType::Bytes:
    case FieldType::Blob:
        return p.value();
    default:
        return sqlparams::textValue(p);
    }
}

} // namespace

SQLStoredProc::SQLStoredProc(QObject *parent)
    : SQLQuery(parent)
{
    setParamCheck(false);
}

std::function<void(TdsSession &)> SQLStoredProc::makeSender()
{
    // A name of only spaces is refused as well, before any parameter is converted.
    if (m_procName.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("ストアドプロシージャ名が設定されていません。"));
    QList<RpcParam> list;
    Params &ps = params();
    for (int i = 0; i < ps.count(); ++i) {
        const Param &p = ps[i];
        // Result parameters only receive the return status in applyOutcome and are never sent.
        if (p.paramType() == ParamType::Result)
            continue;
        RpcParam r;
        // Adding '@' to the bare name gives exactly one '@' whether the caller wrote "Id" or
        // "@Id".
        r.name = QLatin1Char('@') + bare(p.name());
        r.type = p.dataType();
        r.value = checkedValue(p);
        r.output = p.paramType() == ParamType::Output || p.paramType() == ParamType::InputOutput;
        list.append(r);
    }
    // The closure holds copies of the name and the list, so changing the parameters or the
    // procedure name later does not change a sender that was already built.
    const QString name = m_procName;
    return [name, list](TdsSession &s) {
        s.startRpc(name, list);
    };
}

void SQLStoredProc::applyOutcome(const StatementOutcome &outcome)
{
    Params &ps = params();
    for (int i = 0; i < ps.count(); ++i) {
        Param &p = ps[i];
        if (p.paramType() == ParamType::Result) {
            // Without a reported status the Result parameter keeps its old value.
            if (outcome.returnStatus)
                p.setValue(*outcome.returnStatus);
            continue;
        }
        if (p.paramType() != ParamType::Output && p.paramType() != ParamType::InputOutput)
            continue;
        // The first matching name wins; an output the server did not return leaves the parameter
        // unchanged.
        for (const auto &[name, value] : outcome.outputs) {
            if (bare(name).compare(bare(p.name()), Qt::CaseInsensitive) == 0) {
                p.setValue(value);
                break;
            }
        }
    }
}
