#!/bin/sh
# Installs what the build needs when the machine lacks it (Debian packages):
# compilers, CMake, GoogleTest, CLI11, nlohmann-json (fpreset's JSON output),
# cairo (fpreset's PNG plots) and pkg-config. Does nothing when all are
# present, so it is cheap to run before every build.
set -e
need=""
for pkg in g++ clang cmake make libgtest-dev libcli11-dev nlohmann-json3-dev libcairo2-dev pkg-config; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need="$need $pkg"
done
[ -z "$need" ] && exit 0
echo "deps.sh: installing$need" >&2
if [ "$(id -u)" = 0 ]; then sudo=""; else sudo="sudo"; fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $need >/dev/null
