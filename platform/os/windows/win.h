// platform/os/windows/win.h — what the Windows OS layer's files share: names between UTF-8 and
// UTF-16, converted exactly; whole paths in the long form; which files are links and whose;
// the host's words for an error.
#pragma once
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <string_view>

namespace platform::win {

// UTF-8 to UTF-16 and back; false for bytes that are no UTF-8, or a lone surrogate, which no
// conversion could carry over unchanged.
bool Wide(std::string_view utf8, std::wstring& wide);
bool Narrow(std::wstring_view wide, std::string& utf8);

// A name (either slash) made whole against the current directory, in the \\?\ form that takes
// paths of any length; false where it is no UTF-8 or cannot be made whole.
bool LongPath(std::string_view name, std::wstring& path);
// The \\?\ and \\?\UNC\ prefixes taken off again, for a name the player reads.
std::wstring PlainPath(std::wstring path);

// A name that is a link: a symbolic link or a junction, not any other reparse point (a cloud
// placeholder, a deduplicated file), which is a file like any other.
bool IsLinkTag(DWORD attributes, DWORD reparseTag);
// The name itself, never what it leads to, opened to be looked at; INVALID_HANDLE_VALUE when
// there is nothing by that name.
HANDLE OpenItself(const std::wstring& path, DWORD access = FILE_READ_ATTRIBUTES | READ_CONTROL);
bool IsLink(HANDLE itself);
// The file's owner is the player, or the system or its administrators (Windows' root).
bool OwnedByPlayer(HANDLE file);

// A folder of the player's: the environment's `variable` where it holds a whole path, else the
// known folder `id` (made if it is missing); "" when neither says.
std::string EnvironmentFolder(const wchar_t* variable, const GUID& id);

std::string ErrorText(DWORD error);  // FormatMessage's words, without the full stop and line end

}  // namespace platform::win
