// A rename that must replace nothing moves a file onto a free name and leaves both files as they
// are where the name is taken: with RENAME_NOREPLACE, and on a FUSE file system, which refuses that
// flag, by a look first (a name only Tallix gives) or a hard link (a name anyone may take).
#include "core/files/NoReplaceRename.h"

#include "files/FileKinds.h"
#include "support/Mounts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

using namespace tallix;

namespace {

void expectRenamesReplaceNothing(const QString& folder) {
    using Rename = int (*)(int, const char*, int, const char*);
    const struct {
        const char* name;
        Rename rename;
        bool taken;
    } cases[] = {
        {"onto its own name, free", NoReplaceRename::ontoOwnName, false},
        {"onto its own name, taken", NoReplaceRename::ontoOwnName, true},
        {"onto anyone's name, free", NoReplaceRename::ontoAnyonesName, false},
        {"onto anyone's name, taken", NoReplaceRename::ontoAnyonesName, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString from = folder + QStringLiteral("/from");
        const QString to = folder + QStringLiteral("/to");
        test::write(from, "moved\n");
        if (c.taken)
            test::write(to, "another's\n");
        const int result = c.rename(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD,
                                    QFile::encodeName(to).constData());
        const int error = errno;
        if (c.taken) {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(error, EEXIST);
            EXPECT_EQ(test::contents(from), "moved\n");
            EXPECT_EQ(test::contents(to), "another's\n");
        } else {
            EXPECT_EQ(result, 0) << std::strerror(error);
            EXPECT_EQ(test::names(folder), QStringList{QStringLiteral("to")});
            EXPECT_EQ(test::contents(to), "moved\n");
        }
        QFile::remove(from);
        QFile::remove(to);
    }
}

TEST(NoReplaceRename, WhereTheFileSystemRenamesWithoutReplacing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    expectRenamesReplaceNothing(dir.path());
}

TEST(NoReplaceRename, OnAFuseFileSystem) {
    const test::FuseFolder fuse;
    if (!fuse.skipped().isEmpty())
        GTEST_SKIP() << fuse.skipped().toStdString();
    const QString& view = fuse.path();
    // What the fallbacks are for: the flag refused.
    test::write(view + QStringLiteral("/probe"), {});
    EXPECT_NE(::renameat2(AT_FDCWD, QFile::encodeName(view + QStringLiteral("/probe")).constData(), AT_FDCWD,
                          QFile::encodeName(view + QStringLiteral("/probed")).constData(), RENAME_NOREPLACE),
              0);
    EXPECT_TRUE(NoReplaceRename::refusesNoReplace(errno)) << std::strerror(errno);
    ASSERT_TRUE(QFile::remove(view + QStringLiteral("/probe")));
    expectRenamesReplaceNothing(view);
}

} // namespace
