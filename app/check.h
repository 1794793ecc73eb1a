// trovex --check: a dry run for the sysop. It reads what a run would read and tells, in plain
// lines, what it found and what the run would do, changing no file and taking only shared
// holds, never waited for.
#ifndef TROVEX_APP_CHECK_H_
#define TROVEX_APP_CHECK_H_

#include <string>

#include "platform/env.h"

namespace trovex {

// Writes the report to *out. Gives 0 when a run would record the call, 1 when it would not.
int CheckInstallation(const Env& env, const std::string& config_name, std::string* out);

}  // namespace trovex

#endif  // TROVEX_APP_CHECK_H_
