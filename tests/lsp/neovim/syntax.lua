-- The Vim syntax and filetype files, loaded from editors/vim as an installed
-- runtime directory: a .PUD file gets the pud filetype and each part of a
-- line its colour group.
local function fail(message)
  io.stderr:write("FAIL: " .. message .. "\n")
  vim.cmd("cquit 1")
end
vim.cmd("edit " .. os.getenv("WORK_DIRECTORY") .. "/EDIT.PUD")
if vim.bo.filetype ~= "pud" then fail("filetype " .. vim.bo.filetype) end
local line = 'Quit: BUTTON (keys ([a-f4] "x")) ; done'
vim.api.nvim_buf_set_lines(0, 0, -1, true, { line })
local expected = { [1] = "pudLabel", [7] = "pudStatement", [15] = "pudEntry", [21] = "pudKey", [28] = "pudString",
                   [35] = "pudComment" }
for column, group in pairs(expected) do
  local found = vim.fn.synIDattr(vim.fn.synID(1, column, 1), "name")
  if found ~= group then fail("column " .. column .. ": " .. found .. ", not " .. group) end
end
vim.cmd("qall!")
