#!/usr/bin/env bash
# Set-up, build and start the field application; arguments are passed to it.
# On the first run the demo project is generated with `velmo demo` into the
# application's data directory (outside the source tree) and registered in
# the list of known projects. Without a display (neither DISPLAY nor
# WAYLAND_DISPLAY) the application runs offscreen, writes a screenshot of
# the opened demo map, prints its path and exits. Build output goes to
# stderr.
#
# The data directory is $VELMO_DATA_DIR, by default
# ~/.local/share/velmo-field; VELMO_PUBLIC_DIR, VELMO_HOME_DIR and
# VELMO_DOCUMENTS_DIR move its parts.
set -euo pipefail
cd "$(dirname "$0")"
user_platform="${QT_QPA_PLATFORM:-}"
./scripts/setup
source scripts/build-env
cmake -S . -B build/run -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMO_TESTS=OFF -DVELMO_BENCH=OFF >&2
cmake --build build/run --target velmo velmo-field >&2

velmo=build/run/tools/velmo/velmo
field=build/run/apps/velmo-field/velmo-field
data="${VELMO_DATA_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/velmo-field}"
export VELMO_PUBLIC_DIR="${VELMO_PUBLIC_DIR:-$data/public}"
export VELMO_HOME_DIR="${VELMO_HOME_DIR:-$data/home}"
export VELMO_DOCUMENTS_DIR="${VELMO_DOCUMENTS_DIR:-$data/documents}"
mkdir -p "$VELMO_PUBLIC_DIR" "$VELMO_HOME_DIR" "$VELMO_DOCUMENTS_DIR"

# The demo project, once. `velmo demo` writes a whole data directory (system
# models in map/system, the project in demo/); it is written aside and moved
# in, so an interrupted run leaves no half project behind. System models
# already in place are kept; the volume tables go to the documents directory.
demo="$VELMO_PUBLIC_DIR/demo"
project="$demo/Demo.vpx"
# The demo project opens once the list of projects is offered.
args=(--open-project "$project")
if [ ! -f "$project" ]; then
  echo "run.sh: generating the demo project in $demo" >&2
  partial="$data/demo.partial"
  rm -rf "$partial"
  "$velmo" demo "$partial" >&2
  mkdir -p "$VELMO_PUBLIC_DIR/map/system"
  cp -n "$partial"/map/system/* "$VELMO_PUBLIC_DIR/map/system/"
  find "$partial/demo" -maxdepth 1 -type f \( -name ULT_Dreviny.txt -o -name 'HT_*.txt' \) \
    -exec cp -n {} "$VELMO_DOCUMENTS_DIR/" \;
  rm -rf "$demo"
  mv "$partial/demo" "$demo"
  rm -rf "$partial"
  args+=(--add-project "$project")
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software
  exec "$field" "${args[@]}" --screenshot "$data/velmo-field.png" "$@"
fi
if [ -n "$user_platform" ]; then
  export QT_QPA_PLATFORM="$user_platform"
else
  unset QT_QPA_PLATFORM
fi
exec "$field" "${args[@]}" "$@"
