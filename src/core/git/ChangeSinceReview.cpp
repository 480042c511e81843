#include "core/git/ChangeSinceReview.h"

namespace tallix {

QString ChangeSinceReview::message() const {
    // A scan shows the row as it is now: said where one would.
    const QString again = QStringLiteral(" Check it again.");
    switch (kind) {
    case Kind::repositoryGone:
        return QStringLiteral("Tallix no longer finds its repository.") + again;
    case Kind::worktreeGone:
        return QStringLiteral("Git no longer lists it as a worktree, so it was left alone.");
    case Kind::branchGone:
        return QStringLiteral("Git no longer lists it as a branch.") + again;
    case Kind::branchCheckedOut:
        return QStringLiteral("It's checked out in a worktree now.") + again;
    case Kind::otherBranch:
        return QStringLiteral("What is checked out in it changed since you reviewed it.") + again;
    case Kind::branchSwitched:
        return QStringLiteral("Another branch is checked out in it now.") + again;
    case Kind::newCommits:
        return QStringLiteral("It has new commits since you reviewed it.") + again;
    case Kind::otherCommit:
        return QStringLiteral("It points at another commit now.") + again;
    case Kind::files:
        return QStringLiteral("Files in it changed since you reviewed it.") + again;
    case Kind::ignoredFiles:
        return QStringLiteral("It has new ignored files since you reviewed it.") + again;
    case Kind::ignoredChanged:
        return QStringLiteral("Ignored files in it changed since you reviewed it.") + again;
    case Kind::standing:
        return QStringLiteral(
                   "How its commits stand against the main branch changed since you reviewed it.") +
               again;
    case Kind::folderGone:
        return QStringLiteral("Its folder is gone now.") + again;
    case Kind::folderBack:
        return QStringLiteral("Something is at %1 again, so it was left alone.").arg(place);
    case Kind::notAFolder:
        return QStringLiteral("Something other than a folder is at %1 now, so it was left alone.").arg(place);
    case Kind::folderItself:
        return QStringLiteral("The folder itself changed while Tallix was checking it.") + again;
    case Kind::ownSettings:
        return QStringLiteral("Its own Git settings changed while Tallix was checking it.") + again;
    }
    return QStringLiteral("It changed after you reviewed it.") + again;
}

ChangeSinceReview::Kind ChangeSinceReview::checkedOut(const std::optional<QString>& reviewedBranch,
                                                      const std::optional<QString>& branchNow,
                                                      bool sameCommit) {
    return reviewedBranch && branchNow && sameCommit ? Kind::branchSwitched : Kind::otherBranch;
}

} // namespace tallix
