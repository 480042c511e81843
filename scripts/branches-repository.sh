# Sourced by the measuring scripts of the branches page, after measure-desktop.sh:
# `make_branches_repository folder rows` makes a repository of `rows` branches as agents leave them
# (nine in ten merged into main, one in ten with a commit of its own, 20 merged worktrees beside it
# in `folder-worktrees`), with git fast-import, unless the folder already holds one of that many
# branches. `branches_page_home rows` makes it at $REPOSITORY (else in $work, removed with it), sets
# $repository, and adds it to the fresh home's folders with Reduce Motion on (the HUD's sea would
# otherwise keep the process busy, and settling unseen).
make_branches_repository() (
  local repository=$1 rows=$2
  export GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1
  local own=$((rows / 10))
  local folders=$((rows >= 200 ? 20 : 1))
  local merged=$((rows - own - folders))
  if [ -d "$repository/.git" ] && [ "$(git -C "$repository" for-each-ref refs/heads | wc -l)" = $((rows + 1)) ]; then
    exit 0
  fi
  rm -rf "$repository" "$repository-worktrees"
  git init -q -b main "$repository"
  cd "$repository"
  # One stream for git fast-import: main's 500 commits, the merged branches at them, and a
  # commit of its own on each of the others.
  awk -v main=500 -v own="$own" -v merged="$merged" -v folders="$folders" 'BEGIN {
    time = 1600000000
    for (i = 1; i <= main; i++) {
      text = "Main change " i
      printf "commit refs/heads/main\nmark :%d\ncommitter A <a@example.invalid> %d +0000\ndata %d\n%s\n", i, ++time, length(text), text
      if (i > 1) printf "from :%d\n", i - 1
      content = "line " i "\n"
      printf "M 100644 inline main.txt\ndata %d\n%s\n\n", length(content), content
    }
    for (i = 0; i < folders + merged; i++)
      printf "reset refs/heads/agent/%s-%d\nfrom :%d\n\n", i < folders ? "folder" : "task", i, i % main + 1
    for (i = 0; i < own; i++) {
      text = "Make the thing " i " faster"
      printf "commit refs/heads/codex/fix-%d\nmark :%d\ncommitter A <a@example.invalid> %d +0000\ndata %d\n%s\nfrom :%d\n", i, main + 1 + i, ++time, length(text), text, i % main + 1
      content = "own " i "\n"
      printf "M 100644 inline own-%d.txt\ndata %d\n%s\n\n", i, length(content), content
    }
  }' | git fast-import --quiet
  git pack-refs --all
  git checkout -q main
  for ((i = 0; i < folders; i++)); do
    git worktree add -q "$repository-worktrees/folder-$i" "agent/folder-$i"
  done
)

branches_page_home() {
  repository=${REPOSITORY:-$work/repository}
  make_branches_repository "$repository" "$1"
  mkdir -p "$work/home/config/Tallix"
  local conf=$work/home/config/Tallix/Tallix.conf
  [ -f "$conf" ] || printf '[General]\n' >"$conf"
  printf 'reduceMotion=true\ntallyrig.branches.addedFolders.v1=%s\n' "$repository" >>"$conf"
}
