/*
 * Hands the process arguments to program_main and returns its result as the exit status.
 */
#include "orrin/vale/program/entry.hpp"

int main(int argc, char** argv) { return orrin::vale::app::program_main(argc, argv); }
