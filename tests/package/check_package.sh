#!/usr/bin/env bash
# Builds the Debian package from a build tree into a scratch folder and checks it: file list,
# control fields, and the launcher and AppStream files as installed.
# Usage: check_package.sh <build-dir> <cpack> <version>
# Exit 77 (a skip for CTest) when a checking tool is missing.
set -uo pipefail

BUILD_DIR="$1"
CPACK="$2"
VERSION="$3"

for tool in "$CPACK" dpkg-deb dpkg desktop-file-validate appstreamcli; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: '$tool' is missing (install dpkg-dev, desktop-file-utils and appstream)"
        exit 77
    fi
done

SCRATCH="$(mktemp -d)"
trap 'rm -rf "$SCRATCH"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

if ! "$CPACK" --config "$BUILD_DIR/CPackConfig.cmake" -G DEB -B "$SCRATCH/out" \
    >"$SCRATCH/cpack.log" 2>&1; then
    cat "$SCRATCH/cpack.log"
    echo "FAIL: cpack could not build the package (is timingplaymusic built?)"
    exit 1
fi
shopt -s nullglob
debs=("$SCRATCH"/out/*.deb)
if [ "${#debs[@]}" -ne 1 ]; then
    echo "FAIL: expected one .deb, found ${#debs[@]}"
    exit 1
fi
DEB="${debs[0]}"
ARCH="$(dpkg --print-architecture)"
[ "$(basename "$DEB")" = "timingplaymusic_${VERSION}_${ARCH}.deb" ] ||
    fail "package file name is $(basename "$DEB")"
echo "package: $(basename "$DEB"), $(stat -c %s "$DEB") bytes"

# --- file list ---
LIST="$(dpkg-deb -c "$DEB" | awk '{print $1, $6}')"
has_file() { # mode-prefix path
    grep -qx -- "$1[^ ]* \\./$2" <<<"$LIST" || fail "missing in the package: /$2 ($1)"
}
has_file "-rwxr-xr-x" "usr/bin/timingplaymusic"
has_file "-rw-r--r--" "usr/share/applications/timingplaymusic.desktop"
has_file "-rw-r--r--" "usr/share/icons/hicolor/scalable/apps/timingplaymusic.svg"
has_file "-rw-r--r--" "usr/share/doc/timingplaymusic/guide.html"
has_file "-rw-r--r--" "usr/lib/systemd/user/timingplaymusic.service"
outside="$(awk '{print $2}' <<<"$LIST" | grep -v -e '^\./usr/' -e '^\./$')"
[ -z "$outside" ] || fail "files outside /usr: $outside"
grep -q -e '/Data/\?$' -e '/Data/' <<<"$LIST" && fail "the package ships a Data folder"
grep -q '^\./usr/local/' <<<"$(awk '{print $2}' <<<"$LIST")" && fail "the package installs under /usr/local"
metainfo=($(awk '{print $2}' <<<"$LIST" | grep '^\./usr/share/metainfo/.*\.metainfo\.xml$'))
[ "${#metainfo[@]}" -eq 1 ] || fail "expected one AppStream metainfo file, found ${#metainfo[@]}"

# --- control fields ---
field() { dpkg-deb -f "$DEB" "$1"; }
[ "$(field Package)" = "timingplaymusic" ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$VERSION" ] || fail "Version: $(field Version), expected $VERSION"
[ "$(field Architecture)" = "$ARCH" ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = "sound" ] || fail "Section: $(field Section)"
grep -Eq '^[^<]+ <[^@ ]+@[^> ]+>$' <<<"$(field Maintainer)" ||
    fail "Maintainer is not 'Name <address>': $(field Maintainer)"
description="$(field Description)"
[ -n "$(head -n1 <<<"$description")" ] || fail "Description has no summary line"
[ "$(wc -l <<<"$description")" -ge 2 ] || fail "Description has no long description"
depends="$(field Depends)"
for needed in libqt6widgets6 libqt6svg6 libsdl2-mixer-2.0-0 libmpg123-0 libsqlcipher0 libical3 libargon2-1 \
    fonts-noto-cjk qt6-translations-l10n; do
    grep -Eq "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends lacks $needed: $depends"
done

# --- installed files ---
ROOT="$SCRATCH/root"
dpkg-deb -x "$DEB" "$ROOT" || {
    echo "FAIL: dpkg-deb -x"
    exit 1
}
DESKTOP="$ROOT/usr/share/applications/timingplaymusic.desktop"
if [ -f "$DESKTOP" ]; then
    desktop-file-validate "$DESKTOP" || fail "desktop-file-validate"
    entry() { sed -n "s/^$1=//p" "$DESKTOP"; }
    exec_name="$(entry Exec | awk '{print $1}')"
    [ -x "$ROOT/usr/bin/$exec_name" ] || fail "Exec=$exec_name is not an installed program"
    icon="$(entry Icon)"
    icons=("$ROOT"/usr/share/icons/hicolor/*/apps/"$icon".{svg,png})
    [ "${#icons[@]}" -ge 1 ] || fail "Icon=$icon has no file in the hicolor theme"
    [ "$(entry 'Name\[zh_CN\]')" = "澄岚定时播放音乐软件" ] || fail "Chinese Name is $(entry 'Name\[zh_CN\]')"
    grep -qx 'Categories=AudioVideo;Audio;Player;' "$DESKTOP" || fail "Categories"
fi
UNIT="$ROOT/usr/lib/systemd/user/timingplaymusic.service"
if [ -f "$UNIT" ]; then
    grep -qx 'ExecStart=/usr/bin/timingplaymusic --headless' "$UNIT" ||
        fail "the user service does not start /usr/bin/timingplaymusic --headless"
    grep -qx 'WantedBy=default.target' "$UNIT" || fail "the user service is not wanted by default.target"
    if command -v systemd-analyze >/dev/null 2>&1; then
        # The unit names /usr/bin/timingplaymusic: check it against the unpacked tree's program.
        sed "s:/usr/bin/timingplaymusic:$ROOT/usr/bin/timingplaymusic:" "$UNIT" >"$SCRATCH/timingplaymusic.service"
        systemd-analyze verify --man=no "$SCRATCH/timingplaymusic.service" || fail "systemd-analyze verify"
    fi
fi
if [ "${#metainfo[@]}" -eq 1 ]; then
    META="$ROOT/${metainfo[0]#./}"
    appstreamcli validate --no-net "$META" || fail "appstreamcli validate"
    id="$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "$META")"
    [ "$(basename "$META")" = "$id.metainfo.xml" ] || fail "metainfo file name does not match id '$id'"
    grep -q '<launchable type="desktop-id">timingplaymusic.desktop</launchable>' "$META" ||
        fail "metainfo does not launch timingplaymusic.desktop"
fi
if command -v readelf >/dev/null 2>&1 && [ -f "$ROOT/usr/bin/timingplaymusic" ]; then
    readelf -S "$ROOT/usr/bin/timingplaymusic" | grep -q '\.debug_info' &&
        fail "the packaged program is not stripped"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "package checks passed"
