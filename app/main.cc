#include "app/run_driver.h"
#include "platform/console.h"
#include "platform/env.h"

int main(int argc, char** argv) {
  trovex::OpenStandardStreams();
  return trovex::RunTrovex(trovex::SystemEnv(), trovex::CommandLineArgument(argc, argv)).exit_code;
}
