#include "core/tools/TokenDestination.h"

#include <gtest/gtest.h>

using namespace tallix;

TEST(TokenDestinationTest, HTTPSAnywhereAndPlainHTTPOnlyToLoopback) {
    const std::pair<const char*, bool> rows[] = {
        {"https://api2.cursor.sh", true},
        {"https://127.0.0.1:8443", true},
        {"http://127.0.0.1:8080", true},
        {"http://[::1]:8080", true},
        {"http://localhost:8080", false}, // a name, which could resolve anywhere
        {"http://127.0.0.2", false},
        {"http://example.com", false},
        {"http://10.0.0.1", false},
        {"ftp://127.0.0.1", false},
        {"file:///tmp/x", false},
        {"https://", false},
        {"", false},
    };
    for (const auto& [url, accepted] : rows)
        EXPECT_EQ(TokenDestination::accepts(QUrl(QString::fromLatin1(url))), accepted) << url;
}
