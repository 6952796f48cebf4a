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

# The machine's own Debian mirror, which is also the one it can reach.
debian_mirror() {
  local mirror
  mirror=$(cat /etc/apt/sources.list.d/*.sources /etc/apt/sources.list 2>/dev/null |
    sed -nE 's,^(URIs:|deb)[[:space:]]+(\[[^]]*\][[:space:]]+)?(https?://[^[:space:]]+/debian)/?([[:space:]].*)?$,\3,p' | head -1)
  echo "${mirror:-http://deb.debian.org/debian}"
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
  local mirror
  mirror=$(debian_mirror)
  echo "== making a $release system in $base (debootstrap, $mirror)"
  rm -rf "$base" "$base.partial"
  mkdir -p "$chroots"
  in_namespace debootstrap --variant=minbase "$release" "$base.partial" "$mirror" >"$chroots/$release-debootstrap.log" 2>&1 ||
    { tail -n 20 "$chroots/$release-debootstrap.log" >&2; return 1; }
  local security
  security=$(dirname "$mirror")/debian-security
  cat >"$base.partial/etc/apt/sources.list" <<EOF
deb $mirror $release main
deb $mirror $release-updates main
deb $security $release-security main
EOF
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
