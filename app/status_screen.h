// The status screen: the progress texts of a run at fixed rows of the node's console. Every
// text starts in column 1; a later text on the same row covers an earlier one.
#ifndef TROVEX_APP_STATUS_SCREEN_H_
#define TROVEX_APP_STATUS_SCREEN_H_

#include <string_view>

#include "platform/console.h"

namespace trovex {

// Text-mode colour attributes of the status texts, all on black.
enum class Colour { kLightGreen = 10, kLightRed = 12, kYellow = 14, kBrightWhite = 15 };

enum class Status {
  kBanner,              // row 1
  kUnderline,           // row 2
  kSearchingLog,        // row 4
  kCallerLogHeld,       // row 8
  kCallerLogError,      // row 8
  kCheckingExclusions,  // row 5
  kExcluded,            // row 6, with the matching entry
  kExclusionListError,  // row 8
  kCheckingDate,        // row 6
  kWritingCall,         // row 7
  kDatabaseError,       // row 8
  kDuplicate,           // row 8
  kWritingBulletin,     // row 7
  kBulletinError,       // row 8
  kExportNotCreated,    // row 8
  kConfigurationError,  // row 8
};

// Shows the status text at its row and in its colour, without moving the cursor. entry is
// the exclusion list's entry that kExcluded names.
void ShowStatus(Console& console, Status status, std::string_view entry = "");

// The text that ShowStatus shows for a status that names no entry.
std::string_view StatusText(Status status);

}  // namespace trovex

#endif  // TROVEX_APP_STATUS_SCREEN_H_
