"""Editing Quillet BASIC programs: the program's tokens as the compiler reads
them (lexer), the numbered lines and the jumps between them (model), the
renumbering (renumber, quillet-renum) and the language server (protocol,
server, checker, quillet-lsp; costs sizes the lines for its hovers with
quillet-run's build steps).

Standard library only.
"""
