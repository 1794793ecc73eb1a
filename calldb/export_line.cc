#include "calldb/export_line.h"

#include <charconv>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "calldb/day_number.h"
#include "textio/text.h"

namespace trovex {

namespace {

constexpr size_t kNumberBytes = 6;  // "-32768"
static_assert(kNumberBytes == std::numeric_limits<int16_t>::digits10 + 2);

constexpr size_t QuotedBytes(size_t text) { return 1 + 2 * text + 1; }

constexpr size_t FieldBytes(const ExportField& field) {
  switch (field.kind) {
    case ExportField::Kind::kText:
      return QuotedBytes(field.widest_text);
    case ExportField::Kind::kNumber:
      return kNumberBytes;
    case ExportField::Kind::kFlag:
      return QuotedBytes(1);
  }
  return 0;
}

template <size_t N>
constexpr size_t LongestLine(const ExportField (&layout)[N]) {
  size_t bytes = N - 1;  // the commas between the fields
  for (const ExportField& field : layout) bytes += FieldBytes(field);
  return bytes;
}

// The text quoted, a quote inside it doubled so that a name holding one keeps every field in
// place; p has room for QuotedBytes(text.size()).
char* PutQuoted(std::string_view text, char* p) {
  *p++ = '"';
  for (char c : text) {
    *p++ = c;
    if (c == '"') *p++ = '"';
  }
  *p++ = '"';
  return p;
}

// The login time as its field holds it: hh:mm of hh:mm:ss.
std::string_view LoginTimeText(const std::string& hh_mm_ss) {
  return std::string_view(hh_mm_ss).substr(0, kLoginTimeBytes);
}

// Writes a line's fields in their layout's order into a buffer of the layout's longest line:
// each call names the field its place in the line holds and writes it cut at that field's
// widest, and only a line with all of its fields can be handed out, so the compiler sees the
// fields in their order and no line passing the buffer's end. The line is built in place: a
// day's block is written a line per record, and tens of thousands of small string appends
// would cost more than the rest of the export.
template <const auto& kLayout, size_t kAt = 0>
class LineWriter {
 public:
  static constexpr size_t kFields = std::size(kLayout);
  static constexpr size_t kLongest = LongestLine(kLayout);
  using Buffer = char[kLongest];

  explicit LineWriter(Buffer& buffer) requires(kAt == 0) : begin_(buffer), p_(buffer) {}

  // Each write names its field, which must be the one at its place in the line.
  template <size_t kField>
  LineWriter<kLayout, kAt + 1> Text(std::string_view text) const {
    static_assert(kField == kAt && kLayout[kAt].kind == ExportField::Kind::kText);
    return {begin_, PutQuoted(text.substr(0, kLayout[kAt].widest_text), Separated())};
  }
  template <size_t kField>
  LineWriter<kLayout, kAt + 1> Number(int16_t value) const {
    static_assert(kField == kAt && kLayout[kAt].kind == ExportField::Kind::kNumber);
    char* p = Separated();
    return {begin_, std::to_chars(p, p + kNumberBytes, value).ptr};
  }
  template <size_t kField>
  LineWriter<kLayout, kAt + 1> Flag(const FixedField<3>& flags) const {
    static_assert(kField == kAt && kLayout[kAt].kind == ExportField::Kind::kFlag);
    constexpr char kLetter = kLayout[kAt].letter;
    char* p = Separated();
    *p++ = '"';
    *p++ = flags.Contains(kLetter) ? kLetter : ' ';
    *p++ = '"';
    return {begin_, p};
  }

  void AppendTo(std::string* out) const requires(kAt == kFields) {
    out->append(begin_, p_ - begin_);
  }

 private:
  template <const auto&, size_t>
  friend class LineWriter;
  LineWriter(char* begin, char* p) : begin_(begin), p_(p) {}

