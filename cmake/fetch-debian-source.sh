#!/usr/bin/env bash
# Fetches and unpacks one Debian source package into a folder of the build,
# from the source lists of this system's own apt sources (each "deb" entry
# read as "deb-src"). apt works on lists, caches and a source list of its own
# inside that folder: the system's configuration and lists stay untouched.
# usage: cmake/fetch-debian-source.sh PACKAGE VERSION FOLDER
#   the source ends up in FOLDER/source (unpacked once; a second call does nothing)
set -euo pipefail
package=$1
version=$2
folder=$3
[ -f "$folder/source/.unpacked-$version" ] && exit 0

apt_dir="$folder/apt"
rm -rf "$apt_dir" "$folder/source" "$folder/download"
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$folder/download"
: >"$apt_dir/sources.list"
shopt -s nullglob
for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$list" ] || continue
  sed -n 's/^[[:space:]]*deb\([[:space:]]\)/deb-src\1/p' "$list" >>"$apt_dir/sources.list"
done
for sources in /etc/apt/sources.list.d/*.sources; do
  # deb822 stanzas: a "Types:" line naming deb names deb-src instead.
  sed 's/^\(Types:.*[[:space:]]\)deb\([[:space:]]\|$\)/\1deb-src\2/; s/^Types:[[:space:]]*deb\([[:space:]]\|$\)/Types: deb-src\1/' \
    "$sources" >"$apt_dir/sources.list.d/$(basename "$sources")"
done

apt_options=(
  -o "Dir::Etc::sourcelist=$apt_dir/sources.list"
  -o "Dir::Etc::sourceparts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
  -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache="
  -o "APT::Sandbox::User=root"
  -o "Acquire::Languages=none"
  -o "Acquire::IndexTargets::deb::Packages::DefaultEnabled=false"
)
apt-get "${apt_options[@]}" -qq update
(cd "$folder/download" && apt-get "${apt_options[@]}" -qq source --download-only "$package=$version" >/dev/null)
dsc=$(ls "$folder/download"/*.dsc)
dpkg-source --no-check -x "$dsc" "$folder/source" >/dev/null
touch "$folder/source/.unpacked-$version"
