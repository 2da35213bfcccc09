#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what a desktop needs:
# the programs, the resources, a valid desktop entry, a well-formed file-type
# package the MIME database accepts, the icons and the README.
# Usage: desktop-install-test.sh <build dir> <scratch prefix>
# Ends with 77 (skipped) when desktop-file-validate or xmllint is missing.
set -euo pipefail
build="$1"
prefix="$2"

for tool in desktop-file-validate xmllint; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (package desktop-file-utils / libxml2-utils)"
    exit 77
  fi
done

rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

status=0
expect_file() {
  if [ ! -f "$prefix/$1" ]; then
    echo "missing after install: $1"
    status=1
  fi
}
expect_file bin/veltrana
expect_file bin/korvessarc
expect_file share/veltrana/DefaultConfig.json
expect_file share/veltrana/FrSkyMapping.json
expect_file share/applications/veltrana.desktop
expect_file share/mime/packages/veltrana.xml
expect_file share/icons/hicolor/scalable/apps/veltrana.svg
for size in 48 64 128 256; do
  expect_file "share/icons/hicolor/${size}x${size}/apps/veltrana.png"
done
expect_file share/doc/veltrana/README.md

entry="$prefix/share/applications/veltrana.desktop"
desktop-file-validate "$entry" || status=1
grep -qx 'Exec=veltrana %F' "$entry" || { echo "desktop entry: Exec is not 'veltrana %F'"; status=1; }
for type in application/x-veltrana-tlm application/x-veltrana-tlmx application/x-veltrana-ispm text/csv; do
  grep -q "^MimeType=.*$type;" "$entry" || { echo "desktop entry: MimeType lacks $type"; status=1; }
done

package="$prefix/share/mime/packages/veltrana.xml"
xmllint --noout "$package" || status=1
if command -v update-mime-database >/dev/null; then
  # The database builder refuses a package the shared MIME-info format does not allow.
  if update-mime-database "$prefix/share/mime" 2>&1 | grep -i -E 'error|warning'; then status=1; fi
  for glob in 'application/x-veltrana-tlm:\*.TLM' 'application/x-veltrana-tlm:\*.tlm' \
              'application/x-veltrana-tlmx:\*.tlmx' 'application/x-veltrana-ispm:\*.ispm'; do
    grep -q ":$glob" "$prefix/share/mime/globs2" || { echo "MIME database: no glob $glob"; status=1; }
  done
fi

# The installed program answers without a display or a home folder.
version=$(env -i PATH="$PATH" HOME="$prefix/no-home" "$prefix/bin/veltrana" --version)
[[ "$version" =~ ^Veltrana\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "unexpected --version: $version"; status=1; }
[ ! -e "$prefix/no-home" ] || { echo "--version created files in HOME"; status=1; }

exit $status
