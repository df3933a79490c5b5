// INSERT BULK and the bulk load that follows it, as bulk copy clients send them: the statement
// names the target table and its columns; the next message (packet type 7) carries the column
// metadata, the rows and a DONE. The rows are recorded and, for a table of the store, inserted
// there in one transaction; the answer is a DONE with the row count.

#include "session.h"

#include <QDateTime>
#include <QRegularExpression>

namespace sample {

namespace {

constexpr std::uint8_t kColMetadata = 0x81;
constexpr std::uint8_t kRow = 0xD1;
constexpr std::uint8_t kDoneToken = 0xFD;
constexpr std::uint16_t kDoneError = 0x02;
constexpr std::uint16_t kDoneCount = 0x10;
constexpr std::uint16_t kCmdBulk = 0xF0;

// The parts of a dotted name as written: "[a].[b c].d" gives a, "b c", d; "db..t" gives an
// empty middle part. Empty when the text is not such a name.
QStringList nameParts(const QString &text)
{
    static const QRegularExpression partRe(
        R"re(\[((?:[^\]]|\]\])*)\]|"((?:[^"]|"")*)"|([^\s.\[\]"]+))re");
    QStringList parts;
    qsizetype pos = 0;
    for (;;) {
        if (pos < text.size() && text[pos] == u'.') {
            parts << QString(); // "db..t"
            ++pos;
            continue;
        }
        const auto m = partRe.match(text, pos, QRegularExpression::NormalMatch,
                                    QRegularExpression::AnchorAtOffsetMatchOption);
        if (!m.hasMatch())
            return {};
        if (m.capturedStart(1) >= 0)
            parts << m.captured(1).replace("]]", "]");
        else if (m.capturedStart(2) >= 0)
            parts << m.captured(2).replace("\"\"", "\"");
        else
            parts << m.captured(3);
        pos = m.capturedEnd();
        if (pos >= text.size())
            break;
        if (text[pos] != u'.')
            return {};
        ++pos;
    }
    return parts.size() <= 3 ? parts : QStringList();
}

struct BulkColumn
{
    QString name;
    TypeInfo type;
};

// The metadata of the bulk load: user type, flags, TYPE_INFO, the table name of text, ntext
// and image columns, the column name.
QList<BulkColumn> readColumns(Reader &in)
{
    if (in.u8() != kColMetadata)
        throw ProtocolError("bulk load without column metadata");
    const int count = in.u16();
    QList<BulkColumn> columns;
    if (count == 0xFFFF)
        return columns;
    for (int i = 0; i < count; ++i) {
        in.u32(); // user type
        in.u16(); // flags
        BulkColumn c;
        c.type = readTypeInfo(in);
        if (c.type.isTextPtr()) {
            const int parts = in.u8();
            for (int p = 0; p < parts; ++p)
                in.ucs2(in.u16());
        }
        c.name = in.bVarchar();
        columns << c;
    }
    return columns;
}

// One value of a bulk row: text, ntext and image carry a text pointer (none: NULL), a time
// stamp and a four-byte length before their bytes; every other type is sent as in a row.
QVariant readBulkValue(Reader &in, const TypeInfo &type)
{
    if (!type.isTextPtr())
        return readValue(in, type);
    const int pointer = in.u8();
    if (pointer == 0)
        return {};
    in.skip(pointer + 8);
    const quint32 n = in.u32();
    const QByteArray bytes = in.bytes(qsizetype(n));
    if (type.kind == Kind::Image)
        return bytes;
    if (type.kind == Kind::NText)
        return QString(reinterpret_cast<const QChar *>(bytes.constData()), bytes.size() / 2);
    return QString::fromLatin1(bytes);
}

QString quoted(QString text)
{
    return QStringLiteral("N'") + text.replace('\'', "''") + u'\'';
}

// A value as a T-SQL literal of the column's type.
QString literal(const TypeInfo &type, const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QStringLiteral("NULL");
    switch (type.kind) {
    case Kind::Bit:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case Kind::TinyInt:
    case Kind::SmallInt:
    case Kind::Int:
    case Kind::BigInt:
    case Kind::Decimal:
    case Kind::Money:
    case Kind::SmallMoney:
        return v.toString();
    case Kind::Float:
    case Kind::Real:
        return QString::number(v.toDouble(), 'g', 17);
    case Kind::Binary:
    case Kind::VarBinary:
    case Kind::Image:
        return QStringLiteral("0x") + QString::fromLatin1(v.toByteArray().toHex());
    case Kind::DateTime:
    case Kind::SmallDateTime:
    case Kind::DateTime2:
        return quoted(v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
    case Kind::DateTimeOffset:
        return quoted(v.toDateTime().toString(Qt::ISODateWithMs));
    case Kind::Date:
        return quoted(v.toDate().toString(QStringLiteral("yyyy-MM-dd")));
    case Kind::Time:
        return quoted(v.toTime().toString(QStringLiteral("HH:mm:ss.zzz")));
    default:
        return quoted(v.toString());
    }
}

QString bracket(const QString &name)
{
    QString n = name;
    return u'[' + n.replace("]", "]]") + u']';
}

} // namespace

bool Session::insertBulk(const QString &statement, QList<Event> &events, bool answered)
{
    static const QRegularExpression re(
        R"re(^\s*insert\s+bulk\s+((?:\[(?:[^\]]|\]\])*\]|"[^"]*"|[^\s(\[".]+|\.)+)\s*(?:\(.*?\))?\s*(?:with\s*\((.*)\))?\s*;?\s*$)re",
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const auto m = re.match(statement);
    if (!m.hasMatch())
        return false;
    const QString target = m.captured(1);
    const QStringList parts = nameParts(target);
    if (!answered) {
        DataStore *store = server_.storeIfAny();
        const DataStore::ObjectPtr object
            = store && !parts.isEmpty() ? store->find(parts, database_) : nullptr;
        if (!object || object->kind != 'U') {
            events << error(208, 16, 1, QStringLiteral("Invalid object name '%1'.").arg(target));
            return true;
        }
    }
    for (const Event &e : events)
        if (e.kind == Event::Msg && e.message.severity > 10)
            return true;
    bulkTarget_ = target;
    bulkTargetParts_ = parts;
    bulkKeepIdentity_
        = m.captured(2).contains(QStringLiteral("KEEP_IDENTITY"), Qt::CaseInsensitive);
    return true;
}

void Session::answerBulkLoad(const QByteArray &payload)
{
    const QString target = bulkTarget_;
    const QStringList parts = bulkTargetParts_;
    bulkTarget_.clear();

    QList<BulkColumn> columns;
    QList<QVariantList> rows;
    QString failure;
    try {
        Reader in(payload);
        columns = readColumns(in);
        while (!in.atEnd()) {
            const std::uint8_t token = in.u8();
            if (token == kDoneToken)
                break;
            if (token != kRow)
                throw ProtocolError("unexpected token in a bulk load");
            QVariantList row;
            for (const BulkColumn &c : columns)
                row << readBulkValue(in, c.type);
            rows << row;
        }
    } catch (const ProtocolError &e) {
        failure = QString::fromUtf8(e.what());
    }

    Recorded r{spid_, database_, "bulk", target, {}, {}};
    for (const QVariantList &row : rows)
        r.rpcParams << QVariant(row);
    for (const BulkColumn &c : columns)
        r.rpcParamNames << c.name;
    server_.addRecord(r);

    QList<Event> events;
    if (target.isEmpty())
        events << error(4804, 16, 1,
                        QStringLiteral("The bulk load was not announced by an INSERT BULK "
                                       "statement."));
    else if (!failure.isEmpty())
        events << error(4804, 16, 1,
                        QStringLiteral("The bulk load could not be read: %1").arg(failure));
    else if (const DataStore::ObjectPtr object
             = server_.storeIfAny() ? server_.storeIfAny()->find(parts, database_) : nullptr) {
        // Into the store, all rows or none. Without KEEP_IDENTITY the store numbers the
        // identity column, whatever values were sent.
        StoreSession *store = storeSession();
        const QString identity = object->identityColumn >= 0 && !bulkKeepIdentity_
                                     ? object->table.columns[object->identityColumn].name
                                     : QString();
        QStringList names;
        QList<bool> taken;
        for (const BulkColumn &c : columns) {
            taken << (c.name.compare(identity, Qt::CaseInsensitive) != 0);
            if (taken.last())
                names << bracket(c.name);
        }
        const QString head
            = QStringLiteral("INSERT INTO %1 (%2) VALUES (").arg(target, names.join(", "));
        const bool ownTransaction = tranCount_ == 0;
        store->setSessionValues(spid_, tranCount_);
        for (const QVariantList &row : rows) {
            QStringList values;
            for (qsizetype i = 0; i < columns.size(); ++i)
                if (taken[i])
                    values << literal(columns[i].type, row.value(i));
            for (const StoreResult &result :
                 store->run(head + values.join(", ") + u')', database_, true, false))
                if (result.kind == StoreResult::Error)
                    events << error(result.error.number, result.error.severity, result.error.state,
                                    result.error.text);
            if (!events.isEmpty())
                break;
        }
        if (ownTransaction) {
            if (events.isEmpty())
                store->commit();
            else
                store->rollback();
        }
    }

    out_.begin(0x04);
    if (events.isEmpty()) {
        writeDone(kDoneToken, kDoneCount, kCmdBulk, quint64(rows.size()));
    } else {
        for (const Event &e : events)
            writeMessage(e.message);
        writeDone(kDoneToken, kDoneError, kCmdBulk, 0);
    }
    out_.finish();
}

} // namespace sample
