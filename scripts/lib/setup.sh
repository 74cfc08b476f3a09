# Shared set-up of scripts/zef and scripts/test: install what the build needs
# (only what is missing), then configure and build one tree.

ZEF_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

# Debian packages the build and the test suite need (clang and its runtime
# libraries build the fuzz targets).
ZEF_PACKAGES=(g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev python3 tmux clang libclang-rt-14-dev)

zef_install_missing() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "zef: installing ${missing[*]}" >&2
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq >&2
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

# zef_build DIR BUILD_TYPE [cmake options...]
zef_build() {
  local dir="$1" type="$2"
  shift 2
  if [ ! -f "$ZEF_ROOT/$dir/build.ninja" ]; then
    cmake -S "$ZEF_ROOT" -B "$ZEF_ROOT/$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" >&2
  fi
  cmake --build "$ZEF_ROOT/$dir" >&2
}
