#!/usr/bin/python3
"""Synthetic test raster in EPSG:5514 (S-JTSK / Krovak East North).
Extent x=-680000..-660000, y=-1125000..-1110000 at 5 m/px = 4000 x 3000 px.
Red grows eastward, green grows northward; black 1 km grid, white 5 km grid;
label "x/y" in km at the NW corner of every 1 km cell; blue box in the NW corner.
usage: make_raster.py OUT.tif   (GeoTIFF, needs python3-gdal)
       make_raster.py OUT.png   (plain image, no georeference, PIL only)"""
import sys
import numpy as np
from PIL import Image, ImageDraw, ImageFont

out = sys.argv[1] if len(sys.argv) > 1 else "czgrid.tif"
MINX, MAXX, MINY, MAXY, RES = -680000.0, -660000.0, -1125000.0, -1110000.0, 5.0
W, H = int((MAXX - MINX) / RES), int((MAXY - MINY) / RES)

xs = np.linspace(0, 255, W, dtype=np.float32)[None, :].repeat(H, 0)
ys = np.linspace(255, 0, H, dtype=np.float32)[:, None].repeat(W, 1)   # row 0 = north
img = Image.fromarray(np.dstack([xs, ys, np.full((H, W), 128, np.float32)]).astype(np.uint8), "RGB")
d = ImageDraw.Draw(img)
try:
    font = ImageFont.truetype("DejaVuSans-Bold.ttf", 22)   # fonts-dejavu-core (a MapProxy dependency)
except OSError:
    font = ImageFont.load_default()
step = int(1000 / RES)                                              # 200 px = 1 km
for i in range(0, W + 1, step):
    wide = i % (5 * step) == 0
    d.line([(i, 0), (i, H)], fill=(255, 255, 255) if wide else (0, 0, 0), width=7 if wide else 2)
for j in range(0, H + 1, step):
    wide = j % (5 * step) == 0
    d.line([(0, j), (W, j)], fill=(255, 255, 255) if wide else (0, 0, 0), width=7 if wide else 2)
for i in range(0, W, step):
    for j in range(0, H, step):
        d.text((i + 8, j + 8), "%d/%d" % ((MINX + i * RES) / 1000, (MAXY - j * RES) / 1000),
               fill=(0, 0, 0), font=font)
d.rectangle([(20, 60), (380, 180)], fill=(0, 0, 255))
d.text((40, 100), "NW corner", fill=(255, 255, 255), font=font)

if out.lower().endswith((".tif", ".tiff")):
    from osgeo import gdal, osr
    a = np.asarray(img)
    ds = gdal.GetDriverByName("GTiff").Create(out, W, H, 3, gdal.GDT_Byte,
                                              ["COMPRESS=DEFLATE", "TILED=YES"])
    ds.SetGeoTransform((MINX, RES, 0.0, MAXY, 0.0, -RES))
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(5514)
    ds.SetProjection(srs.ExportToWkt())
    for b in range(3):
        ds.GetRasterBand(b + 1).WriteArray(a[:, :, b])
    ds.BuildOverviews("AVERAGE", [2, 4, 8, 16])    # fast zoomed-out reads in MapServer
    ds = None
else:
    img.save(out)
print("wrote", out, W, "x", H)
