// Settings keys of the object list window.
#pragma once

#include <QString>

// The window's layout and the list column widths: "GUI\OBJECT".
inline QString ObjectLayoutKey()
{
    return QStringLiteral("\\Software\\Korvane\\DVSR\\GUI\\OBJECT");
}

// The tree settings of one server: "OBJECTTREE\<server>" ("Disp", "DataBase").
inline QString ObjectTreeKey(const QString &server)
{
    return QStringLiteral("\\Software\\Korvane\\DVSR\\OBJECTTREE\\") + server;
}
