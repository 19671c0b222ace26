// path_rules.cpp - the path text rules of path_rules.h, one function per rule.
#include "path_rules.h"

namespace archiver {

namespace {

// On Windows the colon counts as well, so "C:a.txt" splits into folder "C:" and name "a.txt".
bool isDelimiter(QChar c, PathStyle style)
{
    if (style == PathStyle::Windows) {
        return c == u'\\' || c == u':';
    }
    return c == u'/';
}

// Index of the last delimiter in P, or -1.
qsizetype lastDelimiter(const QString &P, PathStyle style)
{
    for (qsizetype i = P.size() - 1; i >= 0; --i) {
        if (isDelimiter(P[i], style)) {
            return i;
        }
    }
    // With -1, the + 1 in PathFolder and PathName becomes 0, giving an empty folder and the whole
    // text as name.
    return -1;
}

} // namespace

QChar folderDelimiter(PathStyle style)
{
    return style == PathStyle::Windows ? u'\\' : u'/';
}

QString PathFolder(const QString &P, PathStyle style)
{
    return P.left(lastDelimiter(P, style) + 1);
}

QString PathName(const QString &P, PathStyle style)
{
    return P.mid(lastDelimiter(P, style) + 1);
}

QString StripDelimiter(const QString &P, PathStyle style)
{
    // Only the folder delimiter is removed, never a colon: "C:\" becomes "C:", which then stays as
    // it is.
    return P.endsWith(folderDelimiter(style)) ? P.chopped(1) : P;
}

QString AddDelimiter(const QString &P, PathStyle style)
{
    return P.endsWith(folderDelimiter(style)) ? P : P + folderDelimiter(style);
}

QString ReplaceExt(const QString &N, const QString &E, PathStyle style)
{
    const qsizetype dot = N.lastIndexOf(u'.');
    // A dot before the last delimiter belongs to a folder: in "a.b\c" the dot is at 1 and the
    // delimiter at 3, so E is appended. With neither present both are -1, and E is appended too.
    if (dot > lastDelimiter(N, style)) {
        return N.left(dot) + E;
    }
    return N + E;
}

QString trimBlanks(const QString &text)
{
    qsizetype first = 0;
    qsizetype end = text.size();
    while (first < end && text[first].unicode() <= 32) {
        ++first;
    }
    while (end > first && text[end - 1].unicode() <= 32) {
        --end;
    }
    return text.mid(first, end - first);
}

QString QuotePath(const QString &Text)
{
    QString quoted = Text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString GetBasePath(QStringList &List, PathStyle style)
{
    if (List.isEmpty()) {
        return {};
    }
    // Stripping first makes a folder entry count by its parent: "C:\a\b\" gives "C:\a\", so the
    // entry keeps its own name once made relative.
    QString base = PathFolder(StripDelimiter(List.first(), style), style);
    for (const QString &entry : List) {
        const QString folder = PathFolder(StripDelimiter(entry, style), style);
        // An empty base is a prefix of everything, so the loop ends at the latest there.
        while (!folder.startsWith(base)) {
            // Drops one folder per pass. For "C:\a\b\x" and "C:\a\c\y" the base goes from
            // "C:\a\b\" to "C:\a\", which fits both. "C:" yields itself again, so it is replaced
            // by empty text to end the loop.
            const QString shorter = PathFolder(StripDelimiter(base, style), style);
            base = shorter == base ? QString() : shorter;
        }
    }
    // Entries are cut only after the base is final, because a later entry can still shorten it.
    for (QString &entry : List) {
        if (entry.startsWith(base)) {
            entry.remove(0, base.size());
        }
    }
    return base;
}

} // namespace archiver
