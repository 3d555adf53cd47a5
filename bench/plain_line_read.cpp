// The yardstick of the whole-process measurements (bench/whole_process.sh): a program that only
// reads a file's lines into strings, the least any loading of it could cost.
//   kelvara_plain_line_read FILE
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kelvara_plain_line_read FILE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  std::printf("%zu lines\n", lines.size());
  return in.bad() ? 1 : 0;
}
