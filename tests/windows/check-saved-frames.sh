#!/usr/bin/env bash
# The Windows grab tool saves frames as a user asks for them: PNG through
# stb's writer (8-bit pictures, a Bayer frame demosaiced), PGM for Mono16,
# PPM for a 12-bit Bayer frame's 16-bit picture, and a Mono16 PNG refused
# before the camera starts.
# Usage: check-saved-frames.sh BIN_FOLDER WINE_RUN WINE_PREFIX
set -euo pipefail
bin=$1 wine_run=$2 wine_prefix=$3
cd "$bin"
files=(windows-saved-grey.png windows-saved-colour.png windows-saved-deep.pgm windows-saved-deep.png
  windows-saved-bayer.png windows-saved-bayer.ppm)
trap 'rm -f "${files[@]}"' EXIT
rm -f "${files[@]}"
grab() { env -u SIMCTI_PIXEL_FORMAT SIMCTI_WIDTH=64 SIMCTI_HEIGHT=48 "$@"; }

grab "$wine_run" "$wine_prefix" vantixcam-grab.exe -n 2 --save windows-saved-grey.png >/dev/null
file windows-saved-grey.png | grep -q "PNG image data, 64 x 48, 8-bit grayscale"
grab SIMCTI_PIXEL_FORMAT=RGB8 "$wine_run" "$wine_prefix" vantixcam-grab.exe -n 2 --save windows-saved-colour.png >/dev/null
file windows-saved-colour.png | grep -q "PNG image data, 64 x 48, 8-bit/color RGB"
grab SIMCTI_PIXEL_FORMAT=BayerRG8 "$wine_run" "$wine_prefix" vantixcam-grab.exe -n 2 --save windows-saved-bayer.png >/dev/null
file windows-saved-bayer.png | grep -q "PNG image data, 64 x 48, 8-bit/color RGB"
grab SIMCTI_PIXEL_FORMAT=BayerGB12p "$wine_run" "$wine_prefix" vantixcam-grab.exe -n 2 --save windows-saved-bayer.ppm >/dev/null
[[ $(head -c 15 windows-saved-bayer.ppm | tr '\n' ' ') == "P6 64 48 65535 " ]]
grab SIMCTI_PIXEL_FORMAT=Mono16 "$wine_run" "$wine_prefix" vantixcam-grab.exe -n 2 --save windows-saved-deep.pgm >/dev/null
[[ $(head -c 16 windows-saved-deep.pgm | tr '\n' ' ') == "P5 64 48 65535 " ]]
if grab SIMCTI_PIXEL_FORMAT=Mono16 "$wine_run" "$wine_prefix" vantixcam-grab.exe -n 2 \
     --save windows-saved-deep.png >/dev/null 2>"$bin/windows-saved-error.txt"; then
  echo "a Mono16 PNG was not refused"; exit 1
fi
grep -q "this build writes 8-bit PNG files only, and Mono16 makes a 16-bit picture" "$bin/windows-saved-error.txt"
rm -f "$bin/windows-saved-error.txt"
[[ ! -e windows-saved-deep.png ]]
echo "saved frames: all checks passed"
