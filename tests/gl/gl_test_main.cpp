// The main of the real-OpenGL test programs: GoogleTest's, except that the
// program ends as soon as the results are printed, without the exit
// handlers of the OpenGL driver.
//
// The renderer keeps its contexts to the end of the process by design, and
// some drivers' exit handlers crash or hang while a context they serve is
// alive (zink, when lavapipe is still compiling a shader): the tests'
// results must not hang on that.
#include <stdio.h>
#include <stdlib.h>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  fflush(stdout);
  fflush(stderr);
  _Exit(result);
}
