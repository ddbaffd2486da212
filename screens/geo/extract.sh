#!/usr/bin/env bash
# Extracts the map data the map maker reads from GMT's GSHHG shorelines,
# rivers and borders and its DCW country outlines (Debian: gmt, gmt-gshhg,
# gmt-dcw). Run by hand when the data should change; the build never does.
set -euo pipefail
cd "$(dirname "$0")"
R=-R5/16/46.8/55.6
# Land (1) and water (0) on a 0.02 degree grid, lakes as water, one row per
# line from north to south as run lengths: first value, then run lengths.
gmt grdlandmask $R -I0.02 -Di -N0/1/0/1/0 -G/tmp/vemo_land.nc
gmt grd2xyz /tmp/vemo_land.nc -ZTLa | awk -v n=$(gmt grdinfo -C /tmp/vemo_land.nc | awk '{print $10}') '
  { v[NR % n] = $1; if (NR % n == 0) { line = v[1]; run = 1;
      for (i = 2; i <= n; ++i) { x = (i == n) ? v[0] : v[i];
        if (x == last_v(i - 1)) ++run; else { line = line " " run; run = 1 } }
      print line " " run } }
  function last_v(i) { return (i == n) ? v[0] : v[i] }' > land.txt.tmp
{ echo "# land mask: $R, 0.02 degrees, rows north to south; first value then run lengths"; cat land.txt.tmp; } > land.txt
rm -f land.txt.tmp /tmp/vemo_land.nc
# Germany's outline (DCW), simplified to 0.01 degrees.
gmt coast -EDE -M | gmt simplify -T0.01 | awk '/^>/ {print ">"; next} {printf "%.3f %.3f\n", $1, $2}' > germany.txt
# Rivers: permanent major rivers and additional major rivers.
gmt coast $R -Di -I1 -I2 -M | gmt simplify -T0.005 | awk '/^>/ {print ">"; next} {printf "%.3f %.3f\n", $1, $2}' > rivers.txt
