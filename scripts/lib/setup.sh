# Shared set-up of scripts/zef and scripts/test: install what the build needs
# (only what is missing), then configure and build one tree.

ZEF_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

# Debian packages the build and the test suite need (clang and its runtime
# libraries build the fuzz targets; libssl-dev gives the digests; libzstd
# compresses, and the zstd command checks our frames both ways; libcurl
# serves HTTP, and openssl makes the HTTP cases' certificate; libpng,
# libjpeg-turbo, giflib and libtiff are the image codecs).
ZEF_PACKAGES=(g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev python3 tmux clang libclang-rt-14-dev libssl-dev libzstd-dev zstd libcurl4-openssl-dev openssl libpng-dev libjpeg62-turbo-dev libgif-dev libtiff-dev libwebp-dev libcairo2-dev)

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

# zef_configure DIR BUILD_TYPE [cmake options...]: configures the tree
# once, its output in DIR/configure.log.
zef_configure() {
  local dir="$1" type="$2"
  shift 2
  local tree="$ZEF_ROOT/$dir"
  [ -f "$tree/build.ninja" ] && return 0
  mkdir -p "$tree"
  if ! cmake -S "$ZEF_ROOT" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" \
       >"$tree/configure.log" 2>&1; then
    echo "zef: configuring $dir failed; its output is in $dir/configure.log" >&2
    exit 1
  fi
}

# zef_build_logged DIR [TARGET...]: builds the targets (the whole tree when
# none is named) with the output in DIR/build.log. A build that had nothing
# to do leaves the log of the last one that did; a failed build names it.
zef_build_logged() {
  local dir="$1"
  shift
  local tree="$ZEF_ROOT/$dir"
  local log="$tree/build.log" fresh="$tree/build.log.new"
  local targets=()
  [ $# -gt 0 ] && targets=(--target "$@")
  if ! cmake --build "$tree" "${targets[@]}" >"$fresh" 2>&1; then
    mv -f "$fresh" "$log"
    echo "zef: the build of $dir failed; its output is in $dir/build.log" >&2
    exit 1
  fi
  if grep -qx "ninja: no work to do." "$fresh" && [ -f "$log" ]; then
    rm -f "$fresh"
  else
    mv -f "$fresh" "$log"
  fi
}

# zef_build_quietly DIR BUILD_TYPE TARGET: configures the tree once and
# builds the one target; it says one line while there is something to
# build and is silent otherwise.
zef_build_quietly() {
  local dir="$1" type="$2" target="$3"
  local tree="$ZEF_ROOT/$dir"
  # Sources newer than the target: the build has work to do. The build runs
  # every time all the same, quietly, since only ninja knows for sure.
  local stale=""
  if [ ! -f "$tree/build.ninja" ] || [ ! -f "$tree/$target" ]; then
    stale=1
  elif [ -n "$(find "$ZEF_ROOT/runtime" "$ZEF_ROOT/boot" "$ZEF_ROOT/library" "$ZEF_ROOT/console" \
                 "$ZEF_ROOT/gui" "$ZEF_ROOT/CMakeLists.txt" -newer "$tree/$target" -type f -print -quit 2>/dev/null)" ]; then
    stale=1
  fi
  [ -n "$stale" ] && echo "zef: building $dir/$target (the first build takes about a minute; log: $dir/build.log)" >&2
  zef_configure "$dir" "$type"
  zef_build_logged "$dir" "$target"
  # A build that had nothing to do leaves the target's time as it was.
  [ -n "$stale" ] && touch "$tree/$target"
  return 0
}
