// kelvara-batch: load a photometry file, time its minima and write the results file, in one call
// (see core/batch_command.h for the options).
#include <iostream>
#include <string>
#include <vector>

#include "core/batch_command.h"

int main(int argc, char* argv[]) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return kelvara::BatchCommand(arguments, std::cout, std::cerr);
}
