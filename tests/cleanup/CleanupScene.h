#pragma once
// Real repositories for the cleanup road: a merged worktree whose ignored node_modules holds
// many files and a link to a folder outside it, made quickly.
#include "clearing/ClearingScene.h"

#include <QDir>
#include <QFile>

namespace tallix::test {

struct CleanupScene : ClearingScene {
    QString outside = root + QStringLiteral("/outside");

    // The worktree of a branch merged into main (pushed), whose ignored node_modules holds
    // files in folders of 500 and a link to the outside folder.
    QString mergedWorktreeWithCache(const QString& branch, int files) {
        const QString folder = root + QStringLiteral("/wt-") + branch;
        writeFile(outside + QStringLiteral("/keep.txt"), "mine\n");
        addWorktree(folder, branch);
        const QByteArray content(64, 'x');
        for (int i = 0; i < files; ++i) {
            const QString dir = folder + QStringLiteral("/node_modules/pkg%1").arg(i / 500);
            if (i % 500 == 0)
                QDir().mkpath(dir);
            QFile file(dir + QStringLiteral("/f%1.js").arg(i));
            if (file.open(QIODevice::WriteOnly))
                file.write(content);
        }
        QFile::link(outside, folder + QStringLiteral("/node_modules/linked"));
        return folder;
    }
    void ignoreNodeModules() {
        commit(app, {{QStringLiteral(".gitignore"), "node_modules/\n"}}, QStringLiteral("ignore"));
    }
    QStringList asideFolders() const {
        return QDir(root).entryList({QStringLiteral(".tallix-removing-*")},
                                    QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
    }
    QString tipOf(const QString& branch) const {
        return QString::fromUtf8(
                   git(app, {QStringLiteral("rev-parse"), QStringLiteral("refs/heads/") + branch}))
            .trimmed();
    }
};

} // namespace tallix::test
