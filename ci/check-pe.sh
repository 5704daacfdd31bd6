#!/usr/bin/env bash
# Checks the export and import tables of the Windows build against
# the binary interface in include/movmeta/abi.h, reading them with x86_64-w64-mingw32-objdump -p.
# Usage: ci/check-pe.sh [DIR]   (DIR holds movmeta.dll, halvet.dll and,
# when built, movmeta.exe; default build-win). Any difference fails.
set -euo pipefail
dir=${1:-build-win}
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
fail=0
bad() { echo "check-pe: $*" >&2; fail=1; }

# "name rva" for every exported name; forwarders are listed as "name FORWARD".
exports() {
  "$objdump" -p "$1" | awk '
    /^Export Address Table -- Ordinal Base/ { sect = "eat"; next }
    /^\[Ordinal\/Name Pointer\] Table/      { sect = "names"; next }
    /^$/ && sect == "names"                  { sect = "" }
    sect == "eat" && /^\t\[ *[0-9]+\]/ {
      i = $0; sub(/^\t\[ */, "", i); sub(/\].*/, "", i)
      r = $0; sub(/ (Export|Forwarder) RVA.*/, "", r); sub(/.* /, "", r)
      kind = ($0 ~ /Forwarder RVA/) ? "FORWARD" : r
      eat[i + 0] = kind
    }
    sect == "names" && /^\t\[ *[0-9]+\] / {
      i = $0; sub(/^\t\[ */, "", i); sub(/\].*/, "", i)
      print $NF, ((i + 0) in eat ? eat[i + 0] : "NONE")
    }'
}

# "dll name" for every imported name.
imports() {
  "$objdump" -p "$1" | awk '
    /^The Import Tables/ { on = 1; next }
    /^The Export Tables|^The Function Table|^PE File Base Relocations/ { on = 0 }
    on && /DLL Name:/ { dll = $3; next }
    on && dll != "" && /^\t[0-9a-f]+\t/ { print dll, $NF }'
}

system_dll() {  # DLLs every Windows x64 system has
  case "${1,,}" in
    kernel32.dll|msvcrt.dll|ntdll.dll|advapi32.dll|user32.dll|shell32.dll|ucrtbase.dll|api-ms-win-*.dll) return 0 ;;
  esac
  return 1
}

check_format() {
  [ -f "$1" ] || { bad "$1 missing"; return 1; }
  "$objdump" -f "$1" | grep -q 'file format pei-x86-64' || bad "$1 is not a 64-bit x86-64 PE file"
}

# $1 file; other args: DLLs besides the system ones it may import from
check_import_dlls() {
  local f=$1 d; shift
  for d in $(imports "$f" | awk '{print $1}' | sort -u); do
    system_dll "$d" && continue
    local ok=0 a
    for a in "$@"; do [ "${d,,}" = "${a,,}" ] && ok=1; done
    [ $ok -eq 1 ] || bad "$(basename "$f") imports from $d (allowed: system DLLs${*:+ and $*})"
  done
}

expect_same() {  # $1 what, $2 expected lines, $3 actual lines
  if [ "$2" != "$3" ]; then
    bad "$1 differ (- expected, + actual):"
    diff <(echo "$2") <(echo "$3") | grep '^[<>]' | sed 's/^</  -/; s/^>/  +/' >&2 || true
  fi
}

# ---- movmeta.dll ----
dll=$dir/movmeta.dll
if check_format "$dll"; then
  ex=$(exports "$dll")
  want_names="SODummy VwAllocProc VwDoSpecial VwFreeProc VwGetData VwGetInfo VwGetRtns
VwGetSectionData VwLocalDown VwLocalUp VwSetData VwSetSectionData VwSetSoRtn VwSetUser
VwStreamClose VwStreamOpen VwStreamRead VwStreamReadRecord VwStreamSection VwStreamSeek VwStreamTell"
  expect_same "movmeta.dll exports" "$(echo $want_names | tr ' ' '\n' | sort)" "$(awk '{print $1}' <<<"$ex" | sort)"
  grep -q ' FORWARD$\| NONE$' <<<"$ex" && bad "movmeta.dll has forwarded or unmapped exports: $(grep ' FORWARD$\| NONE$' <<<"$ex" | tr '\n' ' ')"
  rva() { awk -v n="$1" '$1 == n {print $2}' <<<"$ex"; }
  for a in VwStreamSeek VwStreamTell; do
    [ -n "$(rva $a)" ] && [ "$(rva $a)" = "$(rva VwDoSpecial)" ] || bad "$a is not VwDoSpecial (RVA $(rva $a) vs $(rva VwDoSpecial))"
  done
  for a in VwStreamReadRecord VwGetSectionData VwSetSectionData; do
    [ -n "$(rva $a)" ] && [ "$(rva $a)" = "$(rva SODummy)" ] || bad "$a is not SODummy (RVA $(rva $a) vs $(rva SODummy))"
  done
  # The 16 functions themselves are 16 different addresses.
  distinct=$(grep -Ev '^(VwStreamSeek|VwStreamTell|VwStreamReadRecord|VwGetSectionData|VwSetSectionData) ' <<<"$ex" | awk '{print $2}' | sort -u | wc -l)
  [ "$distinct" -eq 16 ] || bad "movmeta.dll: the 16 entry points should have 16 different RVAs, not $distinct"

  im=$(imports "$dll")
  check_import_dlls "$dll" halvet.dll
  expect_same "movmeta.dll imports from halvet.dll" "UTGetGlobalOption" "$(awk 'tolower($1) == "halvet.dll" {print $2}' <<<"$im" | sort)"
  for fn in GetProcessHeap HeapAlloc HeapFree; do
    awk -v f="$fn" 'tolower($1) == "kernel32.dll" && $2 == f {found = 1} END {exit !found}' <<<"$im" ||
      bad "movmeta.dll does not import $fn from KERNEL32.dll"
  done
fi

# ---- halvet.dll ----
dll=$dir/halvet.dll
if check_format "$dll"; then
  ex=$(exports "$dll")
  expect_same "halvet.dll exports" "$(printf 'UTGetGlobalOption\nUTSetGlobalOption')" "$(awk '{print $1}' <<<"$ex" | sort)"
  grep -q ' FORWARD$\| NONE$' <<<"$ex" && bad "halvet.dll has forwarded or unmapped exports"
  check_import_dlls "$dll"
fi

# ---- movmeta.exe: loads movmeta.dll at run time, so it does not import it ----
exe=$dir/movmeta.exe
if [ -e "$exe" ] || [ -n "${CHECK_PE_REQUIRE_EXE:-}" ]; then
  check_format "$exe" && check_import_dlls "$exe" halvet.dll
fi

if [ $fail -ne 0 ]; then
  echo "check-pe: FAILED" >&2
  exit 1
fi
echo "check-pe: $dir: movmeta.dll, halvet.dll${exe:+$( [ -e "$exe" ] && echo ", movmeta.exe")}: export and import tables as the binary interface fixes them"
