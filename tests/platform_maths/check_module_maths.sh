#!/usr/bin/env bash
# Checks a built module for platform maths on its sound path.
#   check_module_maths.sh imports FILE   fails when FILE (an ELF shared object
#       or a Windows DLL) imports sin, cos, asin, pow, exp, log, or their
#       float (f) or long double (l) forms, or sincos; or links one of them
#       in, as MinGW does with its own libm (found through the symbol table,
#       so only in files that are not stripped)
#   check_module_maths.sh x87 FILE       fails when FILE's code contains x87
#       floating-point instructions (only meaningful for x86 builds; other
#       architectures pass with a note)
# Exit status: 0 clean, 1 violation found, 2 the file could not be read.
# Needs binutils (readelf, objdump); the DLL path reads the import table
# with objdump -p, so a MinGW build can call it on "quor tobrin.dll".
set -euo pipefail

forbidden_maths='sin cos asin pow exp log sincos'

fail_unreadable() { echo "check_module_maths: $1" >&2; exit 2; }

# The file format objdump reports, e.g. elf64-x86-64, pei-i386, pei-x86-64.
file_format() {
  local format
  format=$(objdump -f "$1" 2>/dev/null | sed -n 's/.*file format \(.*\)$/\1/p' | head -n 1)
  [[ -n "$format" ]] || fail_unreadable "$1: not an object file objdump can read"
  echo "$format"
}

# Imported symbol names of an ELF file, one a line, version suffixes cut.
elf_imports() {
  readelf --wide --dyn-syms "$1" |
    awk '$7 == "UND" && $8 != "" { name = $8; sub(/@.*/, "", name); print name }'
}

# Imported function names of a PE file (DLL or EXE), one a line: the member
# names listed under each "DLL Name:" of objdump's import tables.
pe_imports() {
  objdump -p "$1" | awk '
    /^\tDLL Name:/ { in_dll = 1; next }
    in_dll && /^[[:space:]]*$/ { in_dll = 0; next }
    in_dll && $1 ~ /^[0-9a-fA-F]+$/ && $2 ~ /^[0-9]+$/ && NF >= 3 { print $3 }'
}

# Functions an ELF file defines in its symbol tables, one a line.
elf_defined_functions() {
  readelf --wide --syms "$1" | awk '$4 == "FUNC" && $7 != "UND" { name = $8; sub(/@.*/, "", name); print name }'
}

# Functions a PE file defines in its COFF symbol table (empty when
# stripped), one a line; 32-bit x86 names lose their leading underscore.
pe_defined_functions() {
  local strip_underscore=$2
  objdump -t "$1" 2>/dev/null | awk -v strip="$strip_underscore" '
    /\(sec +[1-9][0-9]*\)/ && /\(ty +20\)/ { name = $NF; if (strip) sub(/^_/, "", name); print name }'
}

# The forbidden names found in the list on standard input.
forbidden_in() {
  local list name base suffix
  list=$(cat)
  for base in $forbidden_maths; do
    for suffix in '' f l; do
      name=$base$suffix
      # glibc also has finite-only entry points, e.g. __exp_finite.
      if grep -qxE "($name|__${name}_finite)" <<<"$list"; then echo "$name"; fi
    done
  done
}

check_imports() {
  local file=$1 format imports defined
  format=$(file_format "$file")
  case "$format" in
    elf*)
      imports=$(elf_imports "$file")
      defined=$(elf_defined_functions "$file") ;;
    pe*)
      imports=$(pe_imports "$file")
      defined=$(pe_defined_functions "$file" "$([[ $format == *i386* ]] && echo 1)") ;;
    *) fail_unreadable "$file: unknown file format $format" ;;
  esac
  local imported linked status=0
  imported=$(forbidden_in <<<"$imports" | tr '\n' ' ')
  linked=$(forbidden_in <<<"$defined" | tr '\n' ' ')
  if [[ -n "$imported" ]]; then echo "$file imports platform maths: ${imported% }"; status=1; fi
  if [[ -n "$linked" ]]; then echo "$file links in platform maths: ${linked% }"; status=1; fi
  [[ $status -eq 0 ]] || return 1
  local defined_count=0
  [[ -n "$defined" ]] && defined_count=$(wc -l <<<"$defined")
  echo "$file: no platform maths imported or linked in ($(wc -l <<<"$imports") imports and $defined_count defined functions read, format $format)"
}

# x87 instructions: every mnemonic that starts with f in Intel syntax and
# is not an SSE/AVX one (those never start with f), apart from fxsave,
# fxrstor and their 64-bit forms, which save and restore register state and
# occur in no compiled arithmetic.
check_x87() {
  local file=$1 format listing hits
  format=$(file_format "$file")
  case "$format" in
    *i386* | *x86-64*) ;;
    *) echo "$file: format $format is not x86; no x87 to look for"; return 0 ;;
  esac
  listing=$(objdump -d --no-show-raw-insn -M intel "$file") || fail_unreadable "$file: objdump -d failed"
  hits=$(awk -F'\t' '
    /^[[:space:]]*[0-9a-f]+:/ && NF >= 2 {
      split($2, words, " "); mnemonic = words[1]
      if (mnemonic ~ /^(rep|lock|data16|addr32|notrack|bnd)$/) mnemonic = words[2]
      if (mnemonic ~ /^f/ && mnemonic !~ /^fx(save|rstor)(64)?$/) print $0
    }' <<<"$listing")
  if [[ -n "$hits" ]]; then
    echo "$file contains x87 instructions ($(wc -l <<<"$hits") found), for example:"
    head -n 10 <<<"$hits"
    return 1
  fi
  echo "$file: no x87 instructions in $(grep -c '^[[:space:]]*[0-9a-f]*:' <<<"$listing") instructions (format $format)"
}

[[ $# -eq 2 ]] || { echo "usage: $0 imports|x87 FILE" >&2; exit 2; }
[[ -r "$2" ]] || fail_unreadable "$2: cannot read"
case "$1" in
  imports) check_imports "$2" ;;
  x87) check_x87 "$2" ;;
  *) echo "usage: $0 imports|x87 FILE" >&2; exit 2 ;;
esac
