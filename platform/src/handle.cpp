// handle.cpp - what an owned handle does the same on every system: moving it and giving it
// up. Closing it (Handle::close) is each system's, in src/<os>/file_<os>.cpp.
#include "platform/file.h"

namespace platform {

Handle &Handle::operator=(Handle &&other) noexcept
{
    if (this != &other) {
        close();
        m_handle = other.release();
    }
    return *this;
}

Handle::~Handle()
{
    close();
}

NativeHandle Handle::release()
{
    const NativeHandle handle = m_handle;
    m_handle = kNoHandle;
    return handle;
}

} // namespace platform
