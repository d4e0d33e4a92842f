/*
 * Passes the arguments to run_app, whose result becomes the exit code.
 */
#include "lib.h"

int main(int argc, char** argv) { return norvu::run_app(argc, argv); }
