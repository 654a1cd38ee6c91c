#!/bin/sh
# Installs what the build needs when the machine lacks it (Debian packages):
# compilers, CMake, GoogleTest, CLI11 and pkg-config. Does nothing when all
# are present, so it is cheap to run before every build.
set -e
need=""
for pkg in g++ clang cmake make libgtest-dev libcli11-dev pkg-config; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need="$need $pkg"
done
[ -z "$need" ] && exit 0
echo "deps.sh: installing$need" >&2
if [ "$(id -u)" = 0 ]; then sudo=""; else sudo="sudo"; fi
# Another install may hold the package lock for a while: wait for it
# (up to ten minutes) rather than fail.
$sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq $need >/dev/null
