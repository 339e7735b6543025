#!/usr/bin/env bash
# Runs drive.el in Emacs without a terminal on a copy of the editors' test
# file: pud-mode from editors/emacs, eglot attached to the built server
# (found on PATH, as pud-mode registers it).
# usage: run.sh EMACS MENUCOMP_LSP
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/../neovim/edit.pud" "$work/edit.pud"
PATH="$(dirname "$2"):$PATH" HOME="$work" WORK_DIRECTORY="$work" \
  PUD_MODE="$here/../../../editors/emacs/pud-mode.el" \
  "$1" --batch --no-site-file -l "$here/drive.el" </dev/null
echo "emacs: eglot and the language server passed"
