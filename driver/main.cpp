/*
 * Hands the command line and the standard streams to the compiler and returns its status.
 */
#include <cstdio>

#include "compiler.h"

int main(int argc, char** argv) { return quillet::run_compiler(argc, argv, stdout, stderr); }
