// messages.cpp - the process-wide table of registered message names and of window
// procedures. Pure policy, no OS calls: every system backend shares it, which is what makes
// an id registered by the program the id the archiver library sends.
//
// Invariants: a name's id never changes once given; ids are handed out in order from
// kFirstRegisteredMessage and stay below kLastRegisteredMessage + 1; a window has at most one
// procedure. Both tables are guarded by one mutex that is never held while a procedure runs,
// so a procedure may send, register or unregister freely.
#include "platform/messages.h"

#include "platform/ascii.h"

#include <mutex>
#include <string>
#include <unordered_map>

namespace platform {

namespace {

// The registered range ends where the id stops fitting 16 bits, as on the system whose
// message numbering this follows.
constexpr MessageId kLastRegisteredMessage = 0xFFFF;

struct Procedure {
    WindowProcedure procedure = nullptr;
    void *context = nullptr;
};

struct Tables {
    std::mutex mutex;
    std::unordered_map<std::string, MessageId> idsByFoldedName; // key: lower-case name
    MessageId nextId = kFirstRegisteredMessage;
    std::unordered_map<WindowHandle, Procedure> procedures;
};

// Built on first use, never destroyed: a library may still send during process exit.
Tables &tables()
{
    static Tables *const instance = new Tables;
    return *instance;
}

} // namespace

MessageId registerWindowMessage(std::string_view name)
{
    if (name.empty()) {
        return 0;
    }
    Tables &t = tables();
    const std::lock_guard lock(t.mutex);
    auto [entry, added] = t.idsByFoldedName.try_emplace(toLowerAscii(name), t.nextId);
    if (added) {
        if (t.nextId > kLastRegisteredMessage) {
            t.idsByFoldedName.erase(entry); // the range is used up: fail, as the system does
            return 0;
        }
        ++t.nextId;
    }
    return entry->second;
}

void registerWindowProcedure(WindowHandle window, WindowProcedure procedure, void *context)
{
    if (window == 0 || procedure == nullptr) {
        return;
    }
    Tables &t = tables();
    const std::lock_guard lock(t.mutex);
    t.procedures[window] = Procedure{procedure, context};
}

void unregisterWindowProcedure(WindowHandle window)
{
    Tables &t = tables();
    const std::lock_guard lock(t.mutex);
    t.procedures.erase(window);
}

std::intptr_t sendMessage(WindowHandle window, MessageId message, std::uintptr_t wParam,
                          std::intptr_t lParam)
{
    Procedure target;
    {
        Tables &t = tables();
        const std::lock_guard lock(t.mutex);
        const auto found = t.procedures.find(window);
        if (found == t.procedures.end()) {
            return 0;
        }
        target = found->second;
    }
    return target.procedure(target.context, window, message, wParam, lParam);
}

} // namespace platform
