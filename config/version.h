// The program's name and version, as the status screen's banner and the bulletin's footer
// show them.
#ifndef TROVEX_CONFIG_VERSION_H_
#define TROVEX_CONFIG_VERSION_H_

#include <string_view>

namespace trovex {

constexpr std::string_view kBanner = "TROVEX v 1.04";

}  // namespace trovex

#endif  // TROVEX_CONFIG_VERSION_H_
