#pragma once
// The folders the AI tools' desktop applications run from, found by their program files in
// /proc: a process whose program is one of a tool's application executables maps the tool to
// the program's folder. Blocking: runs on the pool.
#include "core/livework/LiveWorkReader.h"
#include "core/processes/ProcessScanner.h"

namespace tallix::RunningToolApplications {

// From (process id, program path) pairs; each folder once per tool.
LiveWorkReader::Applications fromExecutables(const QList<std::pair<qint32, QString>>& executables);

// The running applications now; none when /proc cannot be listed.
LiveWorkReader::Applications read(const ProcessScanner::Source& source = ProcessScanner::Source::live());

} // namespace tallix::RunningToolApplications
