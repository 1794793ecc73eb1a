// The process environment: the parent's, where the host leaves the node number, and the
// program's own, which holds PATH.
#ifndef TROVEX_PLATFORM_ENVIRONMENT_H_
#define TROVEX_PLATFORM_ENVIRONMENT_H_

#include <string>
#include <vector>

namespace trovex {

// The parent process's environment entries ("NAME=value") in stored order; no entries when
// it cannot be read.
std::vector<std::string> ParentEnvironment();
// The program's own environment entries in stored order.
std::vector<std::string> OwnEnvironment();

}  // namespace trovex

#endif  // TROVEX_PLATFORM_ENVIRONMENT_H_
