// auto_run.cpp - parsing, checking and starting the auto-run entry.
#include "sfx/auto_run.h"

#include <algorithm>

namespace sfx {

namespace {

// The line of `text` starting at `next`, without its LF or CR LF; advances `next` past it.
std::string_view takeLine(std::string_view text, std::size_t &next)
{
    // With no LF left, the rest of the text is the line, so a final line without a line end is
    // still read.
    const std::size_t lf = text.find('\n', next);
    const std::size_t end = lf == std::string_view::npos ? text.size() : lf;
    std::string_view line = text.substr(next, end - next);
    // One CR at most is dropped; a second one stays in the line, and after a closing quote
    // readQuotedName refuses it as extra text.
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    // This moves past the LF even for an empty line, which is what lets the loop in
    // parseAutoRunFile end.
    next = lf == std::string_view::npos ? text.size() : lf + 1;
    return line;
}

// Reads a quoted name at the start of `value` (quotes doubled inside).
platform::Failure readQuotedName(std::string_view value, std::string &name)
{
    if (value.empty() || value.front() != '"') {
        return platform::Failure("the auto-run name is not in double quotes");
    }
    name.clear();
    std::size_t next = 1;
    while (true) {
        const std::size_t quote = value.find('"', next);
        if (quote == std::string_view::npos) {
            return platform::Failure("the auto-run name has no closing quote");
        }
        // For the value "a""b" the first quote found is at 2: 'a' is appended, the quote at 3
        // makes it a doubled one, and the search resumes at 4. The next is at 5, the last
        // character, so the name is a"b.
        name.append(value.substr(next, quote - next));
        if (quote + 1 < value.size() && value[quote + 1] == '"') {
            name.push_back('"');
            next = quote + 2;
            continue;
        }
        // Even a trailing space fails here. `name` then already holds the text read so far, so it
        // is valid only on success.
        if (quote + 1 != value.size()) {
            return platform::Failure(
                "text after the quoted auto-run name (arguments are not supported)");
        }
        break;
    }
    if (name.empty()) {
        return platform::Failure("the auto-run name is empty");
    }
    std::replace(name.begin(), name.end(), '\\', '/');
    return {};
}

// Opens the folders of `path` one below the other from `folder` without following links.
std::error_code openParentFolder(const platform::Folder &folder, const lzhfs::SafePath &path,
                                 platform::Folder &out)
{
    // Works on a duplicate because `out` is replaced at each level, while the caller's `folder`
    // has to stay as it is.
    if (const std::error_code error = folder.duplicate(out)) {
        return error;
    }
    // Stops before the last component: for a/b/c it opens a, then b, and leaves c to the caller. A
    // single component gives the duplicate itself.
    for (std::size_t i = 0; i + 1 < path.components.size(); ++i) {
        platform::Folder child;
        if (const std::error_code error = out.openChild(path.components[i], child)) {
            return error;
        }
        out = std::move(child);
    }
    return {};
}

} // namespace

platform::Failure parseAutoRunFile(std::string_view text, std::string &name)
{
    std::size_t next = 0;
    while (next < text.size()) {
        const std::string_view line = takeLine(text, next);
        // The first line with the key decides: if its name is malformed, later lines are not
        // tried.
        if (line.starts_with(kAutoRunKey)) {
            return readQuotedName(line.substr(kAutoRunKey.size()), name);
        }
    }
    return platform::Failure("the auto-run file has no line starting with " +
                             std::string(kAutoRunKey));
}

platform::Failure resolveAutoRun(std::string_view name,
                                 const std::vector<std::string> &writtenFiles, lzhfs::SafePath &out)
{
    if (platform::Failure refused = lzhfs::makeSafePath(name, out)) {
        return refused;
    }
    // Compares the checked path, not the raw name, and the match is exact, case included.
    const std::string joined = out.joined();
    if (std::find(writtenFiles.begin(), writtenFiles.end(), joined) == writtenFiles.end()) {
        return platform::Failure("it is not one of the files extracted");
    }
    return {};
}

platform::Failure chooseAutoRunAction(const platform::Folder &folder, const lzhfs::SafePath &path,
                                      platform::DesktopAction &out)
{
    platform::Folder parent;
    platform::FileInfo info;
    std::error_code failure = openParentFolder(folder, path, parent);
    // Skipped when a parent folder did not open, so the first error is the one reported.
    if (!failure) {
        failure = parent.entryInfo(std::string(path.name()), info);
    }
    if (failure) {
        return platform::Failure(failure);
    }
    if (info.type != platform::FileType::Regular) {
        return platform::Failure("it is not a regular file");
    }
    out = platform::desktopActionFor(info);
    return {};
}

} // namespace sfx
