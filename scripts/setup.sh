#!/usr/bin/env bash
# Installs every package that building, running and testing Tavrinth needs on Debian 12.
# Idempotent: installs only what is missing, runs apt-get update at most once.
set -euo pipefail

packages=(
  # build
  build-essential cmake pkg-config clang-format clang-tidy python3
  libgtest-dev libgmock-dev
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
  libxcb1-dev libxcb-ewmh-dev libxcb-icccm4-dev libxcb-util-dev libxcb-res0-dev libxkbcommon-dev
  libxcb-keysyms1-dev
  # the monitors: RandR 1.5, else Xinerama
  libxcb-randr0-dev libxcb-xinerama0-dev
  libffi-dev
  # the session bus of the StatusNotifierItem tests
  dbus-daemon
  # the benchmark clicks the pager through XTest
  libxcb-xtest0-dev
  # fuzzing (optional at test time, but cheap to have)
  clang libclang-rt-14-dev
  # X servers, window managers, trays and clients for the tests and the run command
  xvfb xauth fluxbox jwm fvwm trayer x11-apps x11-utils x11-xserver-utils xdotool wmctrl
  imagemagick xdg-utils
  # several monitors: Xinerama heads on a nested server, several outputs on a real one
  xserver-xephyr xserver-xorg-core xserver-xorg-video-dummy
  # a session manager (xsm) that the pager must not join
  x11-session-utils
  # the window-manager matrix (label wm): every manager Debian 12 packages that runs on Xvfb,
  # and its real clients (Xt, GTK, Tk; the Qt one is built by the tests); D-Bus for the managers
  # that want a session bus
  blackbox evilwm openbox xfwm4 metacity icewm ctwm pekwm sawfish wmaker awesome
  matchbox-window-manager twm 9wm i3-wm herbstluftwm kwin-x11 mutter marco
  # marco reads the mouse settings of MATE's settings daemon at its start
  mate-settings-daemon-common
  cwm fvwm3 flwm compiz xmonad notion ratpoison bspwm spectrwm dwm
  xterm zenity tk dbus dbus-x11
  fonts-dejavu-core
  # the Windows build: the mingw-w64 cross compiler (posix threads), GoogleTest's source, and
  # wine64 with its X server for the tests
  g++-mingw-w64-x86-64-posix googletest wine wine64
  # the icons drawn at build time, and the install and package tests
  librsvg2-bin desktop-file-utils appstream man-db dpkg-dev file
  # the Windows zip's test reads it back
  unzip
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  # A minimal Debian has no sudo: say what to do instead of failing on a missing command.
  if ! command -v sudo >/dev/null; then
    echo "setup: missing ${missing[*]}; run scripts/setup.sh as root once (no sudo here)" >&2
    exit 1
  fi
  sudo=(sudo)
fi
echo "setup: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
