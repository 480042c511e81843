#include "core/agents/CodexSessionPhaseCache.h"

#include "core/agents/CodexAgentSessionDecoder.h"

namespace tallix {

CodexAgentPhase CodexSessionPhaseCache::phase(const QString& path, const QDateTime& updatedAt,
                                              const QDateTime& now) {
    const std::optional<OutsideFileHandle> file = OutsideFileHandle::open(path);
    std::optional<OutsideFileHandle::Status> status;
    if (file)
        status = file->status();

    const auto cached = m_entries.constFind(path);
    CodexAgentPhase phase = CodexAgentPhase::idle;
    if (cached != m_entries.constEnd() && cached->status == status)
        return CodexAgentSessionDecoder::applyingAge(cached->phase, updatedAt, now);
    if (cached == m_entries.constEnd() || !status || !cached->status || status->size < cached->status->size ||
        status->device != cached->status->device || status->inode != cached->status->inode) {
        // New, gone, truncated or another file under the same name: what was read before
        // says nothing about it.
        if (file)
            phase = CodexAgentSessionDecoder::searchBackwards(*file).value_or(CodexAgentPhase::idle);
    } else {
        // Grown, or rewritten at the same size: only the end can hold a newer event.
        phase = CodexAgentSessionDecoder::tailPhase(*file).value_or(cached->phase);
    }
    m_entries.insert(path, Entry{status, phase});
    return CodexAgentSessionDecoder::applyingAge(phase, updatedAt, now);
}

void CodexSessionPhaseCache::retainOnly(const QSet<QString>& paths) {
    m_entries.removeIf(
        [&](const QHash<QString, Entry>::iterator& entry) { return !paths.contains(entry.key()); });
}

std::optional<CodexAgentPhase> CodexSessionPhaseCache::cachedPhase(const QString& path) const {
    const auto found = m_entries.constFind(path);
    if (found == m_entries.constEnd())
        return std::nullopt;
    return found->phase;
}

} // namespace tallix