  char* Separated() const {
    static_assert(kAt < kFields, "a line has no more fields");
    char* p = p_;
    if (kAt > 0) *p++ = ',';
    return p;
  }

  char* begin_;
  char* p_;
};

using RecordLine = LineWriter<kRecordLayout>;
using TotalsLine = LineWriter<kTotalsLayout>;

// The fields of one line: quoted texts with doubled quotes inside, or bare numbers.
std::optional<std::vector<std::string>> Fields(std::string_view line) {
  std::vector<std::string> fields;
  size_t i = 0;
  while (true) {
    std::string field;
    if (i < line.size() && line[i] == '"') {
      for (++i;; ++i) {
        if (i >= line.size()) return std::nullopt;  // no closing quote
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            field += '"';
            ++i;
            continue;
          }
          ++i;
          break;
        }
        field += line[i];
      }
    } else {
      while (i < line.size() && line[i] != ',') field += line[i++];
    }
    fields.push_back(std::move(field));
    if (i == line.size()) return fields;
    if (line[i] != ',') return std::nullopt;
    ++i;
  }
}

// A count as the export writes it, from a 16-bit counter; anything else is no count of an
// export, and its line does not read.
std::optional<int16_t> Number(const std::string& text) {
  int16_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

// Every number field of the line, by its layout, into numbers; false when one does not read.
template <size_t N>
bool Numbers(const std::vector<std::string>& fields, const ExportField (&layout)[N],
             int16_t (&numbers)[N]) {
  for (size_t i = 0; i < N; ++i) {
    if (layout[i].kind != ExportField::Kind::kNumber) continue;
    const std::optional<int16_t> n = Number(fields[i]);
    if (!n) return false;
    numbers[i] = *n;
  }
  return true;
}

std::optional<ExportedTotals> TotalsOf(const std::vector<std::string>& f) {
  int16_t n[kTotalsFields] = {};
  if (f.size() != kTotalsFields || !f[kTotalsTitleField].starts_with(kTotalsTitle) ||
      !Numbers(f, kTotalsLayout, n)) {
    return std::nullopt;
  }
  return ExportedTotals{.day = f[kTotalsTitleField].substr(kTotalsTitle.size()),
                        .totals = {.TotalCalls = n[kTotalCallsField],
                                   .TotalMinutes = n[kTotalMinutesField],
                                   .TotalDownloads = n[kTotalDownloadsField],
                                   .TotalUploads = n[kTotalUploadsField],
                                   .TotalMessages = n[kTotalMessagesField],
                                   .TotalPages = n[kTotalPagesField],
                                   .CarrierLostCount = n[kCarrierLostCountField],
                                   .PasswordFailCount = n[kPasswordFailCountField],
                                   .NewUserCount = n[kNewUserCountField]}};
}

std::optional<ExportedRecord> RecordOf(const std::vector<std::string>& f) {
  int16_t n[kRecordFields] = {};
  if (f.size() != kRecordFields || !Numbers(f, kRecordLayout, n)) return std::nullopt;
  auto flag = [&](RecordField field) {
    return f[field].size() == 1 && f[field][0] == kRecordLayout[field].letter;
  };
  return ExportedRecord{.name = f[kNameField],
                        .day = f[kDayField],
                        .login_time = f[kLoginTimeField],
                        .baud = f[kBaudField],
                        .security = f[kSecurityField],
                        .calls = n[kCallsField],
                        .uploads = n[kUploadsField],
                        .downloads = n[kDownloadsField],
                        .messages = n[kMessagesField],
                        .pages = n[kPagesField],
                        .minutes = n[kMinutesField],
                        .carrier_lost = flag(kCarrierLostField),
                        .password_failed = flag(kPasswordFailField),
                        .new_user = flag(kNewUserField)};
}

}  // namespace

