#include "calldb/export_note.h"

#include <charconv>
#include <string>

namespace trovex {
namespace {

constexpr int64_t kMaxNoteBytes = 64;

}  // namespace

std::string ExportNotePath(const std::string& work_directory) {
  return work_directory + kExportNoteName;
}

NoteState ReadExportNote(FileSystem& files, const std::string& work_directory, ExportNote* note) {
  const std::string path = ExportNotePath(work_directory);
  if (!files.FileExists(path)) {
    // A name this machine knows to be missing is asked of the file server: a share's client
    // may remember it as missing for a while after another machine has made it. The note the
    // asking makes goes again at once, unsynced: one that a power cut leaves is empty, a note
    // cut short while it was written, which the next run removes. Where no file can be made
    // (a work directory this user may not write) the server cannot be asked, and the look
    // holds, as on one machine.
    switch (files.CreateNew(path)) {
      case Creation::kMade:
        return files.Remove(path) ? NoteState::kNone : NoteState::kUnfinished;
      case Creation::kThere:
        break;
      case Creation::kFailed:
        return NoteState::kNone;
    }
  }
  OpenResult opened = files.Open(path, Access::kRead, Share::kDenyNone);
  if (opened.file == nullptr) return NoteState::kUnreadable;
  char bytes[kMaxNoteBytes];
  const std::optional<int64_t> got = opened.file->ReadAt(0, bytes, sizeof bytes);
  if (!got) return NoteState::kUnreadable;
  // "mm-dd-yy.CDF" CR LF, the length in decimal, CR LF.
  const std::string_view text(bytes, *got);
  const size_t end = text.find("\r\n");
  if (end != 12 || text.substr(8, 4) != ".CDF" || text.size() < 16 ||
      text.substr(text.size() - 2) != "\r\n") {
    return NoteState::kUnfinished;
  }
  const std::string_view digits = text.substr(14, text.size() - 16);
  int64_t length = 0;
  auto [rest, error] = std::from_chars(digits.data(), digits.data() + digits.size(), length);
  if (error != std::errc() || rest != digits.data() + digits.size() || length < 0) {
    return NoteState::kUnfinished;
  }
  note->file_name = std::string(text.substr(0, 12));
  note->length = length;
  return NoteState::kFound;
}

bool WriteExportNote(FileSystem& files, const std::string& work_directory, const ExportNote& note) {
  const std::string path = ExportNotePath(work_directory);
  const std::string text = note.file_name + "\r\n" + std::to_string(note.length) + "\r\n";
  if (!files.CreateEmpty(path)) return false;
  OpenResult opened = files.Open(path, Access::kWrite, Share::kDenyAll);
  return opened.file != nullptr &&
         opened.file->WriteAt(0, text.data(), static_cast<int64_t>(text.size())) &&
         opened.file->Commit() && files.SyncDirectory(work_directory);
}

bool RemoveExportNote(FileSystem& files, const std::string& work_directory) {
  return files.Remove(ExportNotePath(work_directory)) && files.SyncDirectory(work_directory);
}

}  // namespace trovex
