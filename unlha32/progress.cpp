// progress.cpp - notification throttling and the 32-bit scaling of large items.
#include "progress.h"

#include "report.h"

#include "platform/codepage.h"

#include <algorithm>
#include <cstring>

namespace unlha {

Progress::Progress(Notifier notify) : m_notify(std::move(notify)) {}

void Progress::send(int kind)
{
    m_info.FileSize = static_cast<std::uint32_t>(m_size >> m_shift);
    m_info.WriteSize = static_cast<std::uint32_t>(m_doneSize >> m_shift);
    m_info.FileSize64 = m_size;
    m_info.WriteSize64 = m_doneSize;
    m_info.TotalSize64 = m_totalSize;
    m_info.TotalDone64 = std::min(m_totalSize, m_endedSize + m_doneSize);
    if (m_notify) {
        m_notify(kind, m_info);
    }
}

void Progress::expectTotal(std::uint64_t totalSize)
{
    m_totalSize = totalSize;
    m_endedSize = 0;
}

void Progress::beginItem(std::string_view name, std::uint64_t size)
{
    endItem();
    m_size = size;
    m_doneSize = 0;
    m_lastPercent = -1;
    // The smallest shift that brings the size below 2^32; the same shift applied to the
    // count done keeps their ratio (up to the dropped low bits).
    m_shift = 0;
    while ((size >> m_shift) > 0xFFFFFFFFu) {
        ++m_shift;
    }
    m_info = ExtractingInfo{};
    m_info.ItemIndex = m_itemCount++;
    const std::string ansiName = toAnsi(name);
    const std::size_t nameSize =
        platform::ansiCharacterBoundary(ansiName, UNLHA_ITEM_NAME_CAPACITY - 1);
    std::memcpy(m_info.ItemName, ansiName.data(), nameSize);
    m_inItem = true;
    send(UNLHA_NOTIFY_ITEM_BEGIN);
}

void Progress::advance(std::uint64_t doneSize)
{
    if (!m_inItem || m_size == 0) {
        return;
    }
    m_doneSize = std::max(m_doneSize, std::min(doneSize, m_size));
    // The percentage in 64 bits without overflow: m_size < 2^64 / 100 would be needed for
    // done * 100, so divide first when the size is large.
    const int percent = m_size > (UINT64_MAX / 100) ? static_cast<int>(m_doneSize / (m_size / 100))
                                                    : static_cast<int>(m_doneSize * 100 / m_size);
    if (percent > m_lastPercent && (percent < 100 || m_doneSize == m_size)) {
        m_lastPercent = percent;
        send(UNLHA_NOTIFY_PROGRESS);
    }
}

void Progress::endItem()
{
    if (!m_inItem) {
        return;
    }
    advance(m_size);
    send(UNLHA_NOTIFY_ITEM_END);
    m_endedSize += m_size;
    m_doneSize = 0;
    m_inItem = false;
}

void Progress::finish()
{
    if (m_finished) {
        return;
    }
    endItem();
    m_finished = true;
    m_info = ExtractingInfo{};
    m_size = 0;
    m_doneSize = 0;
    m_shift = 0;
    send(UNLHA_NOTIFY_DONE);
}

} // namespace unlha
