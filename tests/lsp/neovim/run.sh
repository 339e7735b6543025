#!/usr/bin/env bash
# Runs drive.lua in headless Neovim on a copy of edit.pud, then syntax.lua on
# the Vim files of editors/vim.
# usage: run.sh NVIM MENUCOMP_LSP MENUCOMP
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/edit.pud" "$work/edit.pud"
LSP_PROGRAM="$2" MENUCOMP_PROGRAM="$3" WORK_DIRECTORY="$work" \
  "$1" --headless --clean -u NONE -c "luafile $here/drive.lua" </dev/null
echo "neovim: the language server passed"
# The syntax files, as an installed runtime directory.
touch "$work/EDIT.PUD"
WORK_DIRECTORY="$work" "$1" --headless --clean --cmd "set runtimepath^=$here/../../../editors/vim" \
  -c "filetype plugin on" -c "syntax on" -c "luafile $here/syntax.lua" </dev/null
echo "neovim: the syntax files passed"
