# Sourced by the scripts that cross-build libraries for Windows into prefixes kept under
# ~/.cache/oggplay (or $XDG_CACHE_HOME), each named for what it is built from.

# open_prefix NAME KEY: sets $prefix, the prefix of KEY in the cache NAME, and $work, an
# empty folder to build it in. Where that prefix is built already, prints it and ends
# the script there. Two builds at once wait for each other; the second finds the prefix
# made.
open_prefix() {
    cache=${XDG_CACHE_HOME:-$HOME/.cache}/oggplay/$1
    prefix=$cache/$2
    work=$cache/work-$2
    mkdir -p "$cache"
    exec 9>"$prefix.lock"
    flock 9
    if [ -f "$prefix/built" ]; then
        echo "$prefix"
        exit 0
    fi
    rm -rf "$prefix" "$work"
    mkdir -p "$work"
}

# close_prefix: marks the prefix as built, removes the work folder, and prints the prefix.
close_prefix() {
    touch "$prefix/built"
    rm -rf "$work"
    echo "$prefix"
}
