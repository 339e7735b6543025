;;; pud-mode.el --- major mode for menucomp's menu sources (.PUD)  -*- lexical-binding: t -*-

;;; Commentary:
;; Colours for statements, entries, labels, [key] references, strings,
;; numbers and `;' comments, the language server menucomp-lsp for eglot,
;; and `pud-preview-menu', the server's drawing of the menu at point.
;; Put this file on `load-path' and add (require 'pud-mode) to your init file.

;;; Code:

(defvar pud-mode-syntax-table
  (let ((table (make-syntax-table)))
    (modify-syntax-entry ?\; "<" table)
    (modify-syntax-entry ?\n ">" table)
    (modify-syntax-entry ?\" "\"" table)
    (modify-syntax-entry ?' "\"" table)
    (modify-syntax-entry ?_ "w" table)
    table)
  "Syntax table of `pud-mode': `;' comments, strings in either quote.")

(defconst pud-font-lock-keywords
  `((,(regexp-opt '("sensitivity" "hysteresis" "reversevideo" "fixedmenu" "menucenter" "enablebeep"
                    "enablekbdint" "novicemode" "expertmode" "exitmenu" "comment" "cursor" "button"
                    "menu" "mouse")
                  'words)
     . font-lock-keyword-face)
    (,(regexp-opt '("title" "footer" "width" "item" "keys" "left" "right" "up" "down" "middle") 'words)
     . font-lock-builtin-face)
    (,(regexp-opt '("yes" "no") 'words) . font-lock-constant-face)
    ("\\<\\([A-Za-z_][A-Za-z0-9_]*\\):" 1 font-lock-function-name-face)
    ("\\[[^]\n]*\\]" . font-lock-constant-face))
  "What `pud-mode' colours.")

;;;###autoload
(define-derived-mode pud-mode prog-mode "PUD"
  "Major mode for menu sources compiled by menucomp."
  (setq-local comment-start "; ")
  (setq-local comment-end "")
  (setq-local font-lock-keywords-case-fold-search t)
  (setq-local font-lock-defaults '(pud-font-lock-keywords nil t)))

;;;###autoload
(add-to-list 'auto-mode-alist '("\\.[pP][uU][dD]\\'" . pud-mode))

(with-eval-after-load 'eglot
  (add-to-list 'eglot-server-programs '(pud-mode . ("menucomp-lsp"))))

(declare-function eglot-current-server "eglot")
(declare-function eglot-execute-command "eglot")
(declare-function eglot--path-to-uri "eglot")
(declare-function eglot--pos-to-lsp-position "eglot")

(defun pud-preview-menu ()
  "Show the menu statement at point as menuview draws it.
Asks menucomp-lsp for its preview command; the drawing appears as the
server's message and is returned.  The source must compile."
  (interactive)
  (let ((server (and (fboundp 'eglot-current-server) (eglot-current-server))))
    (unless server (user-error "No language server here: start one with M-x eglot"))
    (eglot-execute-command server "menucomp.preview"
                           (vector (eglot--path-to-uri buffer-file-name) (eglot--pos-to-lsp-position)))))

(provide 'pud-mode)
;;; pud-mode.el ends here
