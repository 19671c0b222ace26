// progress.h - turning the work of a command into notifications for the owner window: kind 0
// when an item begins, kind 1 as it advances, kind 2 when it ends, kind 3 once at the very
// end. Everything here runs on the thread that called Unlha; workers report their counts to
// that thread, which passes them on through this class.
#pragma once

#include "unlha32.h"

#include <cstdint>
#include <functional>
#include <string_view>

namespace unlha {

// Delivers one notification (kind, record) to wherever notifications go.
using Notifier = std::function<void(int kind, const ExtractingInfo &info)>;

// Fields: m_notify (may be empty: nothing is sent), m_info (the record of the current item),
// m_shift (how far this item's sizes are shifted so that they fit 32 bits), m_size and
// m_doneSize (unscaled; m_doneSize only rises and never passes m_size), m_lastPercent (the
// percentage of the last kind-1 message of this item, -1 before the first), m_totalSize and
// m_endedSize (the operation's bytes, see expectTotal), m_inItem, m_finished (kind 3 has been
// sent).
// Kind-1 messages are sent only when the percentage done rises, so an item gets at most 101
// of them however many blocks it has; the last one of an item always has WriteSize ==
// FileSize. An item of size 0 gets none (it has no percentage).
class Progress {
public:
    explicit Progress(Notifier notify);
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    // The bytes of all items of the operation together, when known before the first one
    // begins: the records then carry the operation's progress too.
    void expectTotal(std::uint64_t totalSize);
    // Starts an item: `name` is its stored path (cut to fit the record), `size` its bytes.
    // An item still open is ended first.
    void beginItem(std::string_view name, std::uint64_t size);
    // `doneSize` bytes of the current item are done. Lower values than before are ignored,
    // values above the item's size count as its size.
    void advance(std::uint64_t doneSize);
    // Ends the current item, first reporting it complete; nothing when no item is open.
    void endItem();
    // Ends the operation: the open item, then kind 3. Only the first call sends anything.
    void finish();

private:
    void send(int kind);

    Notifier m_notify;
    ExtractingInfo m_info{};
    unsigned m_shift = 0;
    std::uint64_t m_size = 0;
    std::uint64_t m_doneSize = 0;
    int m_lastPercent = -1;
    std::uint64_t m_totalSize = 0;
    std::uint64_t m_endedSize = 0; // sizes of the items ended so far
    std::uint32_t m_itemCount = 0;
    bool m_inItem = false;
    bool m_finished = false;
};

} // namespace unlha
