#pragma once
// Counts what saves of the user defaults write while it lives (one at a time).
#include <functional>
#include <memory>
#include <ostream>

// Defined in core/settings/SettingsFile.cpp, and declared there the same way; only tests and
// benchmarks watch the writes, so its production header leaves them out.
namespace tallix::SettingsFile {
// What a save wrote: a copy made by QSettings' writer, or the file itself.
enum class Write { copy, file };
// Tells watching of every write from now on (an empty one: no one); one at a time.
void watchWrites(std::function<void(Write)> watching);
} // namespace tallix::SettingsFile

namespace tallix::test {

class SettingsWrites {
  public:
    struct Count {
        int copies = 0;
        int files = 0;
        friend bool operator==(const Count&, const Count&) = default;
        friend void PrintTo(const Count& count, std::ostream* out) {
            *out << count.copies << " copies, " << count.files << " files";
        }
    };

    SettingsWrites() {
        SettingsFile::watchWrites([count = m_count](SettingsFile::Write write) {
            ++(write == SettingsFile::Write::copy ? count->copies : count->files);
        });
    }
    ~SettingsWrites() { SettingsFile::watchWrites({}); }
    SettingsWrites(const SettingsWrites&) = delete;
    SettingsWrites& operator=(const SettingsWrites&) = delete;

    // The writes made since it was made.
    Count operator()() const { return *m_count; }

  private:
    std::shared_ptr<Count> m_count = std::make_shared<Count>();
};

} // namespace tallix::test
