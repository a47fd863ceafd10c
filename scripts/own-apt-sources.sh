# Sourced by the scripts that download from the machine's own Debian sources, turned to
# another release.

# own_apt_sources TYPE RELEASE FOLDER: writes the machine's apt entries of its own
# release as entries of TYPE (deb or deb-src) for RELEASE, deb822 stanzas and one-line
# entries alike, with their URIs, components and options (Signed-By above all), into
# FOLDER/parts/RELEASE.sources and FOLDER/RELEASE.list; /etc/apt stays as it is. An
# Architectures field is left out, for the caller's apt to choose. Sets $own_sources to
# the options that have apt read those entries alone. Its variables start with own_.
own_apt_sources() {
    own_type=$1
    own_release=$2
    own_folder=$3
    eval "$(apt-config shell sourceList Dir::Etc::sourcelist/f sourceParts Dir::Etc::sourceparts/d)"
    own_from=$(. /etc/os-release && echo "$VERSION_CODENAME")
    mkdir -p "$own_folder/parts"
    for file in "$sourceParts"*.sources; do
        [ -f "$file" ] && cat "$file" && echo
    done | awk -v from="$own_from" -v to="$own_release" -v type="$own_type" '
        BEGIN { RS = ""; FS = "\n" }
        {
            deb = 0; suite = 0; enabled = 1; stanza = ""
            for (i = 1; i <= NF; i++) {
                line = $i
                if (line ~ /^#/)
                    continue
                if (line !~ /^[ \t]/) {
                    name = tolower(substr(line, 1, index(line, ":") - 1))
                    value = " " substr(line, index(line, ":") + 1) " "
                    gsub(/[ \t]+/, " ", value)
                    if (name == "types") {
                        deb = value ~ / deb /
                        line = "Types: " type
                    } else if (name == "suites") {
                        suite = index(value, " " from " ") > 0
                        line = "Suites: " to
                    } else if (name == "enabled") {
                        enabled = value !~ / no /
                    } else if (name == "architectures") {
                        continue
                    }
                }
                stanza = stanza line "\n"
            }
            if (deb && suite && enabled)
                print stanza
        }' >"$own_folder/parts/$own_release.sources"
    for file in "$sourceList" "$sourceParts"*.list; do
        [ -f "$file" ] && cat "$file"
    done | awk -v from="$own_from" -v to="$own_release" -v type="$own_type" '
        $1 == "deb" {
            options = ""
            if ($2 ~ /^\[/) {
                for (i = 2; $i !~ /\]$/; i++)
                    options = options $i " "
                options = options $i " "
                $0 = substr($0, index($0, "]") + 1)
                $0 = "deb " $0
            }
            if ($3 != from)
                next
            line = type " " options $2 " " to
            for (i = 4; i <= NF && $i !~ /^#/; i++)
                line = line " " $i
            print line
        }' >"$own_folder/$own_release.list"
    own_sources="-o Dir::Etc::SourceList=$own_folder/$own_release.list"
    own_sources="$own_sources -o Dir::Etc::SourceParts=$own_folder/parts"
}
