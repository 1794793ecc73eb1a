#include "app/status_screen.h"

#include "platform/console.h"

namespace trovex {

void ShowStatus(std::string_view text, int row, int column, int attribute) {
  TheConsole().ShowAt(text, row, column, attribute);
}

}  // namespace trovex
