// temporaries.h - the names of our temporary files, and the removal of those a killed run
// left. A temporary file has no name at all where the file system allows (see
// platform::createUnnamed); where it does not, or for the moment between giving it a name
// and renaming it into place, it is ".<stem>.<process id>-<16 hex digits>.tmp": the stem is
// the name of the file it will replace (an archive), or "lzh" for extracted members, cut at
// a character boundary so that the whole name stays within 255 bytes. The process id lets a
// later run tell a stale temporary (its process is gone) from one that is being written.
#pragma once

#include "platform/folder.h"

#include <string>
#include <string_view>

namespace lzhfs {

// The stem of the temporary files of extracted members.
inline constexpr std::string_view kExtractStem = "lzh";

// A fresh temporary name for `stem`, owned by this process.
std::string temporaryName(std::string_view stem);

// Whether `name` is a temporary name for `stem` whose process no longer runs.
bool isStaleTemporary(std::string_view name, std::string_view stem);

// Removes the stale temporaries for `stem` in `folder`; files that merely look like them,
// and those of running processes, are left alone. Nothing is said when this fails: it is
// tidying, and the work goes on without it.
void removeStaleTemporaries(const platform::Folder &folder, std::string_view stem);

} // namespace lzhfs
