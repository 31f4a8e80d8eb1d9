// vintrel-make-bench-db: turns a database file made by vintrel-make-demo-db
// into the benchmarks' catalogue (its account stays as it is).
//   vintrel-make-bench-db FILE [--products N] [--tree TOP,CHILDREN,LEVELS]

#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>

#include "BenchCatalog.h"

int main(int argc, char** argv) {
  try {
    if (argc < 2) throw std::invalid_argument("usage: vintrel-make-bench-db FILE [--products N] [--tree T,C,L]");
    const std::string path = argv[1];
    // Options are read in pairs and applied in the order given, so a repeated option writes its
    // table again.
    for (int i = 2; i < argc; i += 2) {
      const std::string option = argv[i];
      if (i + 1 >= argc) throw std::invalid_argument(option + " needs a value");
      const std::string value = argv[i + 1];
      if (option == "--products") {
        // std::stol throws on text that is not a number or is out of range, and the catch below
        // reports it.
        vintrel::bench::WriteBenchProducts(path, std::stol(value));
      } else if (option == "--tree") {
        int top = 0, children = 0, levels = 0;
        // Any text after the third number is ignored.
        if (std::sscanf(value.c_str(), "%d,%d,%d", &top, &children, &levels) != 3) {
          throw std::invalid_argument("--tree takes TOP,CHILDREN,LEVELS");
        }
        vintrel::bench::WriteBenchTree(path, top, children, levels);
      } else {
        throw std::invalid_argument("unknown option " + option);
      }
    }
  } catch (const std::exception& error) {
    std::cerr << "vintrel-make-bench-db: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
