/*
 * Process entry point that hands its arguments to startUp and returns its result as the exit code.
 */
#include "app/StartUp.h"

int main(int argc, char** argv) { return vintrel::startUp(argc, argv); }
