// path_rules.h - the text rules the archiver component applies to paths: folder and name
// parts, the trailing delimiter, extensions, blank trimming, quoting, and the common base
// folder of a list. Pure functions of the text and a path style; nothing here touches the
// file system, so the Windows rules are checked on any system.
#pragma once

#include <QString>
#include <QStringList>

namespace archiver {

// Windows: '\' separates folders and ':' ends a drive. Posix: '/' separates folders.
enum class PathStyle { Windows, Posix };

#if defined(_WIN32)
inline constexpr PathStyle kNativePathStyle = PathStyle::Windows;
#else
inline constexpr PathStyle kNativePathStyle = PathStyle::Posix;
#endif

// The folder delimiter of `style` ('\' or '/').
QChar folderDelimiter(PathStyle style);

// P up to and including its last delimiter (Windows: '\' or ':'); empty when it has none.
QString PathFolder(const QString &P, PathStyle style = kNativePathStyle);
// P after its last delimiter; all of P when it has none.
QString PathName(const QString &P, PathStyle style = kNativePathStyle);
// P without its last character when that is the folder delimiter; otherwise P.
QString StripDelimiter(const QString &P, PathStyle style = kNativePathStyle);
// P with the folder delimiter appended unless it already ends with one; "" gives the
// delimiter alone.
QString AddDelimiter(const QString &P, PathStyle style = kNativePathStyle);
// N with its extension (from the last '.' after the last delimiter) replaced by E, or with
// E appended when its name part has no '.'.
QString ReplaceExt(const QString &N, const QString &E, PathStyle style = kNativePathStyle);

// Text without leading and trailing characters whose code is 32 (space) or less.
QString trimBlanks(const QString &text);

// Text in double quotes, every double quote inside doubled: a"b -> "a""b"; "" -> """".
QString QuotePath(const QString &Text);

// The longest folder (with its trailing delimiter) that holds every entry of List, compared
// exactly and case-sensitively; entries starting with it are rewritten relative to it.
// Returns "" for an empty list, and when the entries share no folder that shrinking the
// first one reaches (other drives, other letter case, relative names): the shrinking stops
// at "" instead of repeating a folder that cannot shrink, such as "C:".
QString GetBasePath(QStringList &List, PathStyle style = kNativePathStyle);

} // namespace archiver
