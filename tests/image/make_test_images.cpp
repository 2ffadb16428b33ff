// Writes every test image into the folder given as the one argument, and
// index.txt beside them: one line per image, "name outcome width height",
// outcome being decodes, refused or either (see test_images.h).
#include <cstdio>
#include <string>

#include "test_images.h"

namespace {

const char* OutcomeWord(orvo_test::Outcome outcome) {
  switch (outcome) {
    case orvo_test::Outcome::kDecodes:
      return "decodes";
    case orvo_test::Outcome::kRefused:
      return "refused";
    case orvo_test::Outcome::kEither:
      return "either";
  }
  return "?";
}

bool WriteFile(const std::string& path, const orvo_test::Bytes& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written =
      bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  std::string index;
  for (const orvo_test::TestImage& image : orvo_test::AllTestImages()) {
    if (!WriteFile(folder + "/" + image.name, image.bytes)) {
      std::perror((folder + "/" + image.name).c_str());
      return 1;
    }
    index += image.name + " " + OutcomeWord(image.outcome) + " " +
             std::to_string(image.expected.width) + " " + std::to_string(image.expected.height) +
             "\n";
  }
  // Written last: its date tells the build that the folder is complete.
  if (!WriteFile(folder + "/index.txt", orvo_test::Bytes(index.begin(), index.end()))) {
    std::perror((folder + "/index.txt").c_str());
    return 1;
  }
  return 0;
}
