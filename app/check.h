// trovex --check: the run itself, dry. It reads what a run would read and tells, in plain
// lines, what it found; then it runs the run's very steps over a file system that writes
// nothing and waits for nothing (app/dry_file_system.h), judged for the node's user, and
// tells what they did. Its verdict is the run's own ending.
#ifndef TROVEX_APP_CHECK_H_
#define TROVEX_APP_CHECK_H_

#include <string>

#include "platform/env.h"

namespace trovex {

// Writes the report to *out. Gives 0 when the run would record the call and write the
// bulletin, 1 when it would not, 2 when as_user names no user. as_user: whose rights decide
// (a name or a number); empty: this user's own, or, for the superuser, those of the work
// directory's owner.
int CheckInstallation(const Env& env, const std::string& config_name, const std::string& as_user,
                      std::string* out);

}  // namespace trovex

#endif  // TROVEX_APP_CHECK_H_
