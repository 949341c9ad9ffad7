-- Neovim's own LSP client driving quillet-lsp on the program given as the
-- buffer: the diagnostics, a definition, a hover and the edits of a rename,
-- and the Vim files' filetype and highlighting, written as JSON to
-- $QUILLET_NVIM_OUT for nvim_client_test.py to judge.
local out = {}
local bufnr = vim.api.nvim_get_current_buf()
local wait = 20000

out.filetype = vim.bo.filetype
out.syntax = {}
for _, place in ipairs(vim.fn.json_decode(os.getenv('QUILLET_NVIM_SYNTAX'))) do
  local id = vim.fn.synID(place[1], place[2], 1)
  table.insert(out.syntax, vim.fn.synIDattr(id, 'name'))
end

local client_id = vim.lsp.start_client({
  name = 'quillet',
  cmd = vim.fn.json_decode(os.getenv('QUILLET_LSP_COMMAND')),
  root_dir = vim.fn.expand('%:p:h'),
})
vim.lsp.buf_attach_client(bufnr, client_id)
local client = vim.lsp.get_client_by_id(client_id)
vim.wait(wait, function() return #vim.diagnostic.get(bufnr) > 0 end, 50)

out.diagnostics = {}
for _, found in ipairs(vim.diagnostic.get(bufnr)) do
  table.insert(out.diagnostics, {found.lnum, found.col, found.end_col, found.severity,
                                 found.message})
end
table.sort(out.diagnostics, function(a, b) return a[1] < b[1] end)

-- Ask at a place given as {line, column}, both counted from 1 and 0 as Vim does.
local function ask(method, place, extra)
  vim.api.nvim_win_set_cursor(0, place)
  local params = vim.lsp.util.make_position_params()
  for key, value in pairs(extra or {}) do params[key] = value end
  local answer = client.request_sync(method, params, wait, bufnr)
  return answer and (answer.result or answer.err)
end

local places = vim.fn.json_decode(os.getenv('QUILLET_NVIM_PLACES'))
local definition = ask('textDocument/definition', places.definition)
out.definition = definition and definition.range
local hover = ask('textDocument/hover', places.hover)
out.hover = hover and hover.contents and hover.contents.value
local rename = ask('textDocument/rename', places.rename, {newName = '500'})
if rename and rename.changes then
  vim.lsp.util.apply_workspace_edit(rename, client.offset_encoding)
  vim.cmd('write')
end
out.renamed = vim.api.nvim_buf_get_lines(bufnr, 0, -1, false)

-- :compiler quillet and :make fill the quickfix list from quillet-check.
vim.cmd('compiler quillet')
vim.bo.makeprg = vim.fn.fnameescape(os.getenv('QUILLET_CHECKER')) .. ' %:S'
vim.cmd('silent make')
out.quickfix = {}
for _, item in ipairs(vim.fn.getqflist()) do
  table.insert(out.quickfix, {item.lnum, item.type, item.text})
end

-- A .bas file that does not begin with a line number is some other BASIC.
vim.cmd('edit ' .. vim.fn.fnameescape(os.getenv('QUILLET_NVIM_OTHER')))
out.other_filetype = vim.bo.filetype

vim.fn.writefile({vim.fn.json_encode(out)}, os.getenv('QUILLET_NVIM_OUT'))
client.stop()
vim.wait(2000, function() return client.is_stopped() end, 50)
vim.cmd('qa!')
