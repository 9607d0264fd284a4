/*
 * Gives each visible item of a menu its own access key, which is the character after a single '&'
 * in its caption; '&&' stays a literal ampersand. Captions whose key is not yet taken keep it, in
 * menu order. The rest lose theirs and get the first free letter or digit. KeepAccessKeys runs
 * this once, and again each time the menu is about to show.
 */
#include "app/MenuAccessKeys.h"

#include <QAction>
#include <QMenu>

#include <vector>

namespace {

bool IsKeyChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9');
}

// Index of the character after the caption's access '&', or -1.
qsizetype AccessIndex(const QString& caption)
{
    // Stopping at k + 1 < size leaves a trailing lone '&' unmatched. In "Save && &Exit" the pair
    // is skipped and the index of 'E' is returned.
    for (qsizetype k = 0; k + 1 < caption.size(); ++k) {
        if (caption[k] != u'&')
            continue;
        if (caption[k + 1] == u'&') {
            ++k;  // a plain ampersand
            continue;
        }
        return k + 1;
    }
    return -1;
}

// The caption without its access '&' ("&&" stays).
QString WithoutAccessKey(const QString& caption)
{
    const qsizetype at = AccessIndex(caption);
    if (at < 0)
        return caption;
    QString out = caption;
    out.remove(at - 1, 1);
    return out;
}

} // namespace

QChar AccessKeyOf(const QString& caption)
{
    const qsizetype at = AccessIndex(caption);
    return at < 0 ? QChar() : caption[at].toUpper();
}

QStringList WithAccessKeys(const QStringList& captions)
{
    QStringList out = captions;
    QString used;
    std::vector<bool> needs(static_cast<std::size_t>(out.size()), false);
    // Letters the captions carry, first come first served.
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (out[i].isEmpty())
            continue;
        const QChar key = AccessKeyOf(out[i]);
        if (!key.isNull() && !used.contains(key)) {
            used += key;
            continue;
        }
        // A caption with no key, or with one an earlier caption took, is stripped and marked for
        // the second pass. With "&Open" then "&Options", the second becomes "Options" here and
        // "O&ptions" below.
        out[i] = WithoutAccessKey(out[i]);
        needs[static_cast<std::size_t>(i)] = true;
    }
    // Then the first free letter or digit of each of the others.
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (!needs[static_cast<std::size_t>(i)])
            continue;
        QString& caption = out[i];
        for (qsizetype k = 0; k < caption.size(); ++k) {
            if (caption[k] == u'&') {
                ++k;  // "&&": a plain ampersand
                continue;
            }
            const QChar key = caption[k].toUpper();
            // Keys are compared upper-cased, so 'p' and 'P' clash. A caption with no free
            // character is left without a key.
            if (!IsKeyChar(caption[k]) || used.contains(key))
                continue;
            used += key;
            caption.insert(k, u'&');
            break;
        }
    }
    return out;
}

void AssignAccessKeys(QMenu* menu)
{
    if (!menu)
        return;
    QList<QAction*> items;
    QStringList captions;
    for (QAction* a : menu->actions()) {
        // Hidden items, separators and empty captions neither get nor reserve a key.
        if (a->isSeparator() || !a->isVisible() || a->text().isEmpty())
            continue;
        items << a;
        captions << a->text();
    }
    const QStringList given = WithAccessKeys(captions);
    for (qsizetype i = 0; i < items.size(); ++i)
        if (items[i]->text() != given[i])
            items[i]->setText(given[i]);
}

void KeepAccessKeys(QMenu* menu)
{
    if (!menu)
        return;
    AssignAccessKeys(menu);
    // The menu is also the connection's context, so the reassignment ends when the menu is
    // destroyed.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] { AssignAccessKeys(menu); });
}
