-- Drives Neovim's own LSP client against menucomp-lsp on a real file:
-- diagnostics read back through Neovim's API, completion inside [, a jump to
-- a label's definition, a rename, the key name corrected (an incremental
-- change), the preview of the menu from its code lens, and the written file
-- compiled with the real menucomp.
-- Every wait is for a condition; the bound only turns a hang into a failure.
local server = os.getenv("LSP_PROGRAM")
local menucomp = os.getenv("MENUCOMP_PROGRAM")
local directory = os.getenv("WORK_DIRECTORY")
local bound = 60000

local function fail(message)
  io.stderr:write("FAIL: " .. message .. "\n")
  vim.cmd("cquit 1")
end

local function check(condition, message)
  if not condition then fail(message) end
end

vim.cmd("edit " .. directory .. "/edit.pud")
local buffer = vim.api.nvim_get_current_buf()
local clientId = vim.lsp.start_client({ name = "menucomp-lsp", cmd = { server }, root_dir = directory })
check(clientId ~= nil, "the server did not start")
vim.lsp.buf_attach_client(buffer, clientId)
local client = vim.lsp.get_client_by_id(clientId)

-- The diagnostic of the mistake, with its note.
check(vim.wait(bound, function() return #vim.diagnostic.get(buffer) > 0 end, 10), "no diagnostics came")
local diagnostics = vim.diagnostic.get(buffer, { severity = vim.diagnostic.severity.ERROR })
check(#diagnostics == 1, "expected one error, got " .. #diagnostics)
check(diagnostics[1].message == "Invalid keyname alt-f4", "error message: " .. diagnostics[1].message)
check(diagnostics[1].lnum == 1 and diagnostics[1].col == 27, "error place: " .. diagnostics[1].lnum .. ":" .. diagnostics[1].col)
local notes = vim.diagnostic.get(buffer, { severity = vim.diagnostic.severity.INFO })
check(#notes == 1 and notes[1].message == "did you mean [a-f4]?", "the did-you-mean note is missing")

local function request(method, params)
  local replies = client.request_sync(method, params, bound, buffer)
  check(replies ~= nil and replies.err == nil, method .. " failed")
  return replies.result
end
local document = { uri = vim.uri_from_bufnr(buffer) }

-- Completion right after the [ offers a-f4 with its codes.
local completion = request("textDocument/completion", { textDocument = document, position = { line = 1, character = 21 } })
local found = nil
for _, item in ipairs(completion.items) do
  if item.label == "a-f4" then found = item end
end
check(found ~= nil and found.detail == "scan code 6Bh, character 00h", "a-f4 is not offered inside [")

-- From the reference button (Quit) on line 3 to its definition on line 2.
vim.api.nvim_win_set_cursor(0, { 3, 34 })
local locations = request("textDocument/definition", vim.lsp.util.make_position_params())
check(locations ~= nil and #locations == 1, "no definition")
vim.lsp.util.jump_to_location(locations[1], client.offset_encoding)
local cursor = vim.api.nvim_win_get_cursor(0)
check(cursor[1] == 2 and cursor[2] == 0, "the jump went to " .. cursor[1] .. ":" .. cursor[2])

-- Quit renamed to Leave everywhere.
local edit = request("textDocument/rename", { textDocument = document, position = { line = 1, character = 1 }, newName = "Leave" })
vim.lsp.util.apply_workspace_edit(edit, client.offset_encoding)
local lines = vim.api.nvim_buf_get_lines(buffer, 0, -1, true)
check(lines[2] == "Leave: button (keys ([alt-f4]))", "line 2 after the rename: " .. lines[2])
check(lines[3] == "Main: menu (item ('Quit' button (Leave)))", "line 3 after the rename: " .. lines[3])
check(lines[5] == "mouse (left (Leave) right (Popup))", "line 5 after the rename: " .. lines[5])

-- The key name corrected in the buffer: the diagnostics clear.
vim.api.nvim_buf_set_text(buffer, 1, 22, 1, 25, { "a" })
check(vim.wait(bound, function() return #vim.diagnostic.get(buffer) == 0 end, 10), "the diagnostics did not clear")

-- The lens over the menu runs the preview: menuview's drawing of the menu.
local lenses = request("textDocument/codeLens", { textDocument = document })
check(#lenses == 1 and lenses[1].command.title == "Preview menu Main", "no lens over the menu")
local drawing = request("workspace/executeCommand", lenses[1].command)
check(type(drawing) == "string" and drawing:find("Menu Main", 1, true) == 1
      and drawing:find("Quit", 1, true) ~= nil and drawing:find("button(Leave)", 1, true) ~= nil,
      "the preview: " .. vim.inspect(drawing))

-- The edited file compiles.
vim.cmd("write")
local output = vim.fn.system({ menucomp, directory .. "/edit.pud", "-o", directory .. "/EDIT.COM" })
check(vim.v.shell_error == 0, "menucomp failed:\n" .. output)
check(vim.fn.filereadable(directory .. "/EDIT.COM") == 1, "EDIT.COM was not written")
vim.lsp.stop_client(clientId)
vim.cmd("qall!")
