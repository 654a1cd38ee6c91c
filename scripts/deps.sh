#!/bin/sh
# Installs what the build needs when the machine lacks it (Debian packages):
# compilers, CMake, GoogleTest, CLI11, nlohmann-json (fpreset's JSON output),
# cairo (fpreset's PNG plots) and pkg-config, and the German locale
# the tests read numbers under (a comma as decimal point). Does nothing when
# all are present, so it is cheap to run before every build.
#
#   sh scripts/deps.sh --windows   also what the Windows cross build needs: the
#                                  i686 mingw-w64 compilers, GoogleTest's sources
#                                  (built by the cross build itself), and wine
#                                  with its 32-bit half to run the tests.
set -e
if [ "$(id -u)" = 0 ]; then sudo=""; else sudo="sudo"; fi
need=""
for pkg in g++ clang cmake make libgtest-dev libcli11-dev nlohmann-json3-dev libcairo2-dev pkg-config locales; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need="$need $pkg"
done
if [ "${1:-}" = "--windows" ]; then
  # wine32 is an i386 package: the architecture must be known to dpkg first.
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
    need="$need wine32:i386"
  fi
  for pkg in g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686 googletest wine wine32:i386; do
    dpkg -s "$pkg" >/dev/null 2>&1 || need="$need $pkg"
  done
fi
if [ -n "$need" ]; then
  echo "deps.sh: installing$need" >&2
  # Another install may hold the package lock for a while: wait for it (up
  # to ten minutes) rather than fail; a failed download is tried again.
  for try in 1 2 3; do
    $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq &&
      DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
        --no-install-recommends $need >/dev/null && break
    [ "$try" = 3 ] && exit 1
    sleep 10
  done
fi
# The locale is compiled once from the locales package's sources.
if ! locale -a 2>/dev/null | grep -qix 'de_DE.utf-\{0,1\}8'; then
  $sudo localedef -i de_DE -c -f UTF-8 de_DE.UTF-8 || echo "deps.sh: could not make the de_DE.UTF-8 locale" >&2
fi
exit 0
