#!/bin/sh
# Usage: copy-tree.sh TOP DEST [BUILD...]
# Copies the project's tree TOP into the folder DEST, for the builds that must not write
# into it and for the sources that travel with the Windows zip. From a git checkout: the
# work tree as it stands, edits and new files included, without what git ignores.
# Otherwise the whole tree but its build folders. The build folders named stay out also
# where they sit inside the tree without being ignored (BUILD=out).
set -e
top=$(cd "$1" && pwd -P)
dest=$(mkdir -p "$2" && cd "$2" && pwd -P)
shift 2
git=""
tar=""
for build in "$@"; do
    build=$(mkdir -p "$build" && cd "$build" && pwd -P)
    case "$build" in
    "$top"/*)
        git="$git :(exclude)${build#"$top"/}"
        tar="$tar --exclude=./${build#"$top"/}"
        ;;
    esac
done
cd "$top"
# git still lists the files deleted since the last commit: the filter drops them. The
# build folders' names hold no blanks, as the Makefile's own do not.
if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$top" ]; then
    git ls-files -z --cached --others --exclude-standard -- . $git |
        xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done; true' sh |
        tar --null -T - -cf - | tar --no-same-owner -xf - -C "$dest"
else
    tar --exclude-vcs --exclude=./build --exclude='./build-*' --exclude='./obj-*' $tar \
        -cf - . | tar --no-same-owner -xf - -C "$dest"
fi
