// Keyboard access letters for menu items, given as the class library of
// the original program gave them: an item whose caption carries no '&'
// letter gets the first letter or digit of its caption that no other item
// of its menu uses; captions that carry one keep it ("&&" is a plain '&').
#pragma once

#include <QString>
#include <QStringList>

class QMenu;

// The access key of a caption (upper case), or a null QChar when it has
// none; "&&" is a plain ampersand.
QChar AccessKeyOf(const QString& caption);

// The captions of one menu with access letters given: those that carry a
// letter keep it unless an earlier caption holds the same one; the others
// get the first unused letter or digit (A-Z, 0-9) of their text, in menu
// order. A caption without a free letter stays as it is. Empty captions
// (separators) are left alone.
QStringList WithAccessKeys(const QStringList& captions);

// Gives the visible items of a menu their letters now.
void AssignAccessKeys(QMenu* menu);
// AssignAccessKeys now and each time the menu is about to show, after the
// menu's own fillers connected before this call (a recent-files list, a
// window list).
void KeepAccessKeys(QMenu* menu);
