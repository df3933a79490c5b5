// The program's image list (the main window's imgMain): one icon per image index. An object-type
// code is at the same time the index of its kind's icon. The icons are SVG files of the Breeze
// theme laid beside the program (AppDir + "icons/"), drawn in the colour of their entry so that
// the object kinds are told apart at a glance.
#pragma once

#include <QHash>
#include <QIcon>
#include <QList>
#include <QString>

// One entry of the image table.
struct TdvImageEntry
{
    int Index;
    const char *File;   // base name of the SVG file in icons/16/ and icons/22/
    const char *Colour; // "#rrggbb" for the foreground, or nullptr for the theme's own colours
    const char *Meaning;
};

// Every image index in use, ascending.
const QList<TdvImageEntry> &ImageTable();

class TdvImageList
{
public:
    // The icon of an index; an empty icon for an index without an image (and for -1).
    QIcon icon(int index) const;
    bool hasImage(int index) const;
    // The highest index with an image + 1.
    int count() const;
    // The folder the SVG files are read from (AppDir + "icons/" unless set).
    static QString IconDir();
    static void SetIconDir(const QString &dir);

private:
    mutable QHash<int, QIcon> m_cache;
};

// The one image list of the program.
const TdvImageList &imgMain();