void AppendExportRecordLine(const CallRecord& r, std::string_view day, std::string* out) {
  const std::string time = SecondsToTime(r.LoginTime);
  RecordLine::Buffer buffer;
  RecordLine(buffer)
      .Text<kNameField>(TrimBlanks(r.CallerName.Text()))
      .Number<kCallsField>(r.Calls)
      .Text<kDayField>(day)
      .Text<kLoginTimeField>(LoginTimeText(time))
      .Text<kBaudField>(TrimBlanks(r.Baud.Text()))
      .Text<kSecurityField>(TrimBlanks(r.Security.Text()))
      .Number<kUploadsField>(r.Uploads)
      .Number<kDownloadsField>(r.Downloads)
      .Number<kMessagesField>(r.Messages)
      .Number<kPagesField>(r.Pages)
      .Number<kMinutesField>(r.Minutes)
      .Flag<kCarrierLostField>(r.Flags)
      .Flag<kPasswordFailField>(r.Flags)
      .Flag<kNewUserField>(r.Flags)
      .AppendTo(out);
}

std::string ExportRecordLine(const CallRecord& record, std::string_view day) {
  std::string line;
  AppendExportRecordLine(record, day, &line);
  return line;
}

std::string ExportTotalsLine(const CallTotals& t, std::string_view day) {
  TotalsLine::Buffer buffer;
  std::string line;
  TotalsLine(buffer)
      .Text<kTotalsTitleField>(std::string(kTotalsTitle).append(day))
      .Number<kTotalCallsField>(t.TotalCalls)
      .Number<kTotalMinutesField>(t.TotalMinutes)
      .Number<kTotalUploadsField>(t.TotalUploads)
      .Number<kTotalDownloadsField>(t.TotalDownloads)
      .Number<kTotalMessagesField>(t.TotalMessages)
      .Number<kTotalPagesField>(t.TotalPages)
      .Number<kCarrierLostCountField>(t.CarrierLostCount)
      .Number<kPasswordFailCountField>(t.PasswordFailCount)
      .Number<kNewUserCountField>(t.NewUserCount)
      .AppendTo(&line);
  return line;
}

ExportLineRead ReadExportLine(std::string_view line) {
  ExportLineRead read;
  const std::optional<std::vector<std::string>> fields = Fields(line);
  if (!fields) return read;
  if (std::optional<ExportedTotals> totals = TotalsOf(*fields)) {
    read.kind = ExportLineRead::Kind::kTotals;
    read.totals = std::move(*totals);
  } else if (std::optional<ExportedRecord> record = RecordOf(*fields)) {
    read.kind = ExportLineRead::Kind::kRecord;
    read.record = std::move(*record);
  }
  return read;
}

bool IsExportLineOf(std::string_view line, const CallRecord& call) {
  constexpr size_t kNameBytes = kRecordLayout[kNameField].widest_text;
  char name_field[QuotedBytes(kNameBytes) + 1];
  char* end = PutQuoted(TrimBlanks(call.CallerName.Text()).substr(0, kNameBytes), name_field);
  *end++ = ',';
  const std::string_view head(name_field, end - name_field);
  if (!line.starts_with(head)) return false;
  // The count, then the quoted mm-dd-yy of the export's day.
  const size_t count_end = line.find(',', head.size());
  if (count_end == std::string_view::npos) return false;
  const std::string_view rest = line.substr(count_end + 1);
  constexpr size_t kDayEnd = 1 + kExportDayBytes;  // its closing quote
  const std::string time = SecondsToTime(call.LoginTime);
  char time_field[QuotedBytes(kRecordLayout[kLoginTimeField].widest_text) + 1];
  end = PutQuoted(LoginTimeText(time), time_field);
  *end++ = ',';
  return rest.size() > kDayEnd + 2 && rest[0] == '"' && rest[kDayEnd] == '"' &&
         rest[kDayEnd + 1] == ',' &&
         rest.substr(kDayEnd + 2).starts_with(std::string_view(time_field, end - time_field));
}

}  // namespace trovex
