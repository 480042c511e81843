// A file Tallix can't read is kept aside under a name of its own, never onto an earlier one's, on a
// FUSE file system too (which refuses renames that must replace nothing): else the file it can't
// read would refuse every write for good.
#include "core/files/UnreadableFile.h"

#include "core/files/WholeFile.h"

#include "files/FileKinds.h"
#include "support/Mounts.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace tallix;

namespace {

TEST(UnreadableFile, KeptAsideOnAFuseFileSystem) {
    const test::FuseFolder fuse;
    if (!fuse.skipped().isEmpty())
        GTEST_SKIP() << fuse.skipped().toStdString();
    const QString file = fuse.path() + QStringLiteral("/branch-deletions.json");
    const QDateTime now(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
    const QString aside = file + QStringLiteral(".unreadable-20260304T050607Z");
    const QStringList names = {aside, aside + QStringLiteral("-2"), aside + QStringLiteral("-3")};
    for (qsizetype i = 0; i < names.size(); ++i) {
        test::write(file, "damaged " + QByteArray::number(i));
        const UnreadableFile::SetAside setAside = UnreadableFile::setAside(file, now);
        EXPECT_TRUE(setAside.cleared) << setAside.failure.value_or(QString()).toStdString();
        EXPECT_EQ(setAside.keptAs, names[i]);
        EXPECT_FALSE(QFile::exists(file));
    }
    for (qsizetype i = 0; i < names.size(); ++i)
        EXPECT_EQ(test::contents(names[i]), "damaged " + QByteArray::number(i));

    // The parts it can't read, kept apart beside the file, which stays as it is.
    test::write(file, "readable, and not");
    const UnreadableFile::SetAside apart =
        UnreadableFile::keepApart(file, now, [](int fd) { return WholeFile::writeAll(fd, "not"); });
    EXPECT_TRUE(apart.cleared) << apart.failure.value_or(QString()).toStdString();
    EXPECT_EQ(apart.keptAs, aside + QStringLiteral("-4"));
    EXPECT_EQ(test::contents(aside + QStringLiteral("-4")), "not");
    EXPECT_EQ(test::contents(file), "readable, and not");
    EXPECT_EQ(test::contents(names.first()), "damaged 0");
}

} // namespace
