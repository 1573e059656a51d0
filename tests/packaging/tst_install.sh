#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what lands there: exactly the three programs,
# the desktop entry with the window's icon, the manual pages and the package's documents; one version
# printed by every program, without a display; a valid desktop entry that starts the window and shows
# its icon; manual pages that describe every option the programs' --help lists.
# Usage: tst_install.sh CMAKE BUILD_DIR SOURCE_DIR PROJECT_VERSION
set -euo pipefail
cmake="$1"
build="$2"
source="$3"
release="$4"

prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

"$cmake" --install "$build" --prefix "$prefix" >/dev/null

expected="bin/orvel-sim
bin/orvel-tool
bin/orvelctl
share/applications/orvel-tool.desktop
share/doc/orvel-tool/changelog.gz
share/doc/orvel-tool/copyright
share/icons/hicolor/64x64/apps/orvel-tool.png
share/man/man1/orvel-sim.1.gz
share/man/man1/orvel-tool.1.gz
share/man/man1/orvelctl.1.gz"
installed="$(cd "$prefix" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)"
if [ "$installed" != "$expected" ]; then
    fail "installed files differ from the expected ones (< expected, > installed):"
    diff <(echo "$expected") <(echo "$installed") >&2 || true
fi

# The version the build stamped; a release's, or that with the commit appended.
version="$(sed -n 's/^set(ORVEL_VERSION "\(.*\)")$/\1/p' "$build/version/orvel_version.cmake")"
case "$version" in
"$release" | "$release"+*) ;;
*) fail "the stamped version \"$version\" does not start with the project's $release" ;;
esac
for program in orvel-tool orvelctl orvel-sim; do
    if ! said="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/$program" --version 2>&1)"; then
        fail "$program --version failed: $said"
    elif [ "$said" != "$program $version" ]; then
        fail "$program --version said \"$said\", not \"$program $version\""
    fi
done

desktop="$prefix/share/applications/orvel-tool.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate refuses $desktop"
entry() {
    sed -n "s/^$1=//p" "$desktop"
}
[ -x "$prefix/bin/$(entry Exec)" ] || fail "the desktop entry starts \"$(entry Exec)\", which is not installed"
icon="$prefix/share/icons/hicolor/64x64/apps/$(entry Icon).png"
cmp -s "$icon" "$source/rcs/icons/app.png" || fail "the desktop entry's icon $icon is not the window's rcs/icons/app.png"
grep -q ':/rcs/icons/app.png' "$source/app/MainWindow.ui" || fail "the window's form does not show rcs/icons/app.png"

# Every option --help lists is in the manual page (the window answers --help on standard error).
for program in orvel-tool orvelctl orvel-sim; do
    help="$(QT_QPA_PLATFORM=offscreen "$prefix/bin/$program" --help 2>&1)" || true
    page="$(gzip -dc "$prefix/share/man/man1/$program.1.gz" | sed 's/\\-/-/g')"
    options="$(grep -o -- '--[a-z][a-z-]*' <<<"$help" | sort -u)"
    [ -n "$options" ] || fail "$program --help lists no options"
    for option in $options; do
        grep -qF -- "$option" <<<"$page" || fail "the manual page of $program does not describe $option"
    done
done

exit $((failures > 0))
