#!/bin/sh
# Installs the MinGW-w64 tool chain and Wine, then cross-builds the libraries
# that Debian does not ship for MinGW (libspng, libwebp, libxml2 for the tests,
# stb_image, GoogleTest) as static libraries into build/windows-deps.
# Each library is built once; a stamp file marks it done.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
prefix=${PICTOREL_WINDOWS_DEPS:-$root/build/windows-deps}
sources=$prefix/src
toolchain=$root/cmake/mingw-w64.cmake
jobs=${JOBS:-2}
triplet=x86_64-w64-mingw32

packages="g++-mingw-w64-x86-64-posix wine64 wine libz-mingw-w64-dev dpkg-dev
libstb-dev libcli11-dev googletest nlohmann-json3-dev cmake ninja-build zip"

sudo_if_needed() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=""
for package in $packages; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing="$missing $package"
    fi
done
if [ -n "$missing" ]; then
    sudo_if_needed apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends $missing
fi

mkdir -p "$prefix/lib/pkgconfig" "$sources"

# The source packages come from Debian's archive: a deb-src entry beside the
# system's own.
fetch_source() {
    package=$1
    if ls -d "$sources/$package"-*/ >/dev/null 2>&1; then
        return
    fi
    if ! apt-get source --print-uris "$package" >/dev/null 2>&1; then
        sources_list=/etc/apt/sources.list.d/pictorel-deb-src.sources
        codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
        printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s %s-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
            "$codename" "$codename" | sudo_if_needed tee "$sources_list" >/dev/null
        sudo_if_needed apt-get -o DPkg::Lock::Timeout=600 update
    fi
    (cd "$sources" && apt-get source "$package")
}

# cmake_build NAME SOURCE-DIR TARGETS CMAKE-OPTIONS...: configures, then builds
# only TARGETS, or builds everything and installs it into the prefix.
cmake_build() {
    name=$1 source=$2 targets=$3
    shift 3
    build=$sources/build-$name
    rm -rf "$build"
    cmake -S "$source" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DPICTOREL_WINDOWS_DEPS="$prefix" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@"
    if [ -n "$targets" ]; then
        # shellcheck disable=SC2086
        cmake --build "$build" -j "$jobs" --target $targets
    else
        cmake --build "$build" -j "$jobs"
        cmake --install "$build"
    fi
}

# done_already NAME: whether NAME was built; mark NAME records that it was.
done_already() { [ -f "$prefix/.$1.done" ]; }
mark() { touch "$prefix/.$1.done"; }

zlib_options="-DZLIB_LIBRARY=/usr/$triplet/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/$triplet/include"

# libspng
fetch_source libspng
spng_source=$(ls -d "$sources"/libspng-*/ | head -n 1)
if ! done_already spng; then
    cmake_build spng "$spng_source" spng_static -DSPNG_STATIC=ON -DBUILD_EXAMPLES=OFF $zlib_options
    mkdir -p "$prefix/include"
    # zlib from Debian's MinGW package goes into the same archive: linked
    # statically, never through its DLL's import library.
    printf 'CREATE %s\nADDLIB %s\nADDLIB %s\nSAVE\nEND\n' "$prefix/lib/libspng_static.a" \
        "$sources/build-spng/libspng_static.a" "/usr/$triplet/lib/libz.a" | $triplet-ar -M
    cp "$spng_source/spng/spng.h" "$prefix/include/"
    mark spng
fi
cat >"$prefix/lib/pkgconfig/spng.pc" <<PC
prefix=$prefix
Name: spng
Description: PNG decoding and encoding (static, MinGW-w64)
Version: 0.7
Libs: -L\${prefix}/lib -lspng_static
Cflags: -I\${prefix}/include -DSPNG_STATIC
PC

# libwebp: only the libraries, none of its programs.
fetch_source libwebp
webp_source=$(ls -d "$sources"/libwebp-*/ | head -n 1)
if ! done_already webp; then
    cmake_build webp "$webp_source" "" \
        -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF \
        -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF \
        -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF \
        -DWEBP_BUILD_LIBWEBPMUX=OFF -DWEBP_ENABLE_SWAP_16BIT_CSP=OFF
    mark webp
fi

# libxml2: the tests read the XML index files back with it.
fetch_source libxml2
if ! done_already xml2; then
    cmake_build xml2 "$(ls -d "$sources"/libxml2-*/ | head -n 1)" "" \
    -DLIBXML2_WITH_ICONV=OFF -DLIBXML2_WITH_LZMA=OFF -DLIBXML2_WITH_ZLIB=OFF \
    -DLIBXML2_WITH_PYTHON=OFF -DLIBXML2_WITH_PROGRAMS=OFF -DLIBXML2_WITH_TESTS=OFF \
        -DLIBXML2_WITH_HTTP=OFF -DLIBXML2_WITH_FTP=OFF -DLIBXML2_WITH_MODULES=OFF
    # Only the static library is there: its headers must not declare DLL imports.
    sed -i '1i #ifndef LIBXML_STATIC\n#define LIBXML_STATIC\n#endif' \
        "$prefix/include/libxml2/libxml/xmlexports.h"
    mark xml2
fi

# stb_image and stb_image_write, compiled once from Debian's headers.
if ! done_already stb; then
    printf '#define STB_IMAGE_IMPLEMENTATION\n#include <stb_image.h>\n#define STB_IMAGE_WRITE_IMPLEMENTATION\n#include <stb_image_write.h>\n' \
        >"$sources/stb.c"
    $triplet-gcc-posix -O2 -I/usr/include/stb -c "$sources/stb.c" -o "$sources/stb.o"
    $triplet-ar rcs "$prefix/lib/libstb.a" "$sources/stb.o"
    mark stb
fi
cat >"$prefix/lib/pkgconfig/stb.pc" <<PC
Name: stb
Description: stb_image and stb_image_write (static, MinGW-w64)
Version: 0.0
Libs: -L$prefix/lib -lstb
Cflags: -I/usr/include/stb
PC

# CLI11 and nlohmann_json are headers only: copied into the prefix with a
# package file of their own, since Debian's name /usr/include, which holds
# the build machine's C library.
header_package() {
    name=$1 target=$2 headers=$3 version=$4
    mkdir -p "$prefix/include" "$prefix/lib/cmake/$name"
    cp -r "/usr/include/$headers" "$prefix/include/"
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
version_of() { dpkg-query -W -f='${Version}' "$1" | sed 's/[-+~].*//'; }
header_package CLI11 CLI11::CLI11 CLI "$(version_of libcli11-dev)"
header_package nlohmann_json nlohmann_json::nlohmann_json nlohmann "$(version_of nlohmann-json3-dev)"

# GoogleTest from Debian's sources.
if ! done_already gtest; then
    cmake_build gtest /usr/src/googletest "" -DBUILD_GMOCK=OFF
    mark gtest
fi

echo "Windows libraries in $prefix"
