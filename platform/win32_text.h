// Texts that come from Windows as UTF-16 (the command line, the environment, a folder's
// listing) become bytes of the PC character set, the encoding of every path here, in this one
// place.
#ifndef TROVEX_PLATFORM_WIN32_TEXT_H_
#define TROVEX_PLATFORM_WIN32_TEXT_H_

#include <string>
#include <string_view>

namespace trovex {

// Each character as the OEM code page's bytes for it, only when they turn back into that very
// character; every other character becomes '?', which names no file (see WidePath), and makes
// exact false. Windows' own conversion puts a look-alike in the place of a character the code
// page lacks ("best fit": A for a macron A, N for a fullwidth N, a backslash for a fullwidth
// one), so that a name would open another file than the one it names.
std::string PcText(std::wstring_view wide, bool* exact = nullptr);

}  // namespace trovex

#endif  // TROVEX_PLATFORM_WIN32_TEXT_H_
