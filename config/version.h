// The program's name and version, as the status screen's banner, the bulletin's footer,
// --version and the package show them. The version is the project's, set once in
// CMakeLists.txt.
#ifndef TROVEX_CONFIG_VERSION_H_
#define TROVEX_CONFIG_VERSION_H_

#include <string_view>

#ifndef TROVEX_VERSION
#error "TROVEX_VERSION comes from the build (CMakeLists.txt)"
#endif

namespace trovex {

constexpr std::string_view kVersion = TROVEX_VERSION;
constexpr std::string_view kBanner = "TROVEX v " TROVEX_VERSION;

}  // namespace trovex

#endif  // TROVEX_CONFIG_VERSION_H_
