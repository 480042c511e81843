#pragma once
// Branches that are other names of a branch: a ref under refs/heads/ holding "ref: refs/heads/<other>"
// (`git symbolic-ref refs/heads/master refs/heads/main`, as many keep an old name after a rename).
// Read as git reads loose refs (a packed ref is never symbolic), with no git run: git follows such
// a chain wherever it reads or writes through a name, to at most depthLimit refs.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace tallix::SymbolicRefs {

// How many symbolic refs git follows in a row before it gives up on the name.
inline constexpr int depthLimit = 5;

// The ref a loose ref's bytes name where they make it symbolic ("ref:", blanks, the name); none
// for anything else (an object name).
std::optional<QString> referent(const QByteArray& bytes);

// The ref the loose ref <commonDirectory>/<refname> names where it is symbolic: its bytes, or a
// link to a name under refs/ (as git took links once); none where it is not (missing, packed, an
// object name) or can't be read. Blocking: one small read.
std::optional<QString> target(const QString& commonDirectory, const QString& refname);

// The branches (names below refs/heads/) a ref leads to as git follows it, from the first: for a
// HEAD naming `master`, an alias of `main`, both. A step that leaves refs/heads/ ends the list.
// first: a ref name ("refs/heads/x"), or the HEAD file at headFile when given. Blocking.
QStringList branchesAlong(const QString& commonDirectory, const QString& first);
QStringList branchesOfHead(const QString& commonDirectory, const QString& headFile);

// A branch kept as a link to a ref name, as git writes a symbolic ref with core.preferSymlinkRefs
// (`refs/heads/main -> refs/heads/master`): for-each-ref passes over it, yet git reads and writes
// the branch it names through it.
struct Link {
    QString branch; // its name below refs/heads/
    QString target; // the ref it names
    friend bool operator==(const Link&, const Link&) = default;
};
// Why links() gives none.
enum class Unread {
    unreadable,   // the folder couldn't be read whole
    tooManyLinks, // it holds more such links than Tallix reads
    tooMany,      // it holds more entries, or nests them deeper, than Tallix reads
};
// Every such link under <commonDirectory>/refs/heads, read with readlink, no link followed; why
// not where the folder can't be read whole within its bounds. Blocking: one walk of the folder.
std::variant<QList<Link>, Unread> links(const QString& commonDirectory);

} // namespace tallix::SymbolicRefs
