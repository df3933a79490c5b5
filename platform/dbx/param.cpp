/*
 * Maps SQL Server types to the FieldKind of a RowSet field, names each kind, and sorts kinds into
 * text, memo and binary groups. Parameters of a query or stored procedure: each Param keeps a
 * value and a FieldType, and Params owns them in the order they were added and finds them by
 * position or by name. setValue infers the data type from the QVariant only while none is set.
 * Lookups by index or name throw EDatabaseError when nothing matches, while findParam returns
 * nullptr.
 */
#include "platform/dbx/param.h"

#include "platform/dbx/edatabaseerror.h"

void Param::setValue(const QVariant &value)
{
    m_value = value;
    // A type chosen by setDataType or a setAs... call wins; only an Unknown type is taken from the
    // value.
    if (m_dataType != FieldType::Unknown)
        return;
    switch (value.typeId()) {
    // Short and UInt count as Integer too.
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UInt:
        m_dataType = FieldType::Integer;
        break;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        m_dataType = FieldType::LargeInt;
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        m_dataType = FieldType::Float;
        break;
    case QMetaType::Bool:
        m_dataType = FieldType::Boolean;
        break;
    case QMetaType::QDateTime:
        m_dataType = FieldType::DateTime;
        break;
    case QMetaType::QDate:
        m_dataType = FieldType::Date;
        break;
    case QMetaType::QTime:
        m_dataType = FieldType::Time;
        break;
    case QMetaType::QByteArray:
        m_dataType = FieldType::Bytes;
        break;
    // Any other type becomes WideString, QString included; an invalid QVariant on a fresh Param
    // also gives WideString with a NULL value.
    default:
        m_dataType = FieldType::WideString;
        break;
    }
}

Param &Params::operator[](int index)
{
    if (index < 0 || index >= count())
        throw EDatabaseError(QStringLiteral("パラメータ %1 がありません。").arg(index));
    // The bounds check above keeps the size_t cast from turning a negative index into a huge one.
    return *m_items[size_t(index)];
}

const Param &Params::operator[](int index) const
{
    return const_cast<Params &>(*this)[index];
}

Param *Params::findParam(const QString &name)
{
    // The first match wins, so of two names equal but for case the earlier parameter is found.
    for (auto &p : m_items)
        if (p->name().compare(name, Qt::CaseInsensitive) == 0)
            return p.get();
    return nullptr;
}

const Param *Params::findParam(const QString &name) const
{
    return const_cast<Params &>(*this).findParam(name);
}

Param &Params::paramByName(const QString &name)
{
    if (Param *p = findParam(name))
        return *p;
    throw EDatabaseError(QStringLiteral("パラメータ '%1' が見つかりません。").arg(name));
}

Param &Params::add(const QString &name, ParamType type)
{
    // No check for an existing name is made. Each Param sits behind a unique_ptr, so references
    // from add() and operator[] stay valid while more are added, until clear().
    m_items.push_back(std::make_unique<Param>(name, type));
    return *m_items.back();
}
