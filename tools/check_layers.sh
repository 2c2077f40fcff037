#!/usr/bin/env bash
# The folders of src/ form a stack; a file may include its own folder and the
# folders below it, never one above. This walks every #include "folder/…" line
# of src/ and fails on the first layer it finds out of order.
#
#   base ← os ← config ← page_policy ← shell ← state ← jobs ← page_records ← app ← commands ← main.cpp
#
# page_policy holds the shell configuration's records and pure page functions, so
# the shell's face and implementations read them; page_policy reads nothing of the
# shell. shell/gtk and shell/headless are the shell's folder.
#
# System calls go through os/: only os and the shell (the platform) include
# the POSIX system headers (unistd.h, fcntl.h, pthread.h, sys/…).
set -euo pipefail
src="${1:-$(dirname "$0")/../src}"
declare -A allowed=(
  [base]="base"
  [os]="base os"
  [config]="base os config"
  [page_policy]="base os page_policy"
  [shell]="base os page_policy shell"
  [state]="base os config page_policy shell state"
  [jobs]="base os config page_policy shell state jobs"
  [page_records]="base os config page_policy shell state jobs page_records"
  [app]="base os config page_policy shell state jobs page_records app"
  [commands]="base os config page_policy shell state jobs page_records app commands"
)
bad=0
while IFS= read -r -d '' file; do
  rel=${file#"$src"/}
  layer=${rel%%/*}
  [[ "$layer" == "$rel" ]] && continue  # main.cpp: the top, may include anything
  if [[ -z "${allowed[$layer]+x}" ]]; then
    echo "$rel: folder '$layer' has no place in the stack (tools/check_layers.sh)"
    bad=1
    continue
  fi
  while IFS= read -r line; do
    target=${line#*\"}
    target=${target%%/*}
    case " ${allowed[$layer]} " in
      *" $target "*) ;;
      *) echo "$rel includes upward: $line"; bad=1 ;;
    esac
  done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[a-z_]+/' "$file" || true)
  if [[ "$layer" != os && "$layer" != shell ]]; then
    while IFS= read -r line; do
      echo "$rel makes system calls of its own (belongs in os/): $line"
      bad=1
    done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]+<(sys/[a-z_]+|unistd|fcntl|pthread|poll|signal|spawn|dirent)\.h>' "$file" || true)
  fi
done < <(find "$src" -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' \) -print0)
if ((bad)); then exit 1; fi
echo "layers: every include points down the stack; system calls stay in os/ and the shell"
