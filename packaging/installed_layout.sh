#!/bin/sh
# Installs a build into a temporary root and runs both programs from there:
# the command-line tool's version and an export, and the window in a real X
# server (drive_window.sh), which may not write beside itself as installed
# and so writes "emoticons" into the folder it was started from.
# The temporary root is in /tmp, where "nobody" can reach it whoever owns the
# build; it stays for a look when the test fails.
# Usage: installed_layout.sh BUILD_DIR SAMPLE_CHART
set -eu
build=$1 chart=$2
drive="sh $(dirname "$0")/../tests/window/drive_window.sh"
work=$(mktemp -d -p /tmp pictorel-installed.XXXXXX)
chmod 755 "$work"
fail() { echo "installed_layout: $* (see $work)" >&2; exit 1; }

DESTDIR="$work/root" cmake --install "$build" --prefix /usr >/dev/null
usr=$work/root/usr
for file in bin/pictorel-cli bin/Pictorel share/man/man1/pictorel-cli.1.gz \
    share/man/man1/Pictorel.1.gz share/bash-completion/completions/pictorel-cli \
    share/applications/org.pictorel.Pictorel.desktop \
    share/icons/hicolor/scalable/apps/org.pictorel.Pictorel.svg \
    share/metainfo/org.pictorel.Pictorel.metainfo.xml; do
    [ -e "$usr/$file" ] || fail "not installed: /usr/$file"
done
# The man pages and the completion say what the programs take.
zcat "$usr/share/man/man1/Pictorel.1.gz" | grep -q 'emoticons' || fail "the window's man page lacks its folders"
for page in pictorel-cli Pictorel; do
    sections=$(zcat "$usr/share/man/man1/$page.1.gz" | sed -n 's/^\.SH //p' | tr '\n' '|')
    [ "$sections" = 'BEZEICHNUNG|ÜBERSICHT|BESCHREIBUNG|OPTIONEN|BEISPIELE|EXIT\-STATUS|SIEHE AUCH|' ] ||
        fail "the man page of $page has the sections $sections"
done
grep -q -- '--skin-tones' "$usr/share/bash-completion/completions/pictorel-cli" ||
    fail "the completion lacks --skin-tones"

mkdir -p "$work/here"
cp "$chart" "$work/here/full-emoji-list.html"
version=$("$usr/bin/pictorel-cli" --version)
[ -n "$version" ] || fail "pictorel-cli --version printed nothing"
(cd "$work/here" && "$usr/bin/pictorel-cli" export --vendor 1 --quiet) ||
    fail "the installed pictorel-cli did not export"
[ -s "$work/here/emoticons/emoticons.txt" ] || fail "pictorel-cli wrote no pack into the current directory"
rm -rf "$work/here/emoticons"

# Installed, the program folder is not the user's to write.
chmod a-w "$usr/bin"
[ "$(id -u)" -ne 0 ] || chown nobody "$work/here"
$drive "$usr/bin/Pictorel" "$work/here" "$work/here/emoticons" "$work/window" --unprivileged ||
    fail "the installed window did not write its pack"
[ ! -e "$usr/bin/emoticons" ] || fail "the installed window wrote beside itself"
chmod -R u+w "$work"
rm -rf "$work"
