#!/usr/bin/python3
"""Fill MapProxy's file cache of a cache-only layer straight from a north-up image
of known extent (no MapServer, no GDAL).
usage: prefill_cache.py mapproxy.yaml CACHE IMAGE MINX MINY MAXX MAXY"""
import sys
from PIL import Image
from mapproxy.config.loader import load_configuration
from mapproxy.cache.tile import Tile
from mapproxy.image import ImageSource

conf_file, cache_name, img_file = sys.argv[1:4]
minx, miny, maxx, maxy = map(float, sys.argv[4:8])
img = Image.open(img_file).convert("RGB")
rx, ry = (maxx - minx) / img.size[0], (maxy - miny) / img.size[1]   # metres per pixel
n = 0
for grid, extent, mgr in load_configuration(conf_file).caches[cache_name].caches():
    # white canvas covering every tile of every level, the image pasted at its place
    boxes = [grid.tile_bbox((c, r, z)) for z in range(grid.levels)
             for (c, r) in ((0, 0), (grid.grid_sizes[z][0] - 1, grid.grid_sizes[z][1] - 1))]
    cx0, cy1 = min(min(b[0] for b in boxes), minx), max(max(b[3] for b in boxes), maxy)
    cx1, cy0 = max(max(b[2] for b in boxes), maxx), min(min(b[1] for b in boxes), miny)
    canvas = Image.new("RGB", (int(round((cx1 - cx0) / rx)), int(round((cy1 - cy0) / ry))), "white")
    canvas.paste(img, (int(round((minx - cx0) / rx)), int(round((cy1 - maxy) / ry))))
    for z in range(grid.levels):
        cols, rows = grid.grid_sizes[z]
        for x in range(cols):
            for y in range(rows):
                b = grid.tile_bbox((x, y, z))
                if b[2] <= minx or b[0] >= maxx or b[3] <= miny or b[1] >= maxy:
                    continue                      # no data: leave the tile missing
                box = ((b[0] - cx0) / rx, (cy1 - b[3]) / ry, (b[2] - cx0) / rx, (cy1 - b[1]) / ry)
                tile = canvas.resize(grid.tile_size, Image.BILINEAR, box=box, reducing_gap=2.0)
                mgr.cache.store_tile(Tile((x, y, z), ImageSource(tile, image_opts=mgr.image_opts)))
                n += 1
print("stored", n, "tiles")
