#include "probe/ProbeCommand.h"

#include <cstdio>

namespace tallix::probe {

QList<ProbeCommand> commands() {
    return {
        {"claude-cache", "--org UUID [--dir DIR] [--repeat N]", &claudeCache},
        {"claude", "[--repeat N]", &claude},
        {"cursor", "[--base-url URL]", &cursor},
        {"grok", "[--base-url URL]", &grok},
    };
}

std::optional<ProbeOptions> ProbeOptions::parse(const QStringList& arguments, const QStringList& known) {
    ProbeOptions options;
    for (qsizetype i = 0; i < arguments.size(); i += 2) {
        const QString& name = arguments[i];
        if (!name.startsWith(QStringLiteral("--")) || !known.contains(name.sliced(2))) {
            printError(QStringLiteral("unknown option %1").arg(name));
            return std::nullopt;
        }
        if (i + 1 >= arguments.size()) {
            printError(QStringLiteral("%1 needs a value").arg(name));
            return std::nullopt;
        }
        options.m_values.insert(name.sliced(2), arguments[i + 1]);
    }
    return options;
}

std::optional<QString> ProbeOptions::value(const QString& name) const {
    const auto found = m_values.constFind(name);
    if (found == m_values.constEnd())
        return std::nullopt;
    return *found;
}

std::optional<int> ProbeOptions::repeat() const {
    const auto text = value(QStringLiteral("repeat"));
    if (!text)
        return 1;
    bool ok = false;
    const int count = text->toInt(&ok);
    if (!ok || count < 1) {
        printError(QStringLiteral("--repeat needs a count of at least 1"));
        return std::nullopt;
    }
    return count;
}

void printLine(const QByteArray& json) {
    std::fwrite(json.constData(), 1, static_cast<size_t>(json.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void printError(const QString& message) {
    std::fprintf(stderr, "tallix-probe: %s\n", message.toLocal8Bit().constData());
}

} // namespace tallix::probe
