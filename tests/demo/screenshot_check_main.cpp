// Checks a screenshot of the demo (see screenshot_probes.h): the Windows
// configuration's check, run under Wine after the Windows demo.
//   demo_screenshot_check FILE   exit 0 when FILE shows the scene
#include <stdio.h>

#include "screenshot_probes.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fputs("usage: demo_screenshot_check FILE\n", stderr);
    return 2;
  }
  std::vector<std::string> differences = CheckDemoScreenshot(argv[1]);
  for (const std::string& difference : differences) fprintf(stderr, "%s\n", difference.c_str());
  if (!differences.empty()) return 1;
  printf("%s shows the scene\n", argv[1]);
  return 0;
}
