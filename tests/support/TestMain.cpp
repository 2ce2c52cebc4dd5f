// The main of every test program: the program runs in a fresh folder of its own (OwnFolder.h).
#include <gtest/gtest.h>

#include <cstdio>

#include "OwnFolder.h"

int main(int argc, char** argv) {
  // Before GoogleTest starts: the generators of parameterised tests already run while it parses its flags.
  OwnFolder own;
  if (!own.made()) {
    std::fprintf(stderr, "cannot create the test program's own folder\n");
    return 1;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
