#!/bin/sh
# Installs the MinGW-w64 tool chain and Wine (tools/deps/windows.txt), then
# cross-builds what Debian does not ship for MinGW as static libraries into
# build/windows-deps: libspng, libwebp, libdeflate and libzip for the program, libxml2 and
# GoogleTest for the tests, stb_image. Only the libraries are built: none of
# their programs, tests or documents.
#
# Done once per version of its build steps: a finished prefix is kept in
# PICTOREL_WINDOWS_DEPS_CACHE (outside the clone) under their hash,
# and a new clone copies it from there.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
prefix=${PICTOREL_WINDOWS_DEPS:-$root/build/windows-deps}
toolchain=$root/cmake/mingw-w64.cmake
jobs=${JOBS:-2}
triplet=x86_64-w64-mingw32
# The hash covers how the libraries are built (from "How the libraries are
# built" below on) and the tool chain file, not which packages are installed.
hash=$(sed -n '/^# How the libraries are built\.$/,$p' "$0" | cat - "$toolchain" | sha256sum | cut -c 1-16)
cache=${PICTOREL_WINDOWS_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/pictorel}/windows-deps-$hash

# The tool chain, Wine and the packages the build takes headers and sources
# from: tools/deps/windows.txt.
missing=$(sh "$root/tools/install-deps.sh" --missing windows)
if [ -n "$missing" ]; then
    if [ "$(id -u)" -eq 0 ]; then sh "$root/tools/install-deps.sh" windows; else sudo sh "$root/tools/install-deps.sh" windows; fi
fi

# How the libraries are built.
sudo_if_needed() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# The package files name the prefix, so they are written on every run.
write_package_files() {
    mkdir -p "$prefix/lib/pkgconfig"
    pc() {
        printf 'prefix=%s\nName: %s\nDescription: %s (static, MinGW-w64)\nVersion: %s\nLibs: -L${prefix}/lib %s\nCflags: -I${prefix}/include %s\n' \
            "$prefix" "$1" "$1" "$2" "$3" "${4:-}" >"$prefix/lib/pkgconfig/$1.pc"
    }
    # zlib from Debian's MinGW package, copied so that no import library of
    # its DLL sits beside it.
    pc spng 0.7 "-lspng_static -lzstatic" -DSPNG_STATIC
    pc libwebp 1.2 -lwebp
    pc libwebpdemux 1.2 "-lwebpdemux -lwebp"
    pc libdeflate 1.14 -ldeflate
    pc libzip 1.7 "-lzip -lzstatic -ladvapi32" -DZIP_STATIC
    pc stb 0.0 -lstb -I/usr/include/stb
    # CLI11 and nlohmann_json are headers only: package files of their own,
    # since Debian's name /usr/include, which holds the build machine's C
    # library.
    header_package CLI11 CLI11::CLI11 "$(version_of libcli11-dev)"
    header_package nlohmann_json nlohmann_json::nlohmann_json "$(version_of nlohmann-json3-dev)"
}
version_of() { dpkg-query -W -f='${Version}' "$1" | sed 's/[-+~].*//'; }
header_package() {
    name=$1 target=$2 version=$3
    mkdir -p "$prefix/lib/cmake/$name"
    cat >"$prefix/lib/cmake/$name/${name}Config.cmake" <<CMAKE
if(NOT TARGET $target)
  add_library($target INTERFACE IMPORTED)
  set_target_properties($target PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "$prefix/include")
endif()
CMAKE
    cat >"$prefix/lib/cmake/$name/${name}ConfigVersion.cmake" <<CMAKE
set(PACKAGE_VERSION $version)
if(PACKAGE_FIND_VERSION VERSION_GREATER PACKAGE_VERSION)
  set(PACKAGE_VERSION_COMPATIBLE FALSE)
else()
  set(PACKAGE_VERSION_COMPATIBLE TRUE)
endif()
CMAKE
}

