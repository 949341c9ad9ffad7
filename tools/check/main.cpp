/*
 * Hands the arguments and the standard streams to run_checker, whose result becomes the exit
 * status.
 */
#include <cstdio>

#include "check_run.h"

int main(int argc, char** argv) { return quillet::check::run_checker(argc, argv, stdout, stderr); }
