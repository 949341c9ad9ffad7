"""Editing Quillet BASIC programs: the program's tokens as the compiler reads
them (lexer), the numbered lines and the jumps between them (model), the
renumbering (renumber, quillet-renum) and the language server (protocol,
server, checker, quillet-lsp).

Standard library only.
"""
