#!/usr/bin/env bash
# Builds the Windows programs with MinGW-w64 into build-win/ (bin/qarovor.exe, bin/qarotool.exe,
# and the test programs unless QARO_TESTS=OFF). Installs what it needs with apt-get. libarchive,
# the bzip2 and xz libraries its filters use, and googletest are cross-built from Debian's own
# source packages (apt-get source, through a deb-src entry derived from this machine's apt
# sources) once, and cached under build-win/deps/; reruns only build the project.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
OUT=${OUT:-$ROOT/build-win}
JOBS=${JOBS:-2}
QARO_TESTS=${QARO_TESTS:-ON}
DEPS=$OUT/deps
PREFIX=$DEPS/prefix
TOOLCHAIN=$ROOT/cmake/mingw-w64-x86_64.cmake
TRIPLET=x86_64-w64-mingw32
export CC=$TRIPLET-gcc-posix CXX=$TRIPLET-g++-posix AR=$TRIPLET-gcc-ar-posix RANLIB=$TRIPLET-gcc-ranlib-posix

SUDO=""; [ "$(id -u)" = 0 ] || SUDO="sudo"

install_packages() {
  local pkgs=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 dpkg-dev cmake ninja-build)
  local missing=()
  for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -qq
    $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# A deb-src twin of every enabled binary source this machine's apt already uses (same URIs,
