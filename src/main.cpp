// qelt: an examiner for 48K ZX Spectrum memory snapshots.
#include "app/run.h"

int main(int argc, char** argv) { return qelt::runProgram(argc, argv); }
