// auto_run.cpp - parsing, checking and starting the auto-run entry.
#include "sfx/auto_run.h"

#include <algorithm>

namespace sfx {

namespace {

// The line of `text` starting at `next`, without its LF or CR LF; advances `next` past it.
std::string_view takeLine(std::string_view text, std::size_t &next)
{
    const std::size_t lf = text.find('\n', next);
    const std::size_t end = lf == std::string_view::npos ? text.size() : lf;
    std::string_view line = text.substr(next, end - next);
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    next = lf == std::string_view::npos ? text.size() : lf + 1;
    return line;
}

// Reads a quoted name at the start of `value` (quotes doubled inside).
bool readQuotedName(std::string_view value, std::string &name, std::string &error)
{
    if (value.empty() || value.front() != '"') {
        error = "the auto-run name is not in double quotes";
        return false;
    }
    name.clear();
    std::size_t next = 1;
    while (true) {
        const std::size_t quote = value.find('"', next);
        if (quote == std::string_view::npos) {
            error = "the auto-run name has no closing quote";
            return false;
        }
        name.append(value.substr(next, quote - next));
        if (quote + 1 < value.size() && value[quote + 1] == '"') {
            name.push_back('"');
            next = quote + 2;
            continue;
        }
        if (quote + 1 != value.size()) {
            error = "text after the quoted auto-run name (arguments are not supported)";
            return false;
        }
        break;
    }
    if (name.empty()) {
        error = "the auto-run name is empty";
        return false;
    }
    std::replace(name.begin(), name.end(), '\\', '/');
    return true;
}

// Opens the folders of `path` one below the other from `folder` without following links.
std::error_code openParentFolder(const platform::Folder &folder, const lzhfs::SafePath &path,
                                 platform::Folder &out)
{
    if (const std::error_code error = folder.duplicate(out)) {
        return error;
    }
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

bool parseAutoRunFile(std::string_view text, std::string &name, std::string &error)
{
    std::size_t next = 0;
    while (next < text.size()) {
        const std::string_view line = takeLine(text, next);
        if (line.starts_with(kAutoRunKey)) {
            return readQuotedName(line.substr(kAutoRunKey.size()), name, error);
        }
    }
    error = "the auto-run file has no line starting with " + std::string(kAutoRunKey);
    return false;
}

bool resolveAutoRun(std::string_view name, const std::vector<std::string> &writtenFiles,
                    lzhfs::SafePath &out, std::string &error)
{
    std::string reason;
    if (!lzhfs::makeSafePath(name, out, reason)) {
        error = reason;
        return false;
    }
    const std::string joined = out.joined();
    if (std::find(writtenFiles.begin(), writtenFiles.end(), joined) == writtenFiles.end()) {
        error = "it is not one of the files extracted";
        return false;
    }
    return true;
}

bool chooseAutoRunAction(const platform::Folder &folder, const lzhfs::SafePath &path,
                         platform::DesktopAction &out, std::string &error)
{
    platform::Folder parent;
    platform::FileInfo info;
    std::error_code failure = openParentFolder(folder, path, parent);
    if (!failure) {
        failure = parent.entryInfo(std::string(path.name()), info);
    }
    if (failure) {
        error = failure.message();
        return false;
    }
    if (info.type != platform::FileType::Regular) {
        error = "it is not a regular file";
        return false;
    }
    out = platform::desktopActionFor(info);
    return true;
}

} // namespace sfx
