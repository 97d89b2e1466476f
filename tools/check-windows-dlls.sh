#!/bin/sh
# Checks that every .exe under the given folder imports only DLLs that come
# with Windows, so that it runs without any DLL beside it; that the window's
# Pictorel.exe carries its manifest: the themed common controls (version 6),
# DPI awareness and paths past MAX_PATH; and that Pictorel.exe and
# pictorel-cli.exe carry an icon and a version, which Explorer and
# SmartScreen show.
set -eu
folder=${1:-build/windows}
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
windres=${WINDRES:-x86_64-w64-mingw32-windres}
status=0
count=0
for program in $(find "$folder" -name '*.exe' -not -path '*/CMakeFiles/*' -not -path '*/windows-deps/*' \
    -not -path '*/wine-prefix/*' -not -path '*/package/*'); do
    count=$((count + 1))
    for dll in $("$objdump" -p "$program" | sed -n 's/^\s*DLL Name: //p'); do
        case $(echo "$dll" | tr 'A-Z' 'a-z') in
        kernel32.dll | msvcrt.dll | user32.dll | shell32.dll | advapi32.dll | ws2_32.dll | \
            bcrypt.dll | ntdll.dll | ole32.dll | gdi32.dll | comctl32.dll | comdlg32.dll | winhttp.dll | \
            crypt32.dll | \
            api-ms-win-*.dll) ;;
        *)
            echo "$program imports $dll, which Windows does not have." >&2
            status=1
            ;;
        esac
    done
done
window=$folder/win32window/Pictorel.exe
if [ -f "$window" ]; then
    for wanted in 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' \
        '<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true</dpiAware>' \
        '<requestedExecutionLevel level="asInvoker"' \
        '<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>'; do
        if ! grep -q -F "$wanted" "$window"; then
            echo "$window has no manifest entry $wanted." >&2
            status=1
        fi
    done
fi
for program in "$window" "$folder/cli/pictorel-cli.exe"; do
    [ -f "$program" ] || continue
    resources=$("$windres" -i "$program" -O rc 2>/dev/null || true)
    name=$(basename "$program")
    for wanted in 'RT_GROUP_ICON' 'VERSIONINFO' "VALUE \"OriginalFilename\", \"$name\""; do
        if ! printf '%s\n' "$resources" | grep -q -F "$wanted"; then
            echo "$program has no resource $wanted." >&2
            status=1
        fi
    done
done
if [ "$count" -eq 0 ]; then
    echo "No .exe found under $folder." >&2
    exit 1
fi
[ "$status" -eq 0 ] && echo "$count programs import only system DLLs."
exit "$status"
