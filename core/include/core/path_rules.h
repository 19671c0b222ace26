// path_rules.h - the text rules the component and the window apply to paths: folder and name
// parts, the trailing delimiter, extensions, blank trimming, quoting, and the common base
// folder of a list. Pure functions of the text and a path style; nothing here touches the
// file system, so the Windows rules are checked on any system.
#pragma once

#include "core/text.h"

namespace core {

// Windows: '\' separates folders and ':' ends a drive. Posix: '/' separates folders.
enum class PathStyle { Windows, Posix };

#if defined(_WIN32)
inline constexpr PathStyle kNativePathStyle = PathStyle::Windows;
#else
inline constexpr PathStyle kNativePathStyle = PathStyle::Posix;
#endif

// The folder delimiter of `style` ('\' or '/').
char16_t folderDelimiter(PathStyle style);

// P up to and including its last delimiter (Windows: '\' or ':'); empty when it has none.
Text PathFolder(TextView P, PathStyle style = kNativePathStyle);
// P after its last delimiter; all of P when it has none.
Text PathName(TextView P, PathStyle style = kNativePathStyle);
// P without its last character when that is the folder delimiter; otherwise P.
Text StripDelimiter(TextView P, PathStyle style = kNativePathStyle);
// P with the folder delimiter appended unless it already ends with one; "" gives the
// delimiter alone.
Text AddDelimiter(TextView P, PathStyle style = kNativePathStyle);
// N with its extension (from the last '.' after the last delimiter) replaced by E, or with
// E appended when its name part has no '.'.
Text ReplaceExt(TextView N, TextView E, PathStyle style = kNativePathStyle);

// Text without leading and trailing characters whose code is 32 (space) or less.
Text trimBlanks(TextView text);

// Text in double quotes, every double quote inside doubled: a"b -> "a""b"; "" -> """".
Text QuotePath(TextView Text);

// The longest folder (with its trailing delimiter) that holds every entry of List, compared
// exactly and case-sensitively; entries starting with it are rewritten relative to it.
// Returns "" for an empty list, and when the entries share no folder that shrinking the
// first one reaches (other drives, other letter case, relative names): the shrinking stops
// at "" instead of repeating a folder that cannot shrink, such as "C:".
Text GetBasePath(TextList &List, PathStyle style = kNativePathStyle);

// `folder` (a PathFolder result) without its trailing delimiter, except when that delimiter
// follows another delimiter or a drive (C:\ and / stay as they are).
Text withoutTrailingDelimiter(TextView folder, PathStyle style = kNativePathStyle);

// The relative name `folder` + separator + `name`, with the separator of `style`.
Text joinedName(TextView folder, TextView name, PathStyle style = kNativePathStyle);

} // namespace core
