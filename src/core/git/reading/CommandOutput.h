#pragma once
// The result of one run of the command runner. It never carries an exception: a run that
// could not start, timed out or was cut off says so here.
#include <QByteArray>
#include <QString>

#include <optional>

namespace tallix {

struct CommandOutput {
    static constexpr qsizetype maximumErrorBytes = 64 * 1024;

    // 0 when every stage exited with 0; otherwise the first non-zero status in stage order
    // (a stage ended by a signal reports the signal's number); -1 when the run never started
    // or was ended by the forced kill.
    int status = -1;
    QByteArray standardOutput; // of the last stage, at most the run's cap
    QByteArray standardError;  // of the last stage, at most maximumErrorBytes
    bool timedOut = false;
    bool truncated = false; // the last stage printed more than the cap; the rest was dropped
    // Ended by the forced kill while a stage had not ended: one stuck where no signal reaches it
    // (a file system that stopped answering) may still go on and do what it was asked.
    bool leftRunning = false;
    // Tallix ran no git, for this reason in its own words: no git failed.
    std::optional<QString> refusal;

    // A run Tallix refused to start; its reason stands in standard error too.
    static CommandOutput refused(const QString& reason);

    // Standard output as UTF-8 (bad sequences become U+FFFD), untrimmed.
    QString text() const;
    // Standard error as UTF-8, trimmed.
    QString errorText() const;
    // The only results callers may read as an answer.
    bool usable() const { return status == 0 && !timedOut && !truncated; }

    friend bool operator==(const CommandOutput&, const CommandOutput&) = default;
};

} // namespace tallix
