#!/usr/bin/env bash
# Builds the libraries of the Windows build from Debian's own source packages with MinGW-w64,
# static, into a cache folder outside the tree that later runs reuse. Each library is rebuilt only
# when its Debian source version (or its recipe here) changes. Prints the prefix on the last line.
#
#   KIOSDECK_WINDOWS_CACHE  the cache folder (default ~/.cache/kiosdeck-windows)
#   KIOSDECK_WINDOWS_JOBS   parallel jobs (default 2)
#   KIOSDECK_WINDOWS_NICE   the builds' niceness (default 19, so that they yield to other work)
set -euo pipefail

cache=${KIOSDECK_WINDOWS_CACHE:-$HOME/.cache/kiosdeck-windows}
jobs=${KIOSDECK_WINDOWS_JOBS:-2}
host=x86_64-w64-mingw32
prefix=$cache/prefix
# A library is built again when its Debian version or its recipe below changes.
recipe_of() { declare -f "build_$1" | sha256sum | cut -c1-12; }
mkdir -p "$cache/src" "$cache/stamps" "$prefix/include" "$prefix/lib"
here=$(cd "$(dirname "$0")/.." && pwd)
toolchain=$here/cmake/mingw-w64-x86_64.cmake
nice_run=(nice -n "${KIOSDECK_WINDOWS_NICE:-19}")

# A private apt configuration: Debian's archive as a deb-src source, its lists in the cache, so the
# system's own sources and lists stay as they are.
apt_dir=$cache/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/archives/partial"
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
cat >"$apt_dir/sources.list" <<EOF
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $suite main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $suite-updates main
EOF
apt_options=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=-"
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache::archives=$apt_dir/archives"
  -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache=" -o "APT::Sandbox::User=root")
# Source lists are fetched once a day at most.
if [ -z "$(find "$apt_dir/lists" -maxdepth 1 -name '*Sources*' -mmin -1440 2>/dev/null | head -n 1)" ]; then
  apt-get "${apt_options[@]}" update -qq >&2
fi

source_version() {
  apt-cache "${apt_options[@]}" showsrc "$1" 2>/dev/null | awk '/^Version:/ {print $2}' | sort -V | tail -n 1
}

# Unpacks the Debian source package (with Debian's patches applied) and prints its folder.
fetch_source() {
  local package=$1 version=$2
  local folder=$cache/src/${package}_${version//:/_}
  if [ ! -d "$folder" ]; then
    local work
    work=$(mktemp -d "$cache/src/.fetch-XXXXXX")
    (cd "$work" && apt-get "${apt_options[@]}" source -qq "$package=$version" >&2)
    local unpacked
    unpacked=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n 1)
    mv "$unpacked" "$folder"
    rm -rf "$work"
  fi
  echo "$folder"
}

cmake_build() {
  local source=$1 build=$2
  shift 2
  rm -rf "$build"
  "${nice_run[@]}" cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DKIOSDECK_WINDOWS_PREFIX="$prefix" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_POSITION_INDEPENDENT_CODE=OFF "$@" >&2
  "${nice_run[@]}" cmake --build "$build" -j "$jobs" >&2
  cmake --install "$build" >&2
}

build_zlib() {
  local source=$1 build=$2
  rm -rf "$build" && mkdir -p "$build"
  # The static library alone: zlib's sources compiled as they are.
  local objects=()
  for file in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate \
    inftrees trees uncompr zutil; do
    "${nice_run[@]}" $host-gcc-posix -O2 -c "$source/$file.c" -o "$build/$file.o"
    objects+=("$build/$file.o")
  done
  $host-gcc-ar-posix rcs "$prefix/lib/libz.a" "${objects[@]}"
  cp "$source/zlib.h" "$source/zconf.h" "$prefix/include/"
}

