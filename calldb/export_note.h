// The export's note, QUILMA.JNL in the work directory: before the finished day's lines are
// appended to its export file, the file's name and its length are kept there durably, and the
// note goes only once the call database has been emptied. So a run that finds a note while
// the database still holds records knows that an export was cut short (by a kill, a crash or
// a power cut) and cuts the export file back before it exports the day again; a note beside
// an emptied database is all that is left of a finished export.
#ifndef TROVEX_CALLDB_EXPORT_NOTE_H_
#define TROVEX_CALLDB_EXPORT_NOTE_H_

#include <cstdint>
#include <optional>
#include <string>

#include "platform/file.h"

namespace trovex {

struct ExportNote {
  std::string file_name;  // mm-dd-yy.CDF, in the work directory
  int64_t length = 0;     // where the day's lines begin
};

enum class NoteState {
  kNone,
  kFound,
  kUnfinished,  // a note whose writing was cut short: no export had begun
  kUnreadable,
  kNotAsked,  // whether there is one cannot be told: no file can be made in the work directory
};

constexpr const char* kExportNoteName = "QUILMA.JNL";  // in the work directory
std::string ExportNotePath(const std::string& work_directory);

// Whether a file of the work directory that another machine's node may have just made (the
// note, an export) is there. A name this machine finds missing is asked of the file server
// once more by making the file (see FileSystem::CreateNew): a share's client may remember a
// name as missing for a while after another machine made it. A file made so goes again at
// once, unsynced: what a power cut may leave of it is an empty file, which the note and the
// export both take for one whose writing was cut short. Nullopt when it cannot be told.
std::optional<bool> AskServerWhetherThere(FileSystem& files, const std::string& path);

// Whether there is a note (asked as AskServerWhetherThere asks), and what it says.
NoteState ReadExportNote(FileSystem& files, const std::string& work_directory, ExportNote* note);

// Writes the note and syncs it and the work directory; true once it is on the disk.
bool WriteExportNote(FileSystem& files, const std::string& work_directory, const ExportNote& note);

// Removes the note and syncs the work directory.
bool RemoveExportNote(FileSystem& files, const std::string& work_directory);

}  // namespace trovex

#endif  // TROVEX_CALLDB_EXPORT_NOTE_H_
