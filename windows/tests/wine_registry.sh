# Reads Wine's registry for the Windows tests' scripts, which source this
# file after setting `wine` to the Wine loader to use.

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
