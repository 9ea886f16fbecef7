// The program entry: the command-line words in, the exit code out.
#include <string>
#include <vector>

#include "app/program.h"

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  return kiosdeck::app::run_program(words);
}
