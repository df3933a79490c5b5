// Small helpers of the generator window's source files: named controls and type-name tests.
#pragma once

#include <QLabel>
#include <QString>

#include <initializer_list>

namespace datagen_parts {

template<class T>
T *Named(T *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

inline QLabel *Label(QWidget *parent, const char *name, const QString &text)
{
    return Named(new QLabel(text, parent), name);
}

// The upper-case type name is one of the names.
inline bool IsOneOf(const QString &type, std::initializer_list<const char *> names)
{
    for (const char *name : names)
        if (type == QLatin1String(name))
            return true;
    return false;
}

} // namespace datagen_parts

using datagen_parts::IsOneOf;
using datagen_parts::Label;
using datagen_parts::Named;
