;;; drive.el --- eglot against menucomp-lsp on a real file  -*- lexical-binding: t -*-
;; Opens the test file in pud-mode, attaches eglot to the server that
;; pud-mode registers, reads the diagnostic back through Flymake, jumps
;; from a reference to its label with xref, corrects the mistake until the
;; error clears and previews the menu with pud-preview-menu. Every wait is for a condition;
;; the bound only turns a hang into a failure.

(package-initialize)  ; Debian's elpa-eglot and its jsonrpc, flymake, xref, project
(require 'eglot)
(load (getenv "PUD_MODE") nil t)

(defvar drive-bound 60 "Seconds any one wait may take before the test fails.")

(defun drive-fail (format-string &rest arguments)
  (message "FAIL: %s" (apply #'format format-string arguments))
  (kill-emacs 1))

(defun drive-wait (what condition)
  "Reads the server's messages until CONDITION holds; fails after the bound."
  (let ((deadline (+ (float-time) drive-bound)))
    (while (not (funcall condition))
      (when (> (float-time) deadline) (drive-fail "no %s within %d s" what drive-bound))
      (accept-process-output nil 0.05))))

(find-file (expand-file-name "edit.pud" (getenv "WORK_DIRECTORY")))
(unless (eq major-mode 'pud-mode) (drive-fail "the file opened in %s, not pud-mode" major-mode))

;; eglot-ensure waits for a command loop that batch Emacs does not run: the
;; connection is made as M-x eglot makes it, from pud-mode's registration.
(apply #'eglot (eglot--guess-contact))
(drive-wait "eglot connection" #'eglot-managed-p)

;; The diagnostic of the misspelt key name, read back through Flymake (which
;; in batch Emacs is started by hand: it waits for a window otherwise).
(flymake-start)
(drive-wait "diagnostic"
            (lambda () (seq-some (lambda (d) (eq (flymake-diagnostic-type d) 'eglot-error))
                                 (flymake-diagnostics))))
(let* ((errors (seq-filter (lambda (d) (eq (flymake-diagnostic-type d) 'eglot-error)) (flymake-diagnostics)))
       (first (car errors))
       (begin (flymake-diagnostic-beg first)))
  (unless (= (length errors) 1) (drive-fail "expected one error, got %d" (length errors)))
  (unless (equal (flymake-diagnostic-text first) "menucomp: Invalid keyname alt-f4")
    (drive-fail "error message: %s" (flymake-diagnostic-text first)))
  (save-excursion
    (goto-char begin)
    (unless (and (= (line-number-at-pos) 2) (= (current-column) 27))
      (drive-fail "error place: %d:%d" (line-number-at-pos) (current-column)))))

;; From the reference button (Quit) on line 3 to Quit: on line 2.
(goto-char (point-min))
(forward-line 2)
(search-forward "button (Qu")
(xref-find-definitions (xref-backend-identifier-at-point (xref-find-backend)))
(unless (and (= (line-number-at-pos) 2) (= (current-column) 0))
  (drive-fail "the jump went to %d:%d" (line-number-at-pos) (current-column)))

;; The key name corrected in the buffer (an incremental change): the error
;; clears, and the menu then compiles for its preview.
(goto-char (point-min))
(search-forward "[alt-f4]")
(replace-match "[a-f4]" t t)
;; Eglot sends changes from an idle timer, which batch Emacs never runs.
(eglot--signal-textDocument/didChange)
(drive-wait "cleared diagnostics"
            (lambda () (flymake-start)
              (not (seq-some (lambda (d) (eq (flymake-diagnostic-type d) 'eglot-error))
                             (flymake-diagnostics)))))
(goto-char (point-min))
(search-forward "Main: menu (item")
(let ((drawing (pud-preview-menu)))
  (unless (and (stringp drawing) (string-prefix-p "Menu Main" drawing) (string-match-p "button(Quit)" drawing))
    (drive-fail "the preview: %S" drawing)))

(eglot-shutdown (eglot-current-server))
(kill-emacs 0)
