#include "app/run_driver.h"

int main(int argc, char** argv) { trovex::RunTrovex(trovex::CommandLineArgument(argc, argv)); }
