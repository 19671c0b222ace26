// fake_library_client.h - the test side of the fake archiver library: loads it the way the
// component does (by the name "UNLHA32.DLL", so from the test program's folder) and hands
// out its scripted state. Holding the client keeps the library, and so its state, loaded.
#pragma once

#include "fake_unlha32.h"

#include "platform/library.h"

#include <stdexcept>
#include <string>

namespace fakeunlha {

class Client {
public:
    Client()
    {
        m_library = platform::loadLibrary("UNLHA32.DLL");
        if (m_library == nullptr) {
            throw std::runtime_error("fake library not found: " + platform::lastLibraryError());
        }
        auto control =
            reinterpret_cast<ControlFunction>(platform::resolveEntry(m_library, kControlEntry));
        if (control == nullptr) {
            platform::freeLibrary(m_library);
            throw std::runtime_error("the library beside the test is not the fake");
        }
        m_state = control();
        *m_state = State{};
    }
    ~Client() { platform::freeLibrary(m_library); }
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    State &state() { return *m_state; }

private:
    platform::LibraryHandle m_library = nullptr;
    State *m_state = nullptr;
};

} // namespace fakeunlha
