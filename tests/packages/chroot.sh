# shellcheck shell=bash
# Clean Debian systems for the package tests, sourced by them: a base made
# once by debootstrap and kept in build/chroots/ between runs, and for each
# run a fresh copy of it, thrown away afterwards. What a run mounts (/proc,
# the checkout read-only at /src, the kept downloads) it mounts in a mount
# namespace of its own, which ends with the run however the run ends: the
# machine's own mounts, packages and files are never touched.
# Needs root, debootstrap and unshare.

chroots=$(pwd)/build/chroots
export DEBIAN_FRONTEND=noninteractive

# The archives this machine's apt sources name, which are the ones it can
# reach: "SUITE URI" a line, as apt reads the sources (one-line and deb822
# files, any mirror path), without needing their lists downloaded first.
apt_archives() {
  apt-get indextargets --no-release-info --format '$(TARGET_OF) $(RELEASE) $(REPO_URI)' |
    awk '$1 == "deb" { sub("/$", "", $3); print $2, $3 }' | sort -u
}

# sources_for RELEASE: the lines of a sources.list for RELEASE from the
# machine's own archives: its main archive for RELEASE, and for
# RELEASE-updates and RELEASE-security the archives that serve the
# machine's own release's, where it has them.
sources_for() {
  local release=$1 own archives main
  own=$(. /etc/os-release && echo "$VERSION_CODENAME")
  archives=$(apt_archives)
  main=$(awk -v suite="$own" '$1 == suite { print $2; exit }' <<<"$archives")
  if [ -z "$main" ]; then
    echo "package test: none of this machine's apt sources serves $own (apt-get indextargets lists:" \
      "${archives:-nothing}); a Debian system is made from the machine's own archive" >&2
    return 1
  fi
  echo "deb $main $release main"
  local suffix uri
  for suffix in updates security; do
    uri=$(awk -v suite="$own-$suffix" '$1 == suite { print $2; exit }' <<<"$archives")
    [ -z "$uri" ] || echo "deb $uri $release-$suffix main"
  done
}

# in_namespace COMMAND...: runs COMMAND in a private mount namespace.
in_namespace() {
  unshare --mount --propagation private -- "$@"
}

# make_base RELEASE TOOL...: build/chroots/RELEASE-base, a minimal RELEASE
# with its updates and TOOL... installed, made unless it exists with them.
make_base() {
  local release=$1 base=$chroots/$1-base
  shift
  local wanted="$release: $*"
  [ "$(cat "$base/.made-for" 2>/dev/null)" = "$wanted" ] && return 0
  local sources mirror
  sources=$(sources_for "$release") || return 1
  mirror=$(sed -n '1s/^deb \([^ ]*\) .*/\1/p' <<<"$sources")
  echo "== making a $release system in $base (debootstrap, $mirror)"
  rm -rf "$base" "$base.partial"
  mkdir -p "$chroots"
  in_namespace debootstrap --variant=minbase "$release" "$base.partial" "$mirror" >"$chroots/$release-debootstrap.log" 2>&1 ||
    { echo "package test: debootstrap of $release from $mirror failed:" >&2
      tail -n 20 "$chroots/$release-debootstrap.log" >&2; return 1; }
  echo "$sources" >"$base.partial/etc/apt/sources.list"
  # No service starts inside: the packages are installed, never run as daemons.
  printf '#!/bin/sh\nexit 101\n' >"$base.partial/usr/sbin/policy-rc.d"
  chmod 755 "$base.partial/usr/sbin/policy-rc.d"
  in_chroot "$base.partial" "apt-get update -q && apt-get -y -q dist-upgrade && apt-get install -y -q --no-install-recommends $*" \
    >"$chroots/$release-tools.log" 2>&1 || { tail -n 20 "$chroots/$release-tools.log" >&2; return 1; }
  echo "$wanted" >"$base.partial/.made-for"
  mv "$base.partial" "$base"
}

# fresh_copy RELEASE: prints the folder of a fresh copy of RELEASE's base.
fresh_copy() {
  local run=$chroots/$1-run
  rm -rf "$run"
  cp -a "$chroots/$1-base" "$run"
  cp /etc/resolv.conf "$run/etc/resolv.conf"
  echo "$run"
}

# in_chroot ROOT SCRIPT: runs the bash SCRIPT as root in ROOT, with /proc,
# the checkout at /src (read-only) and the release's kept downloads, and an
# environment of its own.
in_chroot() {
  local root=$1 script=$2 release archives
  release=$(basename "$root")
  archives=$chroots/archives-${release%%-*}
  mkdir -p "$archives/partial"
  in_namespace bash -c '
    set -e
    root=$1 archives=$2 source=$3 script=$4
    mkdir -p "$root/src"
    mount -t proc proc "$root/proc"
    mount --bind "$source" "$root/src"
    mount -o remount,bind,ro "$root/src"
    mount --bind "$archives" "$root/var/cache/apt/archives"
    exec chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
      DEBIAN_FRONTEND=noninteractive bash -c "$script"
  ' in_chroot "$root" "$archives" "$(pwd)" "$script"
}
