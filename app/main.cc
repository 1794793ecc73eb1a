#include "app/run_driver.h"
#include "platform/env.h"

int main(int argc, char** argv) {
  return trovex::RunTrovex(trovex::SystemEnv(), trovex::CommandLineArgument(argc, argv)).exit_code;
}
