// fake_unlha32.cpp - a stand-in for the archiver library, built as libunlha32.so into the
// folders of the component tests. It records every call, answers with scripted report
// text, may throw from inside Unlha (the component must contain it), and sends scripted
// notifications to the owner window through the platform message table.
// Built twice: FAKE_PARTIAL leaves out Unlha and UnlhaGetVersion, to show how the
// component behaves when entries do not resolve.
#include "fake_unlha32.h"

#include "platform/messages.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

fakeunlha::State &state()
{
    static fakeunlha::State instance;
    return instance;
}

[[maybe_unused]] std::optional<std::string> readSnapshot(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (path.empty() || !in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

[[maybe_unused]] void sendNotifications(UnlhaWindow window,
                                        const std::vector<fakeunlha::Notification> &notifications)
{
    const platform::MessageId message = platform::registerWindowMessage(UNLHA_NOTIFY_MESSAGE_NAME);
    for (const fakeunlha::Notification &n : notifications) {
        ExtractingInfo info{};
        info.FileSize = n.fileSize;
        info.WriteSize = n.writeSize;
        platform::sendMessage(window, message, n.kind, reinterpret_cast<std::intptr_t>(&info));
    }
}

} // namespace

extern "C" UNLHA_EXPORT fakeunlha::State *FakeLibraryControl()
{
    return &state();
}

extern "C" UNLHA_EXPORT int UNLHA_CALL UnlhaSetOwnerWindow(UnlhaWindow window)
{
    state().ownerWindows.push_back(window);
    return 1;
}

#if !defined(FAKE_PARTIAL)

extern "C" UNLHA_EXPORT int UNLHA_CALL Unlha(UnlhaWindow window, const char *commandLine,
                                             char *output, uint32_t outputSize)
{
    fakeunlha::State &s = state();
    fakeunlha::Call call;
    call.window = window;
    call.commandLine = commandLine != nullptr ? commandLine : "";
    call.outputSize = outputSize;
    call.outputWasZeroed = output != nullptr &&
                           std::all_of(output, output + outputSize, [](char c) { return c == 0; });
    call.snapshot = readSnapshot(s.snapshotPath);
    s.calls.push_back(std::move(call));

    fakeunlha::Reply reply;
    if (!s.replies.empty()) {
        reply = std::move(s.replies.front());
        s.replies.pop_front();
    }
    sendNotifications(s.ownerWindows.empty() ? window : s.ownerWindows.back(), reply.notifications);

    const std::size_t size = std::min<std::size_t>(reply.report.size(), outputSize);
    std::memcpy(output, reply.report.data(), size);
    if (reply.terminate && size < outputSize) {
        output[size] = '\0';
    }
    if (reply.throwAfterReport) {
        throw std::runtime_error("scripted failure inside Unlha");
    }
    return reply.result;
}

extern "C" UNLHA_EXPORT uint16_t UNLHA_CALL UnlhaGetVersion(void)
{
    if (state().throwFromVersion) {
        throw std::runtime_error("scripted failure inside UnlhaGetVersion");
    }
    return state().version;
}

#endif
