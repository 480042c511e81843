// The optional a row keeps its rare facts in: read as std::optional, shared by a row's copies, and
// a change through one copy never seen through another.
#include "core/git/SharedOptional.h"
#include "core/git/WorkItem.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <utility>

namespace tallix {
namespace {

using Text = SharedOptional<QString>;

TEST(SharedOptional, ReadsAsAnOptional) {
    const Text none;
    EXPECT_FALSE(none.has_value());
    EXPECT_FALSE(bool(none));
    EXPECT_EQ(none, std::nullopt);
    EXPECT_EQ(none, std::optional<QString>());
    EXPECT_NE(none, QString());
    EXPECT_EQ(none.value_or(QStringLiteral("else")), QStringLiteral("else"));
    EXPECT_THROW((void)none.value(), std::bad_optional_access);
    EXPECT_EQ(std::optional<QString>(none), std::nullopt);

    // An empty text is a value, as in std::optional.
    const Text empty = QString();
    EXPECT_TRUE(empty.has_value());
    EXPECT_NE(empty, none);
    EXPECT_EQ(empty, QString());

    const Text held = QStringLiteral("a reason");
    EXPECT_TRUE(held.has_value());
    EXPECT_EQ(*held, QStringLiteral("a reason"));
    EXPECT_EQ(held->size(), 8);
    EXPECT_EQ(held.value(), QStringLiteral("a reason"));
    EXPECT_EQ(held.value_or(QStringLiteral("else")), QStringLiteral("a reason"));
    EXPECT_EQ(std::optional<QString>(held), std::optional<QString>(QStringLiteral("a reason")));
    EXPECT_EQ(held, std::optional<QString>(QStringLiteral("a reason")));
    EXPECT_NE(held, std::optional<QString>(QStringLiteral("another")));
    // Equal by value, whoever holds it.
    EXPECT_EQ(held, Text(QStringLiteral("a reason")));
    EXPECT_NE(held, Text(QStringLiteral("another")));
    EXPECT_EQ(Text(std::optional<QString>()), none);
    EXPECT_EQ(Text(std::optional<QString>(QStringLiteral("a reason"))), held);
}

TEST(SharedOptional, AChangeThroughACopyLeavesTheOthersAsTheyWere) {
    struct Case {
        const char* name;
        std::function<void(Text&)> change;
        std::optional<QString> after;
    };
    const QList<Case> cases = {
        {"assigned a value", [](Text& t) { t = QStringLiteral("new"); }, QStringLiteral("new")},
        {"assigned none", [](Text& t) { t = std::nullopt; }, std::nullopt},
        {"assigned an optional", [](Text& t) { t = std::optional<QString>(QStringLiteral("o")); },
         QStringLiteral("o")},
        {"reset", [](Text& t) { t.reset(); }, std::nullopt},
        {"emplaced", [](Text& t) { t.emplace(3, u'x'); }, QStringLiteral("xxx")},
        {"changed in place", [](Text& t) { t->append(u'!'); }, QStringLiteral("shared!")},
        {"written through *", [](Text& t) { *t = QStringLiteral("star"); }, QStringLiteral("star")},
        {"written through value()", [](Text& t) { t.value() = QStringLiteral("v"); }, QStringLiteral("v")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Text original = QStringLiteral("shared");
        Text copy = original;
        // Copies hold the one value until one of them changes it.
        EXPECT_EQ(&*original, &*std::as_const(copy));
        c.change(copy);
        EXPECT_EQ(copy, c.after);
        EXPECT_EQ(original, std::optional<QString>(QStringLiteral("shared")));
        Text moved = std::move(copy);
        EXPECT_EQ(moved, c.after);
    }
}

TEST(SharedOptional, ARowsCopiesShareItsRareFacts) {
    WorkItem row;
    row.worktreePath = QStringLiteral("/src/shop-task");
    row.ignoredFiles = QStringList{QStringLiteral("build")};
    row.facts.lockReason = QStringLiteral("in use");
    row.facts.merge = MergeEvidence::sameChanges(QStringLiteral("abc"), 12);

    WorkItem copy = row;
    EXPECT_EQ(&*std::as_const(copy).ignoredFiles, &*std::as_const(row).ignoredFiles);
    EXPECT_EQ(&*std::as_const(copy).facts.merge, &*std::as_const(row).facts.merge);
    EXPECT_EQ(copy, row);

    copy.ignoredFiles->append(QStringLiteral("node_modules"));
    copy.facts.lockReason.reset();
    EXPECT_NE(copy, row);
    EXPECT_EQ(*row.ignoredFiles, QStringList{QStringLiteral("build")});
    EXPECT_EQ(row.facts.lockReason, QStringLiteral("in use"));
    EXPECT_EQ(copy.facts.merge, row.facts.merge);
}

} // namespace
} // namespace tallix
