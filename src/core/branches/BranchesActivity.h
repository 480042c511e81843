#pragma once
// What the branches scanner is doing, as the Branches views show it.
#include <QStringList>

namespace tallix {

class BranchesActivity {
  public:
    enum class Kind {
        checking,        // rows checked so far of all rows (a scan's row check)
        measuring,       // worktree folders measured so far of those to measure
        clearing,        // rows cleared so far of those chosen
        idle,            // nothing under way
        readingSessions, // a scan is indexing the agents' session logs
        waitingForGit,   // a scan has nothing left but to wait for git (a read, or the settling
                         // of what an earlier clearing left aside), in the repositories named
    };

    static BranchesActivity checking(int done, int total) { return {Kind::checking, done, total}; }
    static BranchesActivity measuring(int done, int total) { return {Kind::measuring, done, total}; }
    static BranchesActivity clearing(int done, int total) { return {Kind::clearing, done, total}; }
    static BranchesActivity idle() { return {Kind::idle, 0, 0}; }
    static BranchesActivity readingSessions() { return {Kind::readingSessions, 0, 0}; }
    // The repositories by name, the one waiting longest first.
    static BranchesActivity waitingForGit(QStringList repositories = {}) {
        return {Kind::waitingForGit, 0, 0, std::move(repositories)};
    }

    Kind kind() const { return m_kind; }
    // 0 unless checking, measuring or clearing.
    int done() const { return m_done; }
    int total() const { return m_total; }
    // What a scan waits for git in; empty unless waitingForGit.
    const QStringList& repositories() const { return m_repositories; }

    friend bool operator==(const BranchesActivity&, const BranchesActivity&) = default;

  private:
    BranchesActivity(Kind kind, int done, int total, QStringList repositories = {})
        : m_kind(kind), m_done(done), m_total(total), m_repositories(std::move(repositories)) {}

    Kind m_kind;
    int m_done;
    int m_total;
    QStringList m_repositories;
};

} // namespace tallix