if [ -f "$prefix/.built-$hash" ]; then
    write_package_files
    exit 0
fi
if [ -f "$cache/.complete" ]; then
    rm -rf "$prefix"
    mkdir -p "$prefix"
    cp -a "$cache/." "$prefix/"
    rm "$prefix/.complete"
    touch "$prefix/.built-$hash"
    write_package_files
    echo "Windows libraries in $prefix (from $cache)"
    exit 0
fi

rm -rf "$prefix"
sources=$prefix/src
mkdir -p "$prefix/lib" "$prefix/include" "$sources"
launcher=""
command -v ccache >/dev/null && launcher=-DCMAKE_C_COMPILER_LAUNCHER=ccache
cc="$triplet-gcc-posix"
ar="$triplet-ar"
cp "/usr/$triplet/lib/libz.a" "$prefix/lib/libzstatic.a"
cp "/usr/$triplet/include/zlib.h" "/usr/$triplet/include/zconf.h" "$prefix/include/"

# The source packages come from Debian's archive: a deb-src entry beside the
# system's own.
fetch_source() {
    if ! apt-get source --print-uris "$1" >/dev/null 2>&1; then
        sources_list=/etc/apt/sources.list.d/pictorel-deb-src.sources
        codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
        printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s %s-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
            "$codename" "$codename" | sudo_if_needed tee "$sources_list" >/dev/null
        # Its output must not reach stdout: callers take the source folder from it.
        sudo_if_needed apt-get -o DPkg::Lock::Timeout=600 update >&2
    fi
    (cd "$sources" && apt-get source -qq "$1" >/dev/null 2>"$sources/apt.log") || {
        cat "$sources/apt.log" >&2
        exit 1
    }
    source=$(ls -d "$sources/$1"-*/ | head -n 1)
    # The release archive carries each library's copyright file.
    mkdir -p "$prefix/licenses"
    cp "$source/debian/copyright" "$prefix/licenses/$1.txt"
    echo "$source"
}

# cmake_build NAME SOURCE-DIR TARGETS CMAKE-OPTIONS...: builds only TARGETS
# (all of them when empty) in src/build-NAME.
cmake_build() {
    name=$1 source=$2 targets=$3
    shift 3
    cmake -S "$source" -B "$sources/build-$name" -G Ninja --log-level=WARNING \
        -Wno-dev -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DPICTOREL_WINDOWS_DEPS="$prefix" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
        $launcher "$@" >/dev/null
    # shellcheck disable=SC2086
    cmake --build "$sources/build-$name" -j "$jobs" ${targets:+--target $targets} >/dev/null
}
zlib_options="-DZLIB_LIBRARY=$prefix/lib/libzstatic.a -DZLIB_INCLUDE_DIR=$prefix/include"

# libspng: one source file.
source=$(fetch_source libspng)
$cc -O2 -DSPNG_STATIC -I"$prefix/include" -c "$source/spng/spng.c" -o "$sources/spng.o"
$ar rcs "$prefix/lib/libspng_static.a" "$sources/spng.o"
cp "$source/spng/spng.h" "$prefix/include/"

