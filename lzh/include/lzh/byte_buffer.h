// byte_buffer.h - a byte vector whose growth leaves the new bytes as they are, for buffers that
// are written right after they grow (a file read into them, encoded bits). std::vector zero-fills
// what resize() adds: for a buffer sized for the worst case and then filled, that is a second
// pass over every byte, and on fresh memory it is what brings each page in.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace lzh {

// std::allocator, except that an element made without a value is default-initialised: for
// bytes that means left unset, so resize() adds bytes whose values are unspecified.
template <class T>
struct UninitializedAllocator : std::allocator<T> {
    UninitializedAllocator() = default;
    template <class U>
    UninitializedAllocator(const UninitializedAllocator<U> &) noexcept
    {}

    template <class U>
    void construct(U *at) noexcept
    {
        ::new (static_cast<void *>(at)) U;
    }
    template <class U, class... Args>
    void construct(U *at, Args &&...args)
    {
        ::new (static_cast<void *>(at)) U(std::forward<Args>(args)...);
    }
};

// Bytes that resize() does not clear: whoever grows one writes what it grew by.
using ByteBuffer = std::vector<std::uint8_t, UninitializedAllocator<std::uint8_t>>;

} // namespace lzh
