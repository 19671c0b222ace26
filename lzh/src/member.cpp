// member.cpp - the method table and the member predicates.
#include "lzh/member.h"

#include <array>

namespace lzh {
namespace {

// Maps archive method ids to enum values and back through one constant table, which also records
// which methods can be decoded or encoded. Lookups scan it linearly, and a method without a row
// counts as unsupported. The header predicates classify a member by its Unix mode when there is
// one, otherwise by method and DOS attributes.
struct MethodEntry {
    Method method;
    std::string_view id;
    bool decodable;
    bool encodable;
};

// Keep the size equal to the row count: a larger one adds zeroed rows whose empty id matches an
// empty lookup.
constexpr std::array<MethodEntry, 16> kMethods{{
    {Method::Lh0, "-lh0-", true, true},
    {Method::Lh1, "-lh1-", true, false},
    {Method::Lh2, "-lh2-", false, false},
    {Method::Lh3, "-lh3-", false, false},
    {Method::Lh4, "-lh4-", true, false},
    {Method::Lh5, "-lh5-", true, true},
    {Method::Lh6, "-lh6-", true, true},
    {Method::Lh7, "-lh7-", true, true},
    {Method::Lhd, "-lhd-", true, true},
    {Method::Lhx, "-lhx-", false, false},
    {Method::Lzs, "-lzs-", true, false},
    {Method::Lz4, "-lz4-", true, false},
    {Method::Lz5, "-lz5-", true, false},
    {Method::Pm0, "-pm0-", true, false},
    {Method::Pm1, "-pm1-", false, false},
    {Method::Pm2, "-pm2-", false, false},
}};

const MethodEntry *find(Method method)
{
    for (const MethodEntry &e : kMethods)
        if (e.method == method)
            return &e;
    return nullptr;
}

// The type is one four-bit value, not separate flags, so it is masked and compared whole: 0xA1FF
// gives 0xA000.
constexpr std::uint16_t kModeTypeMask = 0xF000;
constexpr std::uint16_t kModeDirectory = 0x4000;
constexpr std::uint16_t kModeSymlink = 0xA000;
constexpr std::uint16_t kDosDirectory = 0x10;

} // namespace

Method methodFromId(std::string_view id)
{
    for (const MethodEntry &e : kMethods)
        if (e.id == id)
            return e.method;
    return Method::Unknown;
}

std::string_view methodId(Method method)
{
    const MethodEntry *e = find(method);
    // The ids are string literals, so the returned view stays valid.
    return e ? e->id : std::string_view{};
}

bool methodDecodable(Method method)
{
    const MethodEntry *e = find(method);
    return e && e->decodable;
}

bool methodEncodable(Method method)
{
    const MethodEntry *e = find(method);
    return e && e->encodable;
}

bool methodStored(Method method)
{
    return method == Method::Lh0 || method == Method::Lz4 || method == Method::Pm0;
}

bool MemberHeader::isSymlink() const
{
    return unixMode && (*unixMode & kModeTypeMask) == kModeSymlink;
}

bool MemberHeader::isDirectory() const
{
    if (isSymlink())
        return false;
    // A present mode overrides the DOS attribute. Under -lhd-, 0x01ED has no type bits and counts
    // as a directory, while 0x81ED does not.
    if (unixMode)
        return (*unixMode & kModeTypeMask) == kModeDirectory ||
               (method == Method::Lhd && (*unixMode & kModeTypeMask) == 0);
    return method == Method::Lhd || (dosAttributes & kDosDirectory) != 0;
}

} // namespace lzh