# suites and components), so that "apt-get source" fetches from where the packages come from.
ensure_deb_src() {
  local list=/etc/apt/sources.list.d/qaro-deb-src.sources
  [ -f "$list" ] && return 0
  if grep -rqsE '^\s*(Types:.*deb-src|deb-src\s)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return 0
  fi
  local tmp
  tmp=$(mktemp)
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    # deb822 stanzas: keep those whose Types include "deb" and that are not disabled.
    awk 'BEGIN { RS=""; ORS="\n\n" }
         {
           n = split($0, lines, "\n"); keep = 0; out = ""
           for (i = 1; i <= n; i++) {
             line = lines[i]
             if (line ~ /^#/) continue
             if (line ~ /^Enabled:[ \t]*no/) { keep = 0; out = ""; break }
             if (line ~ /^Types:/) { if (line ~ /(^|[ \t:])deb([ \t]|$)/) { keep = 1; line = "Types: deb-src" } }
             out = out line "\n"
           }
           if (keep) printf "%s\n", out
         }' "$f" >>"$tmp"
  done
  if [ -f /etc/apt/sources.list ]; then
    # One-line entries become a deb822 stanza each.
    awk '$1 == "deb" {
           i = 2; opts = ""
           if ($2 ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
           uri = $i; suite = $(i + 1); comps = ""
           for (j = i + 2; j <= NF; j++) comps = comps (comps ? " " : "") $j
           printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents: %s\n\n", uri, suite, comps
         }' /etc/apt/sources.list >>"$tmp"
  fi
  if [ ! -s "$tmp" ]; then
    rm -f "$tmp"
    echo "build_windows: no apt source found to derive a deb-src entry from" >&2
    exit 1
  fi
  $SUDO install -m 0644 "$tmp" "$list"
  rm -f "$tmp"
  $SUDO apt-get update -qq
}

# Unpacks Debian's source package $1 under $DEPS/src and prints its directory.
source_of() {
  local pkg=$1
  mkdir -p "$DEPS/src/$pkg"
  local dir
  dir=$(find "$DEPS/src/$pkg" -mindepth 1 -maxdepth 1 -type d | head -1)
  if [ -z "$dir" ]; then
    (cd "$DEPS/src/$pkg" && apt-get source -qq "$pkg" >/dev/null 2>"$DEPS/src/$pkg.log") \
      || { cat "$DEPS/src/$pkg.log" >&2; exit 1; }
    dir=$(find "$DEPS/src/$pkg" -mindepth 1 -maxdepth 1 -type d | head -1)
  fi
  echo "$dir"
}

build_bzip2() {
  [ -f "$PREFIX/lib/libbz2.a" ] && return 0
  local src
  src=$(source_of bzip2)
  local obj=$DEPS/obj/bzip2
  mkdir -p "$obj" "$PREFIX/lib" "$PREFIX/include"
  local f
  for f in blocksort huffman crctable randtable compress decompress bzlib; do
    $CC -O2 -D_FILE_OFFSET_BITS=64 -c "$src/$f.c" -o "$obj/$f.o"
  done
  $AR rcs "$PREFIX/lib/libbz2.a" "$obj"/*.o
  cp "$src/bzlib.h" "$PREFIX/include/"
}

build_xz() {
  [ -f "$PREFIX/lib/liblzma.a" ] && return 0
  local src
  src=$(source_of xz-utils)
  cmake -S "$src" -B "$DEPS/obj/xz" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DCMAKE_INSTALL_PREFIX="$PREFIX" >/dev/null
  cmake --build "$DEPS/obj/xz" -j"$JOBS" --target liblzma
  mkdir -p "$PREFIX/lib" "$PREFIX/include"
  cp "$DEPS/obj/xz/liblzma.a" "$PREFIX/lib/"
  cp -r "$src/src/liblzma/api/lzma.h" "$src/src/liblzma/api/lzma" "$PREFIX/include/"
}

# Static libarchive with zlib, bzip2 and xz, and none of the optional libraries the unpacker
# does not use (no crypto, XML, iconv, lz4, zstd...). The linker then keeps only the readers of
# the formats the unpacker enables and the ZIP writer qarotool uses.
build_libarchive() {
  [ -f "$PREFIX/lib/libarchive.a" ] && return 0
  local src
  src=$(source_of libarchive)
  local off=""
  local o
  for o in OPENSSL MBEDTLS NETTLE LIBB2 LZ4 LZO ZSTD LIBXML2 EXPAT PCREPOSIX CNG ICONV ACL XATTR \
           TAR CPIO CAT TEST INSTALL WERROR; do
    off="$off -DENABLE_$o=OFF"
  done
  # shellcheck disable=SC2086
  cmake -S "$src" -B "$DEPS/obj/libarchive" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DQARO_WIN_PREFIX="$PREFIX" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF $off \
    -DENABLE_ZLIB=ON -DENABLE_BZip2=ON -DENABLE_LZMA=ON \
    -DZLIB_LIBRARY="/usr/$TRIPLET/lib/libz.a" -DZLIB_INCLUDE_DIR="/usr/$TRIPLET/include" \
    -DBZIP2_INCLUDE_DIR="$PREFIX/include" -DBZIP2_LIBRARIES="$PREFIX/lib/libbz2.a" \
    -DLIBLZMA_INCLUDE_DIR="$PREFIX/include" -DLIBLZMA_LIBRARY="$PREFIX/lib/liblzma.a" \
    -DCMAKE_C_FLAGS="-DLZMA_API_STATIC" >/dev/null
  cmake --build "$DEPS/obj/libarchive" -j"$JOBS" --target archive_static
  mkdir -p "$PREFIX/lib" "$PREFIX/include"
  cp "$DEPS/obj/libarchive/libarchive/libarchive_static.a" "$PREFIX/lib/libarchive.a"
  cp "$src/libarchive/archive.h" "$src/libarchive/archive_entry.h" "$PREFIX/include/"
}

build_googletest() {
  [ -f "$PREFIX/lib/libgtest.a" ] && return 0
  local src
  src=$(source_of googletest)
  cmake -S "$src" -B "$DEPS/obj/googletest" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -Dgtest_disable_pthreads=OFF \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" >/dev/null
  cmake --build "$DEPS/obj/googletest" -j"$JOBS"
  cmake --install "$DEPS/obj/googletest" >/dev/null
}

install_packages
ensure_deb_src
mkdir -p "$DEPS"
# The cached libraries are rebuilt (from the sources already fetched) when their recipe changes.
RECIPE=2
if [ "$(cat "$DEPS/recipe" 2>/dev/null)" != "$RECIPE" ]; then
  rm -rf "$PREFIX" "$DEPS/obj"
  echo "$RECIPE" >"$DEPS/recipe"
fi
build_bzip2
build_xz
build_libarchive
if [ "$QARO_TESTS" = ON ]; then build_googletest; fi

cmake -S "$ROOT" -B "$OUT" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DQARO_WIN_PREFIX="$PREFIX" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DQARO_TESTS="$QARO_TESTS" >/dev/null
cmake --build "$OUT" -j"$JOBS"

# The programs must run from a CD with nothing beside them: only DLLs of Windows itself.
for exe in "$OUT/bin/qarovor.exe" "$OUT/bin/qarotool.exe"; do
  foreign=$($TRIPLET-objdump -p "$exe" | awk '/DLL Name:/ { print $3 }' \
            | grep -viE '^(kernel32|advapi32|user32|msvcrt|bcrypt|ws2_32|shell32|ole32)\.dll$' || true)
  if [ -n "$foreign" ]; then
    echo "build_windows: $exe needs DLLs that Windows does not have: $foreign" >&2
    exit 1
  fi
done
echo "build_windows: $OUT/bin/qarovor.exe $OUT/bin/qarotool.exe"
