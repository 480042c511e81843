#pragma once
// The subcommands of tallix-probe and the small option reader they share.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace tallix::probe {

struct ProbeCommand {
    const char* name;
    const char* usage; // the options, after the name
    int (*run)(const QStringList& arguments);
};

// Every subcommand, in the order the usage text lists them.
QList<ProbeCommand> commands();

// "--name value" pairs. Unknown names, a missing value or a bad number are errors,
// reported on standard error.
class ProbeOptions {
  public:
    static std::optional<ProbeOptions> parse(const QStringList& arguments, const QStringList& known);

    std::optional<QString> value(const QString& name) const;
    // --repeat: a count of at least 1, 1 when absent; nothing (after an error message) otherwise.
    std::optional<int> repeat() const;

  private:
    QMap<QString, QString> m_values;
};

// One JSON line on standard output, flushed at once.
void printLine(const QByteArray& json);
void printError(const QString& message);

int claudeCache(const QStringList& arguments);
int claude(const QStringList& arguments);
int cursor(const QStringList& arguments);
int grok(const QStringList& arguments);

} // namespace tallix::probe
