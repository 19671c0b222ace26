// program_paths.h - where the window's commands put their files: the folder of the running
// program (ExePath) and the fixed names beside it. Text rules only, in a path style, so the
// Windows rules are checked on any system.
#pragma once

#include "path_rules.h"

#include <QString>

namespace app {

// ExePath: the folder of the running program with its trailing separator, in the native
// style, worked out afresh at each call.
QString exePath();

// `folder` (a PathFolder result) without its trailing delimiter, except when that delimiter
// follows another delimiter or a drive (C:\ and / stay as they are).
QString withoutTrailingDelimiter(const QString &folder,
                                 archiver::PathStyle style = archiver::kNativePathStyle);

// The fixed relative name `folder` + separator + `name`, with the separator of `style`.
QString joinedName(const QString &folder, const QString &name,
                   archiver::PathStyle style = archiver::kNativePathStyle);

} // namespace app
