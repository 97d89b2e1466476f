#!/bin/sh
# Fails when a source includes a header from a folder its layer may not use,
# as the layer table in README.md has them: the "uses" column names the
# folders (anything in parentheses and names that are no folder, such as Qt,
# are passed over), and a folder may always use itself. A folder of sources
# that the table leaves out fails too. Tests, benchmarks and fuzz targets
# may use any.
set -eu
cd "$(dirname "$0")/.."
# "folder used used ..." for every row of the table that names one folder.
layers=$(sed -n 's/^| `\([a-z0-9]*\)\/` | [^|]* | \([^|]*\) |.*/\1 \2/p' README.md |
    sed 's/([^)]*)//g; s/,/ /g')
folders=$(echo "$layers" | cut -d' ' -f1)
allowed() {
    echo "$layers" | sed -n "s/^$1 / $1 /p"
}
status=0
for folder in $(git ls-files '*.cpp' '*.h' | sed -n 's/^\([a-z0-9]*\)\/.*/\1/p' | sort -u); do
    case "$folder" in
    tests | bench | fuzz) continue ;;
    esac
    case " $(echo $folders) " in
    *" $folder "*) ;;
    *)
        echo "$folder/ holds sources but has no row in README.md"
        status=1
        ;;
    esac
done
for folder in $folders; do
    for file in $(git ls-files "$folder/*.cpp" "$folder/*.h"); do
        for used in $(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([a-z0-9]*\)\/.*"/\1/p' "$file"); do
            case "$(allowed "$folder") " in
            *" $used "*) ;;
            *)
                echo "$file includes from $used/, which README.md does not let $folder/ use"
                status=1
                ;;
            esac
        done
    done
done
exit $status
