"""quillet-debug: the debugger at the level of BASIC lines (engine, terminal and DAP front ends)."""