build_openssl() {
  local source=$1 build=$2
  rm -rf "$build" && cp -a "$source" "$build"
  # The program needs the EVP ciphers and digests (AES, MD5, SHA-1, SHA-256, HMAC), PBKDF2 and the
  # random source; the HTTP client TLS with X.509; the tests' loopback servers EC keys and
  # certificates of their own. Nothing else is built: no other ciphers, digests or key types, no
  # DTLS, OCSP, CMS, time stamps, certificate transparency or CMP.
  (cd "$build" && "${nice_run[@]}" ./Configure mingw64 --cross-compile-prefix=$host- --prefix="$prefix" \
    --libdir=lib no-shared no-tests no-module no-engine no-dso no-legacy no-comp no-srp no-ssl3 \
    no-idea no-md4 no-mdc2 no-rc2 no-rc4 no-rc5 no-seed no-whirlpool no-camellia no-aria no-sm2 \
    no-sm3 no-sm4 no-bf no-cast no-gost no-capieng no-ui-console no-des no-dsa no-ec2m no-rmd160 \
    no-blake2 no-siphash no-scrypt no-ocb no-dtls no-srtp no-sctp no-ocsp no-cms no-ts no-ct \
    no-cmp >&2 &&
    "${nice_run[@]}" make -j "$jobs" build_libs >&2 && make install_dev >&2)
  rm -rf "$build"
}

build_curl() {
  # OpenSSL, so the program's own TLS set-up serves on both systems; Windows' certificate store is
  # trusted through curl's native-CA option (set by the program). HTTP and HTTPS alone, without the
  # parts the program never asks for (curl's own cookie engine, NTLM, DNS over HTTPS, HSTS and
  # alt-svc caches, .netrc, MIME posts).
  cmake_build "$1" "$2" -DCURL_USE_OPENSSL=ON -DOPENSSL_ROOT_DIR="$prefix" -DBUILD_CURL_EXE=OFF \
    -DBUILD_TESTING=OFF -DHTTP_ONLY=ON -DCURL_DISABLE_LDAP=ON -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF \
    -DCURL_USE_LIBSSH2=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DCURL_ZLIB=ON -DENABLE_UNICODE=OFF \
    -DCURL_STATIC_CRT=OFF -DENABLE_MANUAL=OFF -DCURL_DISABLE_COOKIES=ON -DCURL_DISABLE_NTLM=ON \
    -DCURL_DISABLE_DOH=ON -DCURL_DISABLE_HSTS=ON -DCURL_DISABLE_ALTSVC=ON -DCURL_DISABLE_NETRC=ON \
    -DCURL_DISABLE_MIME=ON
}

build_sqlite3() {
  local source=$1 build=$2
  rm -rf "$build" && mkdir -p "$build"
  # The amalgamation is generated by the source tree's own tools, built for this machine.
  (cd "$build" && "$source/configure" --disable-tcl >/dev/null && "${nice_run[@]}" make sqlite3.c >&2 &&
    "${nice_run[@]}" $host-gcc-posix -O2 -c sqlite3.c -o sqlite3.o -DSQLITE_THREADSAFE=1 \
      -DSQLITE_ENABLE_COLUMN_METADATA -DSQLITE_ENABLE_FTS5 -DSQLITE_ENABLE_RTREE -DSQLITE_SECURE_DELETE \
      -DSQLITE_ENABLE_UNLOCK_NOTIFY -DSQLITE_ENABLE_DBSTAT_VTAB -DSQLITE_MAX_VARIABLE_NUMBER=250000 &&
    $host-gcc-ar-posix rcs "$prefix/lib/libsqlite3.a" sqlite3.o &&
    cp sqlite3.h sqlite3ext.h "$prefix/include/")
  rm -rf "$build"
}

build_re2() {
  # Debian's source leaves out the generated tables; they are made as Debian's own build makes
  # them, from the unicode-data package.
  local source=$1
  (cd "$source" && for table in perl_groups unicode_casefold unicode_groups; do
    [ -f "re2/$table.cc" ] && continue
    if [ "$table" = perl_groups ]; then perl re2/make_perl_groups.pl >"re2/$table.cc.new"
    else python3 "re2/make_$table.py" >"re2/$table.cc.new"; fi
    mv "re2/$table.cc.new" "re2/$table.cc"
  done)
  cmake_build "$source" "$2" -DRE2_BUILD_TESTING=OFF
}

