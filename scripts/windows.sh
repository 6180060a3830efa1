#!/usr/bin/env bash
# Cross-builds the Windows programs with Debian's mingw-w64, runs their tests
# under Wine and packs dist/kalden-send-windows-x64.zip.
#
# Qt for mingw is built once from Debian's own qt6-base source into
# ${XDG_CACHE_HOME:-~/.cache}/kalden/qt-6.4.2-mingw, and libmosquitto (the
# MQTT client of serve, the library alone) from Debian's mosquitto source
# into mosquitto-2.0.11-mingw beside it; later runs reuse them.
#
# Usage: scripts/windows.sh [qt|build|test|dist|all]...   (default: all)
#   qt     only make sure the Qt and libmosquitto caches are there
#   build  qt, then cross-build the project into build-windows/
#   test   build, then run the tests under Wine
#   dist   build, then write the zip (without running the tests)
#   all    build, test and dist
#
# Quiet, like setup.sh: one line per step; what the tools print goes to
# build-windows/windows.log, which is printed whole only when a step fails.
# KALDEN_JOBS sets how many jobs the builds and tests run (default: all cores).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
qt_version=6.4.2
cache="${XDG_CACHE_HOME:-$HOME/.cache}/kalden"
qt_prefix="$cache/qt-$qt_version-mingw"
mosquitto_version=2.0.11
mosquitto_prefix="$cache/mosquitto-$mosquitto_version-mingw"
build="$here/build-windows"
jobs="${KALDEN_JOBS:-$(nproc)}"
output="$build/windows.log"
mkdir -p "$build"
: >"$output"

log() { printf '== %s %s\n' "$(date -u +%H:%M:%S)" "$*"; }

# Runs a command with its output added to the log; when it fails, prints the
# whole log and ends the script with the command's status.
quietly() {
  local status=0
  "$@" >>"$output" 2>&1 || status=$?
  if ((status != 0)); then
    cat "$output" >&2
    echo "windows.sh: failed: $* (the output above is also in $output)" >&2
    exit "$status"
  fi
}

need_packages() {
  quietly bash "$here/scripts/need-packages.sh" \
    cmake ninja-build dpkg-dev perl python3 \
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev \
    qt6-base-dev qt6-base-dev-tools \
    wine wine64 fonts-wine zip unzip xvfb x11-utils mosquitto mosquitto-clients
}

# apt-get source needs a deb-src line for the suite the machine installs from;
# one is added in a file of its own only if the machine has none.
ensure_deb_src() {
  if grep -rqsE '^(deb-src[[:space:]]|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return
  fi
  local codename uri
  codename="$(. /etc/os-release && echo "$VERSION_CODENAME")"
  uri="$(grep -hsE '^URIs:' /etc/apt/sources.list.d/*.sources | grep -m1 -E 'debian/?$' | awk '{print $2}' || true)"
  if [[ -z $uri ]]; then
    uri="$(awk -v s="$codename" '$1=="deb" && $3==s {print $2; exit}' /etc/apt/sources.list 2>/dev/null || true)"
  fi
  uri="${uri:-http://deb.debian.org/debian}"
  log "adding deb-src for $codename from $uri"
  local sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  $sudo tee /etc/apt/sources.list.d/kalden-deb-src.sources >/dev/null <<EOF
Types: deb-src
URIs: $uri
Suites: $codename
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  quietly $sudo apt-get update -q
}

# Takes the lock of the cache at prefix ($1), held until the script ends
# (one builder at a time; a second run waits and then finds the cache), and
# is true when the cache is there whole; $2 names it in the log. A lock this
# run holds already is not taken again: a second open of the file would wait
# on the first one's lock for ever ("build test" builds twice). The holder
# writes who it is into the lock file, so that a run that has to wait (for
# as long as a whole build and test run, maybe) can say for whom.
declare -A held_locks=()
cache_ready() {
  local lock
  mkdir -p "$cache"
  if [[ -z ${held_locks[$1]:-} ]]; then
    # Opened without emptying it: it holds the holder's line.
    exec {lock}<>"$1.lock"
    if ! flock -n "$lock"; then
      local holder t0=$SECONDS
      holder="$(head -n 1 "$1.lock" 2>/dev/null | head -c 200 || true)"
      log "waiting for the lock $1.lock: another run (${holder:-one that does not say who it is}) holds the $2 cache until it ends"
      flock "$lock"
      log "took the lock of the $2 cache after $((SECONDS - t0)) s"
    fi
    printf 'pid %s, %s, since %s UTC\n' "$$" "windows.sh ${steps[*]}" "$(date -u +%H:%M:%S)" >"$1.lock"
    held_locks[$1]=$lock
  fi
  [[ -f $1/.complete ]] || return 1
  log "$2 for mingw: cached in $1"
}

