// auto_run.h - the auto-run entry of a self-extracting program: reading the "$" member's
// line `$Command="<name>"`, deciding whether that name may be run, and running or opening it.
// The name is one file among those just extracted, never a command line: nothing after the
// closing quote is accepted and nothing inside the quotes is split into arguments.
#pragma once

#include "lzhfs/safe_path.h"
#include "platform/failure.h"
#include "platform/folder.h"
#include "platform/process.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sfx {

// The stored path of the configuration member, and the key of its one line.
inline constexpr std::string_view kAutoRunMemberPath = "$";
inline constexpr std::string_view kAutoRunKey = "$Command=";
// A configuration member larger than this is refused unread (the component writes one line).
inline constexpr std::uint64_t kAutoRunFileCapacity = 64 * 1024;

// Reads the name from the configuration text: the first line that starts with kAutoRunKey,
// followed by a double-quoted name in which a doubled quote stands for one quote, then
// nothing but the line end (CR LF or LF) or the end of the text. '\' in the name is taken
// as a folder separator, as the component's users write names on either system.
// Fails for: no such line, an unquoted or unterminated name, text after the closing quote, an
// empty name.
platform::Failure parseAutoRunFile(std::string_view text, std::string &name);

// Checks `name` against the files this run wrote (`writtenFiles`: paths relative to the
// extraction folder, as the extractor reports them) and gives it as a safe path. Refused:
// absolute names, names that climb out with "..", and names that are not among the written
// files.
platform::Failure resolveAutoRun(std::string_view name,
                                 const std::vector<std::string> &writtenFiles,
                                 lzhfs::SafePath &out);

// Looks at `path` (below the open `folder`, without following any link) and gives what the
// desktop would do with it (platform/process.h). Fails when it is not a regular file there.
platform::Failure chooseAutoRunAction(const platform::Folder &folder, const lzhfs::SafePath &path,
                                      platform::DesktopAction &out);

} // namespace sfx
