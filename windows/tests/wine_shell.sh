# shellcheck shell=bash
# What the Windows tests' scripts share when they drive Wine; they source
# this file and set `wine` to the Wine loader before reading the registry.

# A Unix path as Wine's programs take it: Z: is the whole Unix file system
# in every Wine prefix.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# A failed check is printed and sets $failed, the script's exit status.
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# The data of one value as reg query prints it, or nothing when it is absent.
value() {  # value KEY NAME [/reg:32]   (NAME "" for the default value)
  local name=(/v "$2")
  [ -z "$2" ] && name=(/ve)
  "$wine" reg query "$1" "${name[@]}" ${3:+"$3"} 2>/dev/null | tr -d '\r' |
    sed -n 's/^ \{4\}.* \{4\}REG_[A-Z_]* \{4\}//p'
}

key_exists() {  # key_exists KEY [/reg:32]
  "$wine" reg query "$1" ${2:+"$2"} >/dev/null 2>&1
}
