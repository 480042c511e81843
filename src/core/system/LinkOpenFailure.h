#pragma once
// Why a web page or a deep link the user clicked did not open: nothing on the desktop took
// the address. Said where the user clicked, with the address to copy.
#include <QUrl>

namespace tallix {

struct LinkOpenFailure {
    QUrl address;

    // "Tallix couldn't open a web browser. The address is https://tallix.app."
    QString message() const;

    friend bool operator==(const LinkOpenFailure&, const LinkOpenFailure&) = default;
};

} // namespace tallix
