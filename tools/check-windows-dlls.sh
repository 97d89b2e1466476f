#!/bin/sh
# Checks that every .exe under the given folder imports only DLLs that come
# with Windows, so that it runs without any DLL beside it.
set -eu
folder=${1:-build/windows}
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
status=0
count=0
for program in $(find "$folder" -name '*.exe' -not -path '*/CMakeFiles/*' -not -path '*/windows-deps/*' \
    -not -path '*/wine-prefix/*' -not -path '*/package/*'); do
    count=$((count + 1))
    for dll in $("$objdump" -p "$program" | sed -n 's/^\s*DLL Name: //p'); do
        case $(echo "$dll" | tr 'A-Z' 'a-z') in
        kernel32.dll | msvcrt.dll | user32.dll | shell32.dll | advapi32.dll | ws2_32.dll | \
            bcrypt.dll | ntdll.dll | ole32.dll | api-ms-win-*.dll) ;;
        *)
            echo "$program imports $dll, which Windows does not have." >&2
            status=1
            ;;
        esac
    done
done
if [ "$count" -eq 0 ]; then
    echo "No .exe found under $folder." >&2
    exit 1
fi
[ "$status" -eq 0 ] && echo "$count programs import only system DLLs."
exit "$status"