# libdeflate: its library sources compiled directly.
source=$(fetch_source libdeflate)
for file in "$source"/lib/*.c "$source"/lib/x86/*.c; do
    $cc -O2 -I"$source" -c "$file" -o "$sources/deflate-$(basename "$file" .c).o" &
done
wait
$ar rcs "$prefix/lib/libdeflate.a" "$sources"/deflate-*.o
cp "$source/libdeflate.h" "$prefix/include/"

# libwebp: the encoder, decoder and demuxer libraries only.
source=$(fetch_source libwebp)
cmake_build webp "$source" "webp webpdemux" -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF \
    -DWEBP_BUILD_DWEBP=OFF -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF \
    -DWEBP_BUILD_VWEBP=OFF -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_WEBPMUX=OFF \
    -DWEBP_BUILD_EXTRAS=OFF -DWEBP_BUILD_LIBWEBPMUX=OFF
cp "$sources/build-webp/libwebp.a" "$sources/build-webp/libwebpdemux.a" "$prefix/lib/"
mkdir -p "$prefix/include/webp"
cp "$source"/src/webp/decode.h "$source"/src/webp/encode.h "$source"/src/webp/types.h \
    "$source"/src/webp/demux.h "$source"/src/webp/mux_types.h "$prefix/include/webp/"

# libzip without encryption, bzip2 or lzma: the import ZIP only stores and deflates.
source=$(fetch_source libzip)
cmake_build zip "$source" zip $zlib_options -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF \
    -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=OFF \
    -DENABLE_LZMA=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
cp "$sources/build-zip/lib/libzip.a" "$prefix/lib/"
cp "$source/lib/zip.h" "$sources/build-zip/zipconf.h" "$prefix/include/"

# libxml2: the tests read the XML index files back with it.
source=$(fetch_source libxml2)
cmake_build xml2 "$source" LibXml2 -DLIBXML2_WITH_ICONV=OFF -DLIBXML2_WITH_LZMA=OFF \
    -DLIBXML2_WITH_ZLIB=OFF -DLIBXML2_WITH_PYTHON=OFF -DLIBXML2_WITH_PROGRAMS=OFF \
    -DLIBXML2_WITH_TESTS=OFF -DLIBXML2_WITH_HTTP=OFF -DLIBXML2_WITH_FTP=OFF \
    -DLIBXML2_WITH_MODULES=OFF -DLIBXML2_WITH_CATALOG=OFF \
    -DLIBXML2_WITH_SCHEMAS=OFF -DLIBXML2_WITH_SCHEMATRON=OFF -DLIBXML2_WITH_XINCLUDE=OFF \
    -DLIBXML2_WITH_XPTR=OFF -DLIBXML2_WITH_C14N=OFF -DLIBXML2_WITH_LEGACY=OFF \
    -DLIBXML2_WITH_DEBUG=OFF
cp "$sources"/build-xml2/libxml2*.a "$prefix/lib/libxml2.a"
mkdir -p "$prefix/include/libxml2/libxml"
cp "$source"/include/libxml/*.h "$prefix/include/libxml2/libxml/"
cp "$sources"/build-xml2/libxml/xmlversion.h "$prefix/include/libxml2/libxml/"
# Only the static library is there: its headers must not declare DLL imports.
sed -i '1i #ifndef LIBXML_STATIC\n#define LIBXML_STATIC\n#endif' \
    "$prefix/include/libxml2/libxml/xmlexports.h"

# stb_image, stb_image_write and stb_image_resize (the tests' independent
# scaler), compiled once from Debian's headers.
for part in image image_write image_resize; do
    printf '#define STB_%s_IMPLEMENTATION\n#include <stb_%s.h>\n' \
        "$(echo "$part" | tr a-z A-Z)" "$part"
done >"$sources/stb.c"
$cc -O2 -I/usr/include/stb -c "$sources/stb.c" -o "$sources/stb.o"
$ar rcs "$prefix/lib/libstb.a" "$sources/stb.o"

# CLI11's and nlohmann_json's headers.
cp -r /usr/include/CLI /usr/include/nlohmann "$prefix/include/"

# GoogleTest from Debian's sources: gtest and gtest_main, no GoogleMock.
cmake_build gtest /usr/src/googletest "" -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON
cmake --install "$sources/build-gtest" >/dev/null

rm -rf "$sources"
touch "$prefix/.built-$hash"
if mkdir -p "$cache.partial" 2>/dev/null; then
    cp -a "$prefix/." "$cache.partial/"
    rm "$cache.partial/.built-$hash"
    touch "$cache.partial/.complete"
    rm -rf "$cache"
    mv "$cache.partial" "$cache"
fi
write_package_files
echo "Windows libraries in $prefix"
