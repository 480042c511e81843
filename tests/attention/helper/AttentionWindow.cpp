// A plain window of a process of its own; it stays until its standard input closes.
#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <unistd.h>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("attention"));
    window.resize(400, 300);
    window.move(200, 200);
    window.show();
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char byte;
        if (::read(STDIN_FILENO, &byte, 1) <= 0)
            QCoreApplication::quit();
    });
    return QApplication::exec();
}
