#!/usr/bin/env bash
# Starts the loopback map server of the tests: WMS 1.1.1/1.3.0 and WMTS
# 1.0.0 in EPSG:5514 (EPSG:102067 accepted as an alias) over a synthetic
# raster whose colour encodes the position (red grows east, green north).
#
# usage: run.sh WORKDIR [LIFETIME_SECONDS]
# Copies the configuration into WORKDIR, draws the raster, fills the tile
# cache and then becomes the server (same process id): its first line on
# stdout is "READY <port>", the port a free one on 127.0.0.1. SIGTERM to
# that process id stops it; it also stops by itself after LIFETIME (600 s).
# VELMO_PEER_NO_ALIAS=1 refuses EPSG:102067 as a server without the alias
# does; VELMO_PEER_LOG=FILE logs the query of every request (serve.py).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=${1:?usage: run.sh WORKDIR [LIFETIME]}
lifetime=${2:-600}
py=/usr/bin/python3   # the interpreter that has MapProxy, whatever PATH says
mkdir -p "$work"
cp "$here"/mapproxy.yaml "$here"/make_raster.py "$here"/prefill_cache.py "$here"/serve.py "$work"/
cd "$work"
"$py" make_raster.py czgrid.png >&2
"$py" prefill_cache.py mapproxy.yaml czgrid_png czgrid.png -680000 -1125000 -660000 -1110000 >&2
exec "$py" serve.py mapproxy.yaml 0 "$lifetime"
