# Shared set-up for scripts/play and scripts/test: sourced, not run.
# Installs what is missing on a Debian 12 machine and nothing else.

ZINDLE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Everything the build, the tests and the game need, from Debian.
ZINDLE_PACKAGES=(
  g++ cmake make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libsimdjson-dev libglm-dev libtinygltf-dev libstb-dev libboost-dev
  libsdl2-dev libsdl2-ttf-dev libsdl2-mixer-dev libepoxy-dev libqrencode-dev
  libgl1-mesa-dri libegl-mesa0 libglx-mesa0
  xvfb xdotool x11-utils
  iproute2 nftables vde-switch vde-wirefilter
  dpkg-dev lintian
  emscripten
)
# Only the tests drive a browser and read QR codes back.
ZINDLE_TEST_PACKAGES=(chromium zbar-tools)

zindle_log() { printf 'zindle: %s\n' "$*" >&2; }

zindle_as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# zindle_install_packages [PACKAGE...]: ZINDLE_PACKAGES and these, where missing.
zindle_install_packages() {
  local missing=() pkg
  for pkg in "${ZINDLE_PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  # npm fetches the font. Many machines carry a Node.js that bundles npm
  # without Debian's npm package, so look for the command, not the package.
  command -v npm >/dev/null 2>&1 || missing+=(nodejs npm)
  [ ${#missing[@]} -eq 0 ] && return 0
  zindle_log "installing ${missing[*]}"
  zindle_as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  zindle_as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# The font has a script of its own, which the CMake configure runs as well.
zindle_install_font() {
  "$ZINDLE_ROOT/scripts/fetch-font"
}

# zindle_setup [PACKAGE...]: everything a build needs, and these packages too.
zindle_setup() {
  zindle_install_packages "$@"
  zindle_install_font
}

# zindle_build DIR [cmake options...]: configure and build one tree.
zindle_build() {
  local dir=$1
  shift
  cmake -S "$ZINDLE_ROOT" -B "$ZINDLE_ROOT/$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$ZINDLE_ROOT/$dir" -j "$(nproc)"
}

# zindle_build_web NATIVE-DIR: the web client in build-web/web/, from the web
# libraries (built once into a cache by scripts/web-libs) and the art and
# sounds that NATIVE-DIR's generators made; linked into NATIVE-DIR's
# share/zindle/web, where that tree's game finds it to serve.
zindle_build_web() {
  local native=$1 libs
  # Debian's emscripten finds its JavaScript helpers here under any Node.js.
  export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
  libs=$("$ZINDLE_ROOT/scripts/web-libs") || return 1
  emcmake cmake -S "$ZINDLE_ROOT" -B "$ZINDLE_ROOT/build-web" -DCMAKE_BUILD_TYPE=Release \
    -DZINDLE_WEB_LIBS="$libs" -DZINDLE_WEB_RESOURCES="$ZINDLE_ROOT/$native/share/zindle" -DZINDLE_WERROR=ON >/dev/null &&
    cmake --build "$ZINDLE_ROOT/build-web" -j "$(nproc)" &&
    # The native game serves this client to phones when it hosts a room.
    ln -sfn "$ZINDLE_ROOT/build-web/web" "$ZINDLE_ROOT/$native/share/zindle/web"
}

# What the browser suite drives chromium with, pinned by tests/web's lock
# file, installed into build-web/browser-tools (never a browser download).
zindle_browser_tools() {
  local tools=$ZINDLE_ROOT/build-web/browser-tools
  mkdir -p "$tools"
  if ! cmp -s "$ZINDLE_ROOT/tests/web/package-lock.json" "$tools/package-lock.json" || [ ! -d "$tools/node_modules" ]; then
    cp "$ZINDLE_ROOT/tests/web/package.json" "$ZINDLE_ROOT/tests/web/package-lock.json" "$tools/"
    (cd "$tools" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error >/dev/null)
  fi
}
