#include "app/run.h"

#include <cstdio>

namespace qelt {

int runProgram(int, char**) {
    std::puts("qelt: start-up arrives with the foundation work");
    return 0;
}

}  // namespace qelt
