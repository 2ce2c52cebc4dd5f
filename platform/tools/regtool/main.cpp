/*
 * Hands the command line to regtoolMain and exits with its code.
 */
#include "Regtool.h"

int main(int argc, char** argv) { return platform::regtoolMain(argc, argv); }
