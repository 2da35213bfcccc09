#include <string>
#include <vector>

#include "CLI/Korvessarc.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv, argv + argc);
    veltrana::cli::Korvessarc program;
    return program.run(arguments);
}
