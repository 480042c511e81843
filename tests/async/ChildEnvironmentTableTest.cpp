#include "core/async/ChildEnvironment.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

using namespace tallix;

namespace {

constexpr char ownSetting[] = "TALLIX_TEST_OWN_SETTING";

struct ChildEnvironmentCase {
    const char* name;
    std::optional<QString> found; // when Tallix started
    std::optional<QString> given; // in the environment a child is started with; none: Tallix's own
    std::optional<QString> child; // what the child gets
};

void PrintTo(const ChildEnvironmentCase& c, std::ostream* out) {
    *out << c.name;
}

class ChildEnvironmentTable : public ::testing::TestWithParam<ChildEnvironmentCase> {};

void setOrUnset(const char* name, const std::optional<QString>& value) {
    if (value)
        qputenv(name, value->toLocal8Bit());
    else
        qunsetenv(name);
}

std::optional<QString> valueIn(const QProcessEnvironment& environment, const char* name) {
    if (!environment.contains(QLatin1String(name)))
        return std::nullopt;
    return environment.value(QLatin1String(name));
}

} // namespace

TEST_P(ChildEnvironmentTable, ChildrenGetWhatTallixFound) {
    const ChildEnvironmentCase& c = GetParam();
    setOrUnset(ownSetting, c.found);
    qputenv("TALLIX_TEST_OTHER", "as it is");
    ChildEnvironment::setForTallixOnly(ownSetting, "true");
    EXPECT_EQ(qgetenv(ownSetting), "true");

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (c.given)
        environment.insert(QLatin1String(ownSetting), *c.given);
    const QProcessEnvironment child = ChildEnvironment::forChild(environment);
    EXPECT_EQ(valueIn(child, ownSetting), c.child);
    EXPECT_EQ(child.value(QStringLiteral("TALLIX_TEST_OTHER")), QStringLiteral("as it is"));

    QProcess process;
    ChildEnvironment::applyTo(process);
    EXPECT_FALSE(process.processEnvironment().inheritsFromParent());
    EXPECT_EQ(valueIn(process.processEnvironment(), ownSetting), c.found);

    // Once Tallix's own environment no longer holds what it set, the setting is no longer its
    // own, and its children inherit the environment whole.
    setOrUnset(ownSetting, c.found);
    EXPECT_EQ(valueIn(QProcessEnvironment::systemEnvironment(), ownSetting), c.found);
    QProcess after;
    ChildEnvironment::applyTo(after);
    EXPECT_TRUE(after.processEnvironment().inheritsFromParent());
    qunsetenv(ownSetting);
    qunsetenv("TALLIX_TEST_OTHER");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChildEnvironmentTable,
    ::testing::Values(ChildEnvironmentCase{"UnsetAtTheStart", std::nullopt, std::nullopt, std::nullopt},
                      // The shader cache's switch counts as unset when empty.
                      ChildEnvironmentCase{"EmptyAtTheStart", QString(), std::nullopt, QString()},
                      ChildEnvironmentCase{"SetOtherwiseAtTheStart", QStringLiteral("0"), std::nullopt,
                                           QStringLiteral("0")},
                      // A value given for this child is the caller's choice.
                      ChildEnvironmentCase{"ChosenForTheChild", std::nullopt, QStringLiteral("false"),
                                           QStringLiteral("false")}),
    [](const ::testing::TestParamInfo<ChildEnvironmentCase>& info) { return std::string(info.param.name); });
