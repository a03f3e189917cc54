// platform/os/windows/win.cpp — the Windows OS layer's shared pieces: exact UTF-8/UTF-16
// conversion, long paths, links and their owners, error words.
#include "platform/os/windows/win.h"

#include <aclapi.h>
#include <shlobj.h>

#include <cstdlib>

#include <vector>

namespace platform::win {

// The first call measures, the second converts. `wide` is cleared first, so bad input leaves it
// empty.
bool Wide(std::string_view utf8, std::wstring& wide) {
    wide.clear();
    // The conversion call treats a length of 0 as an error, so an empty name is answered here.
    if (utf8.empty()) return true;
    // Without MB_ERR_INVALID_CHARS bad bytes would be replaced, and two different names could
    // become one.
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0) return false;
    wide.resize(static_cast<std::size_t>(n));
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                               n) == n;
}

bool Narrow(std::wstring_view wide, std::string& utf8) {
    utf8.clear();
    if (wide.empty()) return true;
    int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                nullptr, nullptr);
    if (n <= 0) return false;
    utf8.resize(static_cast<std::size_t>(n));
    return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), static_cast<int>(wide.size()), utf8.data(),
                               n, nullptr, nullptr) == n;
}

// `path` is set only on success; a failure leaves it as the caller had it.
bool LongPath(std::string_view name, std::wstring& path) {
    std::wstring given;
    if (name.empty() || !Wide(name, given)) return false;
    for (wchar_t& c : given)
        if (c == L'/') c = L'\\';
    if (given.rfind(L"\\\\?\\", 0) == 0) return path = given, true;
    // With no buffer the call counts the closing null, with one it does not: C:\a gives 5, then 4.
    // A second result that does not fit, as when the current directory changed in between, is a
    // failure.
    DWORD n = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
    if (n == 0) return false;
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(given.c_str(), n, full.data(), nullptr);
    if (n == 0 || n >= full.size()) return false;
    full.resize(n);
    if (full.rfind(L"\\\\", 0) == 0) path = L"\\\\?\\UNC\\" + full.substr(2);  // \\server\share
    else path = L"\\\\?\\" + full;
    return true;
}

std::wstring PlainPath(std::wstring path) {
    // The longer prefix goes first, since it begins with the shorter: \\?\UNC\server\share would
    // otherwise become UNC\server\share.
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + path.substr(8);
    if (path.rfind(L"\\\\?\\", 0) == 0) return path.substr(4);
    return path;
}

bool IsLinkTag(DWORD attributes, DWORD reparseTag) {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
           (reparseTag == IO_REPARSE_TAG_SYMLINK || reparseTag == IO_REPARSE_TAG_MOUNT_POINT);
}

// FILE_FLAG_OPEN_REPARSE_POINT stops at the link instead of following it;
// FILE_FLAG_BACKUP_SEMANTICS is what lets a folder, and so a junction, be opened. The caller
// closes the handle.
HANDLE OpenItself(const std::wstring& path, DWORD access) {
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool IsLink(HANDLE itself) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    return GetFileInformationByHandleEx(itself, FileAttributeTagInfo, &tag, sizeof tag) &&
           IsLinkTag(tag.FileAttributes, tag.ReparseTag);
}

namespace {

// The process's own user, looked up once.
PSID PlayerSid() {
    // The SID returned points into this buffer, so callers must not free it. A failed lookup
    // leaves it empty and is tried again at the next call.
    static std::vector<unsigned char> user;
    if (user.empty()) {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::vector<unsigned char> info(size);
        // Moved, not copied: TOKEN_USER holds a pointer into its own buffer, which a move keeps in
        // place.
        if (size && GetTokenInformation(token, TokenUser, info.data(), size, &size)) user = std::move(info);
        CloseHandle(token);
        if (user.empty()) return nullptr;
    }
    return reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
}

}  // namespace

bool OwnedByPlayer(HANDLE file) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &sd) !=
        ERROR_SUCCESS)
        return false;
    PSID player = PlayerSid();
    bool own = owner && ((player && EqualSid(owner, player)) || IsWellKnownSid(owner, WinLocalSystemSid) ||
                         IsWellKnownSid(owner, WinBuiltinAdministratorsSid));
    // `owner` points into the descriptor, so it is freed only after the last comparison.
    LocalFree(sd);
    return own;
}

std::string EnvironmentFolder(const wchar_t* variable, const GUID& id) {
    const wchar_t* given = _wgetenv(variable);
    std::string out;
    // D:\x and \\server\x count as whole; D:x, \x and D:/x do not, and the known folder is used
    // instead.
    bool whole = given && ((given[0] && given[1] == L':' && given[2] == L'\\') || (given[0] == L'\\' && given[1] == L'\\'));
    if (whole && Narrow(given, out)) return out;
    wchar_t* path = nullptr;
    if (SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &path) != S_OK || !Narrow(path, out)) out.clear();
    CoTaskMemFree(path);
    return out;
}

std::string ErrorText(DWORD error) {
    wchar_t* text = nullptr;
    // Messages may hold inserts such as %1; none are supplied here, so they are left as they
    // stand.
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                             reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring words(text ? text : L"", n);
    if (text) LocalFree(text);
    // "Access is denied." with its line end becomes "Access is denied", ready to stand inside a
    // longer line.
    while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r' || words.back() == L' ' ||
                              words.back() == L'.'))
        words.pop_back();
    std::string out;
    if (words.empty() || !Narrow(words, out)) out = "Windows error " + std::to_string(error);
    return out;
}

}  // namespace platform::win
