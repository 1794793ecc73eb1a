// The status screen: progress texts at fixed rows of the node's console.
#ifndef TROVEX_APP_STATUS_SCREEN_H_
#define TROVEX_APP_STATUS_SCREEN_H_

#include <string_view>

namespace trovex {

// The banner of the status screen and the bulletin's footer.
constexpr std::string_view kBanner = "TROVEX v 1.04";

// Colour attributes of the status texts, all on black.
constexpr int kLightGreen = 10;
constexpr int kLightRed = 12;
constexpr int kYellow = 14;
constexpr int kBrightWhite = 15;

// Writes text from (row, column) on in the attribute, without moving the cursor.
void ShowStatus(std::string_view text, int row, int column, int attribute);

}  // namespace trovex

#endif  // TROVEX_APP_STATUS_SCREEN_H_
