#pragma once
// Collects the warnings Qt's message handler receives while it lives, for tests of code
// that reports what it cannot hand to anyone else.
#include <QStringList>
#include <QtGlobal>

namespace tallix::test {

class Warnings {
  public:
    Warnings() {
        s_lines = &lines;
        m_previous =
            qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
                if (type == QtWarningMsg)
                    s_lines->append(text);
            });
    }
    ~Warnings() {
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    Warnings(const Warnings&) = delete;
    Warnings& operator=(const Warnings&) = delete;

    QStringList lines;

  private:
    static inline QStringList* s_lines = nullptr;
    QtMessageHandler m_previous;
};

} // namespace tallix::test
