/*
 * Turns a run's status into coloured text at a fixed console row. One constant table holds row,
 * colour and wording, and both functions search it from the top by status, so a new status needs a
 * row there to be seen. Nothing is kept between calls.
 */
#include "app/status_screen.h"

#include <string>

#include "config/version.h"

namespace trovex {
namespace {

struct StatusLine {
  Status status;
  int row;
  Colour colour;
  std::string_view text;  // kExcluded: the text before the entry
  // Empty by default, so a row without an entry can leave it out; only kExcluded's is ever shown.
  std::string_view after = "";
};

// The whole screen: one row of this table for each text a run can show.
constexpr StatusLine kStatusLines[] = {
    {Status::kBanner, 1, Colour::kYellow, kBanner},
    {Status::kUnderline, 2, Colour::kBrightWhite, ""},  // 0xC4 as long as the banner
    {Status::kSearchingLog, 4, Colour::kLightGreen, "Searching CALLER Log ......"},
    {Status::kCallerLogHeld, 8, Colour::kLightRed, "ERROR 4: Error Opening CALLER Log ....."},
    {Status::kCallerLogError, 8, Colour::kLightRed, "ERROR 5: Error Reading CALLER Log ....."},
    {Status::kCheckingExclusions, 5, Colour::kLightGreen, "Checking  TCAN exclusions ."},
    {Status::kExcluded, 6, Colour::kLightGreen, "CALLER ", " excluded ...."},
    {Status::kExclusionListError, 8, Colour::kLightRed, "ERROR 3: Error Reading TCAN File ....."},
    {Status::kCheckingDate, 6, Colour::kLightGreen, "Checking  CALL Date ......."},
    {Status::kWritingCall, 7, Colour::kLightGreen, "Writing   CALL Data ......."},
    {Status::kDatabaseError, 8, Colour::kLightRed, "ERROR 1: Error Opening File QUILMA.DB ....."},
    {Status::kDuplicate, 8, Colour::kLightGreen, "DUPLICATE record found - exiting."},
    {Status::kWritingBulletin, 7, Colour::kLightGreen, "Writing   BULLETIN ........"},
    {Status::kBulletinError, 8, Colour::kLightRed, "ERROR 2: Error Opening BULLETIN ....."},
    {Status::kExportNotCreated, 8, Colour::kLightRed, "ERROR 6: Error Creating Export File ....."},
    {Status::kConfigurationError, 8, Colour::kLightRed, "ERROR 7: Error Reading Config File ....."},
};

}  // namespace

void ShowStatus(Console& console, Status status, std::string_view entry) {
  for (const StatusLine& line : kStatusLines) {
    if (line.status != status) continue;
    std::string text(line.text);
    // The table's text is empty here because the length follows the banner: one 0xC4 byte for each
    // of its bytes.
    if (status == Status::kUnderline) text.assign(kBanner.size(), '\xC4');
    // An entry of SMITH gives "CALLER SMITH excluded ...."; for other statuses entry is ignored.
    if (status == Status::kExcluded) text += std::string(entry) + std::string(line.after);
    console.ShowAt(text, line.row, 1, static_cast<int>(line.colour));
    return;
  }
}

// The view stays valid after the call, since the table's texts are constants. For kUnderline it is
// empty, and for kExcluded only the part before the entry.
std::string_view StatusText(Status status) {
  for (const StatusLine& line : kStatusLines) {
    if (line.status == status) return line.text;
  }
  return "";
}

}  // namespace trovex
