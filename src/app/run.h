// The program as a whole: command line, terminal, start-up, browser.
#pragma once

namespace qelt {

int runProgram(int argc, char** argv);

}  // namespace qelt
