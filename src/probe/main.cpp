// tallix-probe COMMAND [OPTIONS]: runs one usage reader of Tallix against this
// computer's folders, as the app would, and prints one JSON line per reading.
#include "probe/ProbeCommand.h"

#include "core/system/AppPaths.h"

#include <QCoreApplication>

using namespace tallix;

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // The same folders as the app: ~/.local/share/Tallix and the XDG variables.
    AppPaths::applyApplicationIdentity();

    QStringList arguments = QCoreApplication::arguments().mid(1);
    const QString name = arguments.isEmpty() ? QString() : arguments.takeFirst();
    for (const probe::ProbeCommand& command : probe::commands()) {
        if (name == QLatin1StringView(command.name))
            return command.run(arguments);
    }
    QString usage = QStringLiteral("usage:");
    for (const probe::ProbeCommand& command : probe::commands())
        usage += QStringLiteral("\n  tallix-probe %1 %2")
                     .arg(QLatin1StringView(command.name), QLatin1StringView(command.usage));
    probe::printError(name.isEmpty() ? usage : QStringLiteral("unknown command %1\n%2").arg(name, usage));
    return 2;
}
