// failure.h - the error convention of the platform primitives, the fs layer and the stub. A
// step that can fail returns what went wrong, empty when nothing did, never through an
// out-parameter: the system's std::error_code when the system's refusal is all there is to
// say (the OS primitives, file_info.h, and the fs layer's file operations), else a Failure:
// the sentence for the report (what failed and why; the caller puts the name of the file or
// member in front of it) and, when the system refused, its code. Both are tested the same
// way:
//
//     if (const platform::Failure failure = step(...)) report(name, failure.why());
//
// Header only, for every layer that sees the platform headers.
#pragma once

#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace platform {

class [[nodiscard]] Failure {
public:
    // Nothing failed.
    Failure() = default;
    explicit Failure(std::string why) : m_failed(true), m_why(std::move(why)) {}
    // The system's message for `code`, keeping it.
    explicit Failure(std::error_code code) : m_failed(true), m_why(code.message()), m_code(code) {}
    // "<what>: <the system's message>", keeping `code`.
    Failure(std::string_view what, std::error_code code)
        : m_failed(true), m_why(std::string(what) + ": " + code.message()), m_code(code)
    {}

    explicit operator bool() const { return m_failed; }
    const std::string &why() const { return m_why; }
    // The system's code when the system refused; empty otherwise.
    std::error_code code() const { return m_code; }

private:
    bool m_failed = false;
    std::string m_why;
    std::error_code m_code;
};

} // namespace platform
