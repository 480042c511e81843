#pragma once
// Renames that never replace what is at the new name: RENAME_NOREPLACE where the file system has
// it. FUSE file systems and some network ones refuse that flag (EINVAL); there, how the name is
// kept free depends on who else may take it. Each returns 0, or -1 with errno set (EEXIST where
// something is at the new name). Blocking.
namespace tallix::NoReplaceRename {

// Onto a name only Tallix gives (a random aside name, or one it has just cleared for itself):
// without the flag, a look that nothing is there, then a plain rename; only Tallix could take
// the name between them.
int ontoOwnName(int fromFolder, const char* from, int toFolder, const char* to);

// Onto a name another program may take at any moment (a git's lock): without the flag, a hard
// link, which fails on anything there as the flag does, then the old name's removal. Where the
// file system makes no hard links either, nothing moves and errno is the link's (EPERM,
// EOPNOTSUPP, ...; makesNoLinks tells). Where only that removal failed, the file has both names.
int ontoAnyonesName(int fromFolder, const char* from, int toFolder, const char* to);

// Whether a rename's error is a file system's refusal of RENAME_NOREPLACE.
bool refusesNoReplace(int error);

// Whether a link's error is a file system's refusal of hard links (FAT, many FUSE file systems).
bool makesNoLinks(int error);

} // namespace tallix::NoReplaceRename
