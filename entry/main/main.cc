#include "entry/entry.h"

int main(int argc, char** argv) { return vs::run_program(argc, argv); }
