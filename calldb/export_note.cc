#include "calldb/export_note.h"

#include <charconv>
#include <string>

#include "calldb/export_file_name.h"

namespace trovex {
namespace {

constexpr int64_t kMaxNoteBytes = 64;

}  // namespace

std::string ExportNotePath(const std::string& work_directory) {
  return work_directory + kExportNoteName;
}

std::optional<bool> AskServerWhetherThere(FileSystem& files, const std::string& path) {
  if (files.FileExists(path)) return true;
  switch (files.CreateNew(path)) {
    case Creation::kMade:
      if (files.Remove(path)) return false;
      return std::nullopt;
    case Creation::kThere:
      return true;
    case Creation::kFailed:  // the server was not asked: whatever the look found, it cannot tell
      return std::nullopt;
  }
  return std::nullopt;
}

NoteState ReadExportNote(FileSystem& files, const std::string& work_directory, ExportNote* note) {
  const std::string path = ExportNotePath(work_directory);
  // A note that cannot be asked for is never taken for none: beside an emptied database the
  // call would be recorded, and the next node to see the note would cut the export back.
  const std::optional<bool> there = AskServerWhetherThere(files, path);
  if (!there) return NoteState::kNotAsked;
  if (!*there) return NoteState::kNone;
  OpenResult opened = files.Open(path, Access::kRead, Share::kDenyNone);
  if (opened.file == nullptr) return NoteState::kUnreadable;
  char bytes[kMaxNoteBytes];
  const std::optional<int64_t> got = opened.file->ReadAt(0, bytes, sizeof bytes);
  if (!got) return NoteState::kUnreadable;
  // "mm-dd-yy.CDF" CR LF, the length in decimal, CR LF.
  const std::string_view text(bytes, *got);
  const size_t end = text.find("\r\n");
  // The name is one this system writes, mm-dd-yy.CDF, and nothing else: the cut back and the
  // export that finish the day are made in the file it names.
  if (end != 12 || !IsExportFileName(text.substr(0, 12)) || text.size() < 16 ||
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
  // A failure right after this step leaves an empty file, which ReadExportNote reports as
  // kUnfinished.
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
