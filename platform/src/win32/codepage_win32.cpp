// codepage_win32.cpp - the ANSI code page (CP_ACP: 932 on a Japanese system, 1252 on a
// Western one) through WideCharToMultiByte and MultiByteToWideChar. Characters the code
// page lacks become '?'; byte sequences it does not define become U+FFFD, one for each
// character the lead bytes say was meant.
#include "platform/codepage.h"

#include "win32_support.h"

#include "lzh/utf8.h"

namespace platform {

namespace {

constexpr wchar_t kReplacement = 0xFFFD;
// No "best fit": a character the code page lacks must not turn into a look-alike (a fraction
// slash into a folder separator, an accented letter into a plain one).
constexpr DWORD kNoLookAlikes = WC_NO_BEST_FIT_CHARS;

// The bytes of the character that starts at text[at] in the ANSI code page: two for a lead
// byte of a double-byte code page, else one; where the ANSI code page is UTF-8 (an option of
// recent Windows), the length of the UTF-8 sequence.
std::size_t characterSize(std::string_view text, std::size_t at)
{
    if (::GetACP() == CP_UTF8) {
        return lzh::decodeUtf8(text, at).length;
    }
    return ::IsDBCSLeadByteEx(CP_ACP, static_cast<BYTE>(text[at])) ? 2 : 1;
}

// Decodes `text` as a whole; false when some sequence in it is not defined.
bool decodeStrict(std::string_view text, std::wstring &out)
{
    const int size = ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(),
                                           static_cast<int>(text.size()), nullptr, 0);
    if (size == 0) {
        return text.empty();
    }
    out.resize(static_cast<std::size_t>(size));
    ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                          out.data(), size);
    return true;
}

} // namespace

std::string utf16ToAnsi(std::u16string_view text)
{
    if (text.empty()) {
        return {};
    }
    const auto *wide = reinterpret_cast<const wchar_t *>(text.data());
    const int length = static_cast<int>(text.size());
    const int size =
        ::WideCharToMultiByte(CP_ACP, kNoLookAlikes, wide, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_ACP, kNoLookAlikes, wide, length, out.data(), size, nullptr, nullptr);
    return out;
}

std::u16string ansiToUtf16(std::string_view text)
{
    std::wstring wide;
    if (!decodeStrict(text, wide)) {
        // Character by character, so that only what is undefined is replaced.
        wide.clear();
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t size = std::min(characterSize(text, at), text.size() - at);
            std::wstring piece;
            if (decodeStrict(text.substr(at, size), piece)) {
                wide += piece;
            } else {
                wide += kReplacement;
            }
            at += size;
        }
    }
    return std::u16string(reinterpret_cast<const char16_t *>(wide.data()), wide.size());
}

bool utf8ToAnsi(std::string_view text, std::string &out)
{
    if (::GetACP() == CP_UTF8) {
        out.assign(text); // kept byte for byte, valid or not
        return true;
    }
    const std::wstring wide = win32::widen(text);
    out.clear();
    if (wide.empty()) {
        return true;
    }
    const int length = static_cast<int>(wide.size());
    BOOL lacking = FALSE;
    const int size = ::WideCharToMultiByte(CP_ACP, kNoLookAlikes, wide.data(), length, nullptr, 0,
                                           nullptr, &lacking);
    out.resize(static_cast<std::size_t>(size));
    ::WideCharToMultiByte(CP_ACP, kNoLookAlikes, wide.data(), length, out.data(), size, nullptr,
                          &lacking);
    return !lacking;
}

std::string ansiToUtf8(std::string_view text)
{
    if (::GetACP() == CP_UTF8) {
        return std::string(text);
    }
    const std::u16string wide = ansiToUtf16(text);
    return win32::narrow(
        std::wstring_view(reinterpret_cast<const wchar_t *>(wide.data()), wide.size()));
}

std::size_t ansiCharacterBoundary(std::string_view text, std::size_t size)
{
    if (size >= text.size()) {
        return text.size();
    }
    std::size_t at = 0;
    while (at < size) {
        const std::size_t next = at + characterSize(text, at);
        if (next > size) {
            break; // the cut would fall between a lead byte and its trail byte
        }
        at = next;
    }
    return at;
}

} // namespace platform
