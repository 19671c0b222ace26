// fuzz_header.cpp - libFuzzer target: readMemberHeader at the start of the input with
// each name encoding, then walking from header to header, and the names it produced
// converted back (the CP932 and UTF-16 encoders see every path the decoder can make).
#include "fuzz_input.h"

#include "lzh/header.h"
#include "lzh/names.h"

namespace {

void checkMember(const lzh::MemberHeader &m, std::size_t size)
{
    if (m.dataOffset < m.headerOffset || m.dataOffset > m.headerOffset + (64u << 10) + 4)
        lzhfuzz::invariantBroken();
    if (m.dataOffset > size)
        lzhfuzz::invariantBroken(); // the reader only gives offsets of bytes it read
    // A path is UTF-8 but for stored bytes that form no character, which stay as they are.
    const bool utf8 =
        lzh::isValidUtf8({reinterpret_cast<const std::uint8_t *>(m.path.data()), m.path.size()});
    std::vector<std::uint8_t> cp932;
    (void)lzh::utf8ToCp932(m.path, cp932);
    if (utf8 && lzh::utf16leToUtf8(lzh::utf8ToUtf16le(m.path)) != m.path)
        lzhfuzz::invariantBroken();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    lzh::MemorySource source({data, size});
    for (lzh::NameEncoding encoding :
         {lzh::NameEncoding::Auto, lzh::NameEncoding::Utf8, lzh::NameEncoding::Cp932}) {
        lzh::ParseOptions options;
        options.encoding = encoding;
        lzh::MemberHeader member;
        bool atEnd = false;
        if (lzh::readMemberHeader(source, 0, options, member, atEnd) == lzh::Status::Ok && !atEnd)
            checkMember(member, size);
    }
    std::uint64_t offset = 0;
    for (int i = 0; i < 64; ++i) {
        lzh::MemberHeader member;
        bool atEnd = false;
        if (lzh::readMemberHeader(source, offset, {}, member, atEnd) != lzh::Status::Ok || atEnd)
            break;
        checkMember(member, size);
        if (member.endOffset() <= offset)
            lzhfuzz::invariantBroken(); // the walk must move forward
        offset = member.endOffset();
    }
    return 0;
}