build_qt() {
  cache_ready "$qt_prefix" "Qt $qt_version" && return
  ensure_deb_src
  local src="$cache/src" t0=$SECONDS
  rm -rf "$src" "$qt_prefix"
  mkdir -p "$src"
  log "getting the qt6-base $qt_version source"
  (cd "$src" && apt-get source -q qt6-base >"$src/source.log" 2>&1)
  local dir
  dir="$(find "$src" -maxdepth 1 -type d -name "qt6-base-*" | head -n1)"
  [[ -n $dir ]] || { echo "windows.sh: the qt6-base source did not unpack" >&2; exit 1; }
  mkdir -p "$src/build"
  log "configuring Qt (toolchain $here/cmake/mingw-w64.cmake)"
  (cd "$src/build" && "$dir/configure" -prefix "$qt_prefix" \
    -xplatform win32-g++ -release -shared -nomake examples -nomake tests \
    -no-opengl -no-dbus -no-icu -no-glib -no-zstd -no-openssl \
    -qt-zlib -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz -qt-pcre \
    -no-feature-sql -no-feature-xml -no-feature-printsupport -no-feature-concurrent \
    -no-feature-vulkan -no-feature-direct2d -no-feature-tabletevent -no-feature-directwrite3 \
    -qt-host-path /usr \
    -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64.cmake" \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >"$src/configure.log" 2>&1) ||
    { tail -n 40 "$src/configure.log" >&2; exit 1; }
  log "building Qt on $jobs cores"
  cmake --build "$src/build" --parallel "$jobs" >"$src/build.log" 2>&1 ||
    { tail -n 40 "$src/build.log" >&2; exit 1; }
  cmake --install "$src/build" >"$src/install.log" 2>&1 ||
    { tail -n 40 "$src/install.log" >&2; exit 1; }
  touch "$qt_prefix/.complete"
  rm -rf "$src"
  log "Qt $qt_version for mingw built in $((SECONDS - t0)) s into $qt_prefix"
}

# The client library alone, shared (libmosquitto.dll goes into the zip),
# without TLS (docs/windows.md says why), so mqtts:// is refused on
# Windows. Threads are mingw's winpthreads: mosquitto's own CMake knows
# only a prebuilt pthreads-win32 for Windows, so threading is switched on
# by its define and linked by hand.
build_mosquitto() {
  cache_ready "$mosquitto_prefix" "libmosquitto $mosquitto_version" && return
  ensure_deb_src
  local src="$cache/mosquitto-src" t0=$SECONDS
  rm -rf "$src" "$mosquitto_prefix"
  mkdir -p "$src"
  log "getting the mosquitto $mosquitto_version source"
  (cd "$src" && apt-get source -q mosquitto >"$src/source.log" 2>&1) ||
    { tail -n 20 "$src/source.log" >&2; exit 1; }
  local dir
  dir="$(find "$src" -maxdepth 1 -type d -name "mosquitto-$mosquitto_version" | head -n1)"
  [[ -n $dir ]] || { echo "windows.sh: the mosquitto $mosquitto_version source did not unpack" >&2; exit 1; }
  log "building libmosquitto $mosquitto_version for mingw"
  (cmake -S "$dir" -B "$src/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64.cmake" -DCMAKE_INSTALL_PREFIX="$mosquitto_prefix" \
    -DWITH_BROKER=OFF -DWITH_APPS=OFF -DWITH_CLIENTS=OFF -DWITH_PLUGINS=OFF -DDOCUMENTATION=OFF \
    -DWITH_LIB_CPP=OFF -DWITH_CJSON=OFF -DWITH_STATIC_LIBRARIES=OFF -DWITH_UNIX_SOCKETS=OFF \
    -DWITH_TLS=OFF -DWITH_TLS_PSK=OFF \
    -DWITH_THREADING=OFF -DCMAKE_C_FLAGS=-DWITH_THREADING -DCMAKE_SHARED_LINKER_FLAGS=-pthread &&
    cmake --build "$src/build" --parallel "$jobs" &&
    cmake --install "$src/build") >"$src/build.log" 2>&1 ||
    { tail -n 40 "$src/build.log" >&2; exit 1; }
  # mosquitto installs the DLL but not its import library.
  cp "$src/build/lib/libmosquitto.dll.a" "$mosquitto_prefix/lib/"
  cp "$dir/debian/copyright" "$mosquitto_prefix/copyright"
  touch "$mosquitto_prefix/.complete"
  rm -rf "$src"
  log "libmosquitto $mosquitto_version for mingw built in $((SECONDS - t0)) s into $mosquitto_prefix"
}

build_project() {
  build_qt
  build_mosquitto
  local t0=$SECONDS before
  # Warnings are errors, as in scripts/test.sh; KALDEN_WERROR=OFF in the
  # environment leaves them warnings.
  quietly cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64.cmake" -DKALDEN_QT_MINGW="$qt_prefix" \
    -DKALDEN_MOSQUITTO_MINGW="$mosquitto_prefix" -DKALDEN_MOSQUITTO_TLS=OFF -DKALDEN_WERROR="${KALDEN_WERROR:-ON}"
  before=$(wc -l <"$output")
  quietly cmake --build "$build" --parallel "$jobs"
  local compiled
  compiled=$(tail -n +"$((before + 1))" "$output" | grep -c -E '^\[[0-9]+/[0-9]+\] Building ' || true)
  log "cross-built into $build in $((SECONDS - t0)) s ($compiled compiled)"
}

run_tests() {
  local t0=$SECONDS
  (cd "$build" && quietly ctest --output-on-failure -j"$jobs" --timeout 300)
  local summary
  summary=$(grep -E '^[0-9]+% tests passed' "$output" | tail -n 1)
  log "tests under Wine: ${summary:-done} in $((SECONDS - t0)) s"
}

# The DLLs Windows binaries import that come with the build (Qt's,
# libmosquitto and the mingw run time) rather than with Windows itself.
bundled_imports() {
  x86_64-w64-mingw32-objdump -p "$@" | awk '/DLL Name:/ {print $3}' | sort -u |
    while read -r dll; do
      if [[ -f $qt_prefix/bin/$dll ]]; then
        echo "$qt_prefix/bin/$dll"
      elif [[ -f $mosquitto_prefix/bin/$dll ]]; then
        echo "$mosquitto_prefix/bin/$dll"
      else
        local runtime
        runtime="$(x86_64-w64-mingw32-g++-posix -print-file-name="$dll")"
        if [[ -f $runtime ]]; then realpath "$runtime"; fi
      fi
    done
}

# UTF-8 with a byte-order mark and CRLF line ends, so that Notepad shows
# the Cyrillic text whole.
notepad_text() {
  printf '\xef\xbb\xbf'
  sed 's/$/\r/' "$@"
}

# The licence texts of what the zip carries, from the Debian packages the
# parts come from (Qt's source package lists the libraries built into its
# DLLs: zlib, libpng, libjpeg, FreeType, HarfBuzz, PCRE2, ...; mosquitto's
# holds the EPL-2.0 and EDL-1.0 texts). The zip carries no font: the window
# draws in Windows' own Tahoma.
licence_files=(
  "/usr/share/common-licenses/LGPL-3:Qt-LGPL-3.txt"
  "/usr/share/common-licenses/GPL-3:GPL-3.txt"
  "/usr/share/doc/libqt6core6/copyright:Qt-copyright.txt"
  "/usr/share/doc/gcc-mingw-w64-base/copyright:GCC-runtime-copyright.txt"
  "/usr/share/doc/mingw-w64-common/copyright:mingw-w64-copyright.txt"
  "$mosquitto_prefix/copyright:mosquitto-copyright.txt"
)

copy_licences() {
  local into="$1" entry
  mkdir -p "$into"
  for entry in "${licence_files[@]}"; do
    [[ -f ${entry%%:*} ]] || { echo "windows.sh: no ${entry%%:*} to ship in the zip" >&2; exit 1; }
    cp "${entry%%:*}" "$into/${entry##*:}"
  done
}

write_readme() {
  notepad_text <<'EOF'
KALDEN SEND для Windows

kalden-send.exe - окно программы: выберите адрес табло (D0-D9), цвет, число
свободных мест (0-1200), яркость (1-250) и COM-порт, затем нажмите кнопку
отправки. Кадр уходит в порт на скорости 2400 бод, 8 бит данных, без
чётности, 1 стоповый бит. kalden.exe делает то же из командной строки:
kalden ports, kalden frame, kalden send --port COM3, kalden board --port COM3
(подробнее: kalden --help).

Установка не нужна: распакуйте архив в любую папку и запустите
kalden-send.exe. Настройки хранятся в реестре пользователя:
HKEY_CURRENT_USER\Software\Kalden_Dostrel. Руководство пользователя:
guide-ru.txt.

Программа распространяется по лицензии MIT (LICENSE.txt). Qt 6.4.2 - по
лицензии LGPL 3 (licences\Qt-LGPL-3.txt, licences\GPL-3.txt; авторские права
Qt и встроенных в него библиотек - licences\Qt-copyright.txt), клиент MQTT
libmosquitto 2.0.11 - по лицензии EPL 2.0 или EDL 1.0
(licences\mosquitto-copyright.txt), библиотеки времени выполнения GCC и
mingw-w64 - licences\GCC-runtime-copyright.txt и
licences\mingw-w64-copyright.txt.

KALDEN SEND for Windows

kalden-send.exe is the window: pick the board address (D0-D9), the colour,
the number of free places (0-1200), the brightness (1-250) and the COM port,
then press the send button. The frame goes to the port at 2400 baud, 8 data
bits, no parity, 1 stop bit. kalden.exe does the same from the command line:
kalden ports, kalden frame, kalden send --port COM3, kalden board --port COM3
(more: kalden --help).

Nothing to install: unpack the archive into any folder and start
kalden-send.exe. The settings are kept in the user's registry under
HKEY_CURRENT_USER\Software\Kalden_Dostrel.

The programs are under the MIT licence (LICENSE.txt). They are built with
Qt 6.4.2 under the LGPL 3 (licences\Qt-LGPL-3.txt with licences\GPL-3.txt,
which it builds on; the copyright of Qt and of the libraries built into it
in licences\Qt-copyright.txt), the MQTT client libmosquitto 2.0.11 under
the EPL 2.0 or the EDL 1.0 (licences\mosquitto-copyright.txt), and the GCC
and mingw-w64 run time (licences\GCC-runtime-copyright.txt,
licences\mingw-w64-copyright.txt).
EOF
}

make_dist() {
  local name=kalden-send-windows-x64 stage zip="$here/dist/kalden-send-windows-x64.zip"
  stage="$(mktemp -d)"
  local dir="$stage/$name"
  mkdir -p "$dir/platforms" "$dir/styles"
  # kalden-part.dll: serve and the board window, which kalden.exe loads
  # from its own folder for those alone.
  cp "$build/app/kalden-send.exe" "$build/cli/kalden.exe" "$build/cli/kalden-part.dll" "$dir/"
  cp "$qt_prefix/plugins/platforms/qwindows.dll" "$dir/platforms/"
  cp "$qt_prefix"/plugins/styles/*.dll "$dir/styles/"
  # The DLLs import further DLLs: copy until nothing new comes.
  local before=-1 now=0
  while ((before != now)); do
    before=$now
    bundled_imports "$dir"/*.exe $(find "$dir" -name '*.dll') | while read -r dll; do
      cp -n "$dll" "$dir/"
    done
    now=$(find "$dir" -name '*.dll' | wc -l)
  done
  # Debugging symbols are of no use to the user and make up most of the size.
  x86_64-w64-mingw32-strip "$dir"/*.exe
  find "$dir" -name '*.dll' -exec x86_64-w64-mingw32-strip --strip-unneeded {} +
  write_readme >"$dir/README.txt"
  notepad_text "$here/LICENSE" >"$dir/LICENSE.txt"
  notepad_text "$here/docs/ru/guide.md" >"$dir/guide-ru.txt"
  copy_licences "$dir/licences"
  mkdir -p "$here/dist"
  rm -f "$zip"
  (cd "$stage" && zip -q -r -9 "$zip" "$name")

  # The unpacked archive on its own, with no DLL from the build's folders.
  local state="$stage/wine-prefix.path" ok=1
  quietly bash "$here/tests/wine/prefix.sh" setup "$state"
  mkdir -p "$stage/check"
  (cd "$stage/check" && unzip -q "$zip")
  local entry
  for entry in README.txt LICENSE.txt guide-ru.txt libmosquitto.dll "${licence_files[@]##*:}"; do
    [[ -f $stage/check/$name/$entry || -f $stage/check/$name/licences/$entry ]] ||
      { echo "windows.sh: the zip lacks $entry" >&2; exit 1; }
  done
  KALDEN_WINE_STATE="$state" KALDEN_WINEPATH="" \
    "$here/tests/wine/run.sh" "$stage/check/$name/kalden.exe" frame >"$stage/frame.txt" 2>&1 || ok=0
  KALDEN_WINE_STATE="$state" KALDEN_WINEPATH="" \
    "$here/tests/wine/run.sh" "$stage/check/$name/kalden.exe" serve --help >>"$stage/frame.txt" 2>&1 || ok=0
  quietly bash "$here/tests/wine/prefix.sh" end "$state"
  if ((!ok)) || ! grep -q "FF D0 02 00 32 00 FA FD" "$stage/frame.txt" ||
    ! grep -q "Usage: kalden serve" "$stage/frame.txt"; then
    echo "windows.sh: kalden.exe from the zip does not run on its own:" >&2
    cat "$stage/frame.txt" >&2
    exit 1
  fi
  rm -rf "$stage"
  log "wrote $zip ($(du -k "$zip" | cut -f1) KiB)"
}

steps=("$@")
((${#steps[@]})) || steps=(all)
need_packages
for step in "${steps[@]}"; do
  case "$step" in
    qt) build_qt; build_mosquitto ;;
    build) build_project ;;
    test) build_project; run_tests ;;
    dist) build_project; make_dist ;;
    all) build_project; run_tests; make_dist ;;
    *) echo "windows.sh: unknown step '$step'" >&2; exit 2 ;;
  esac
done