build_libzip() {
  cmake_build "$1" "$2" -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF \
    -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF \
    -DENABLE_ZSTD=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF \
    -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include"
}

build_pugixml() { cmake_build "$1" "$2" -DPUGIXML_BUILD_TESTS=OFF; }

build_libxlsxwriter() {
  # No MD5 of its own (it only tells repeated images apart): it would clash with OpenSSL's.
  cmake_build "$1" "$2" -DUSE_SYSTEM_MINIZIP=OFF -DUSE_NO_MD5=ON -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF \
    -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include"
}

# Builds one library unless its stamp is there. Its output goes to its own log in the cache, shown
# when it fails, so that libraries built side by side do not mix their output.
build_package() {
  local package=$1 version=$2 folder=$3 stamp
  stamp=$cache/stamps/$package-$version-$(recipe_of "$package")
  [ -f "$stamp" ] && return 0
  local log=$cache/logs/$package.log started
  started=$(date +%s)
  echo "== building $package $version for Windows" >&2
  # A job of its own, waited for: set -e holds inside it, as it would not inside an if.
  ("build_$package" "$folder" "$cache/build-$package") >"$log" 2>&1 &
  if ! wait $!; then
    cat "$log" >&2
    echo "== $package failed (log: $log)" >&2
    return 1
  fi
  rm -rf "$cache/build-$package"
  rm -f "$cache/stamps/$package"-*
  touch "$stamp"
  echo "== $package built in $(($(date +%s) - started)) s" >&2
}

build_chain() {
  local package
  # No "|| return" here: set -e must hold in the calls below, and it ends the chain at a failure.
  for package in "$@"; do build_package "$package" "${versions[$package]}" "${folders[$package]:-}"; done
}

# Every source first, one download after another (apt-get is not run twice at once).
packages=(zlib openssl curl sqlite3 re2 libzip pugixml libxlsxwriter)
declare -A versions folders
mkdir -p "$cache/logs"
for package in "${packages[@]}"; do
  versions[$package]=$(source_version "$package")
  [ -n "${versions[$package]}" ] || { echo "no Debian source package $package" >&2; exit 1; }
  stamp=$cache/stamps/$package-${versions[$package]}-$(recipe_of "$package")
  [ -f "$stamp" ] || folders[$package]=$(fetch_source "$package" "${versions[$package]}")
done

build_googletest() {
  cmake_build /usr/src/googletest "$2" -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF
}
# GoogleTest for the test programs, from Debian's googletest package (it ships the sources).
gtest_version=$(dpkg-query -W -f='${Version}' googletest 2>/dev/null || true)
packages_b=(sqlite3 re2 libzip pugixml libxlsxwriter)
if [ -n "$gtest_version" ]; then
  versions[googletest]=$gtest_version
  folders[googletest]=/usr/src/googletest
  packages_b+=(googletest)
fi

# zlib first: the others link it. Then two chains side by side: OpenSSL and curl, which links it
# (curl's configuration is long and runs one check at a time), and the rest.
build_chain zlib
# Both are jobs waited for, so that set -e holds inside them.
build_chain openssl curl &
chain_a=$!
build_chain "${packages_b[@]}" &
chain_b=$!
chains_status=0
wait "$chain_a" || chains_status=1
wait "$chain_b" || chains_status=1
[ "$chains_status" = 0 ] || exit 1

# Header-only libraries come from Debian's -dev packages; only their own folders are linked in,
# never /usr/include as a whole (its C library headers are not Windows').
for header_folder in boost nlohmann fmt; do
  [ -e "/usr/include/$header_folder" ] || { echo "missing /usr/include/$header_folder" >&2; exit 1; }
  ln -sfn "/usr/include/$header_folder" "$prefix/include/$header_folder"
done
echo "$prefix"
