#!/usr/bin/env bash
# Regenerates InterVariable.woff2 from Debian 12's Inter variable font (package
# fonts-inter-variable, roman axis only: one file for weights 100-900), compressed with Debian's
# woff2_compress (package woff2). Run it after an upgrade of that package; commit the result.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source_font=/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf
for need in "$source_font" /usr/bin/woff2_compress; do
  [[ -e "$need" ]] || { echo "missing $need: apt-get install fonts-inter-variable woff2" >&2; exit 1; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$source_font" "$work/InterVariable.ttf"
woff2_compress "$work/InterVariable.ttf" >/dev/null
cp "$work/InterVariable.woff2" "$here/InterVariable.woff2"
cp /usr/share/doc/fonts-inter-variable/copyright "$here/LICENSE-Inter.txt" 2>/dev/null || true
echo "wrote $here/InterVariable.woff2 ($(stat -c %s "$here/InterVariable.woff2") bytes)"
