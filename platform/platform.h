// platform/platform.h — the PC the game runs on: the only thing the game sees of the host.
// Every call first delivers pending interrupts (a due tick, a key, Ctrl-Break) through the
// vector table, as the CPU would at that instruction; handlers run with delivery held off
// until they return, or until they enable interrupts and acknowledge.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// ---- VGA ------------------------------------------------------------------------------------
constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr int kScreenBytes = kScreenWidth * kScreenHeight;

extern std::uint8_t vga[kScreenBytes];  // segment A000h in mode 13h: shown without any call

std::uint8_t ReadDisplayCombination();  // INT 10h AX=1A00h: the AL it returns (1Ah = VGA)
void SetVideoMode(std::uint8_t mode);   // INT 10h AH=00h: 13h graphics, 03h text
bool InVerticalRetrace();               // port 3DAh, bit 3
void SetDacEntry(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
void WriteDac(const std::uint8_t* bytes768);  // index 0, then 768 bytes to port 3C9h
void ReadDac(std::uint8_t* bytes768);         // index 0 to port 3C7h, then 768 reads

// ---- Keyboard -------------------------------------------------------------------------------
bool KeyAvailable();               // INT 16h AH=01h: a byte waits in the BIOS queue
std::uint8_t ReadKeyByte();        // waits; a character code, or 0 and then the scan code
std::uint8_t ReadKeyboardPort();   // port 60h: the last raw set-1 code from the controller

// ---- Interrupts -----------------------------------------------------------------------------
constexpr std::uint8_t kKeyboardVector = 0x09;
constexpr std::uint8_t kBreakVector = 0x1B;
constexpr std::uint8_t kTimerVector = 0x1C;

using InterruptHandler = void (*)();
InterruptHandler GetIntVector(std::uint8_t vector);
void SetIntVector(std::uint8_t vector, InterruptHandler handler);
void CallInterrupt(InterruptHandler handler);  // pushf + call far: chain to a saved handler
void EnableInterrupts();                       // sti
void EndOfInterrupt();                         // out 20h, 20h
void Halt();                                   // hlt: sleeps until the next interrupt

// ---- Mouse driver, INT 33h ------------------------------------------------------------------
std::uint16_t MouseReset();                    // fn 0: FFFFh installed, 0000h not
void MouseShowPointer();                       // fn 1
void MouseHidePointer();                       // fn 2
void MouseGetState(std::int16_t& x, std::int16_t& y, std::uint16_t& buttons);  // fn 3
void MouseSetHorizontalLimits(std::int16_t min, std::int16_t max);            // fn 7
void MouseSetVerticalLimits(std::int16_t min, std::int16_t max);              // fn 8
void MouseSetPointerShape(std::int16_t hotX, std::int16_t hotY,
                          const std::uint16_t masks[32]);  // fn 9: screen mask, cursor mask

// ---- Speaker and time -----------------------------------------------------------------------
void SpeakerTone(unsigned hertz);  // f <= 18 ignored; sounds 1193182 / (1193182 / f) Hz
void SpeakerOff();
void WaitMs(unsigned ms);          // returns after ms milliseconds, at once for 0
std::uint32_t TimeOfDay();         // DOS clock reading used to seed the generator

// The timer, counter 0 of the PIT: 1193182 clocks a second, a tick (vector 1Ch) every 65536.
// The BIOS's tick count, 0040:006Ch, counted here from power-on: a memory read, not a call, so
// a tick's handler may read it and still change nothing. A handler sees its own tick counted.
constexpr std::uint32_t kClocksPerTick = 65536;
std::uint32_t BiosTickCount();
// The tick count and how far counter 0 has counted into the next tick (0..65535 clocks),
// latched together.
void ReadTimer(std::uint32_t& ticks, std::uint16_t& clocks);

// ---- Files (DOS handle functions, names in the current directory) ---------------------------
// Every call returns false where DOS would set the carry flag. A name not found as given is
// looked up case-insensitively, as on DOS. No name here is one <windows.h> makes a macro of
// (CreateFile, DeleteFile, GetFileAttributes), so the Windows OS layer can include both.
using FileHandle = int;
bool OpenFile(std::string_view name, FileHandle& handle);              // fn 3Dh, read-only
bool CreateOrTruncateFile(std::string_view name, FileHandle& handle);  // fn 3Ch
bool SeekFile(FileHandle handle, std::int32_t offset, int method, std::uint32_t& position);  // 42h
bool ReadFile(FileHandle handle, void* buffer, std::uint16_t count, std::uint16_t& done);   // 3Fh
bool WriteFile(FileHandle handle, const void* buffer, std::uint16_t count,
               std::uint16_t& done);                                                         // 40h
bool CommitFile(FileHandle handle);  // fn 68h: flush to the disk
bool CloseFile(FileHandle handle);   // fn 3Eh
// fn 56h. Replaces `to`: the moved file takes the permission bits and group of the file it
// replaces, and the directory is flushed to the disk with the new name. As under SHARE, it
// fails with kErrorLockViolation while a lock this program holds keeps nobody out any more
// (its lock file was removed or replaced since): a save then starts over under the new one.
bool RenameFile(std::string_view from, std::string_view to);
bool RemoveFile(std::string_view name);      // fn 41h
bool FindNormalFile(std::string_view name);  // find-first, attribute 20h: a readable plain file
constexpr std::uint16_t kAttrReadOnly = 0x01, kAttrDirectory = 0x10, kAttrArchive = 0x20;
bool GetAttributes(std::string_view name, std::uint16_t& attributes);  // fn 43h AL=00h

// DOS 3.0 and later: what a save that no other program can redirect or lose needs. The host's
// links are none of DOS's business: a name that is a link counts as read-only (attributes)
// unless it belongs to this player or to root and leads to a file, and TrueName is the one call
// that names the file such a link leads to. Files created here are created new, never through
// a link, and every name is taken relative to its directory, so a path of any depth works.
constexpr std::uint16_t kAttrDevice = 0x40;  // a device, not a file: nothing stored in it
// fn 60h: the file's real name, the player's own links followed: relative to the current
// directory where the name is, from the root where a link leads there.
bool TrueName(std::string_view name, std::string& trueName);
// fn 5Ah: a new file, read/write, with a name no other file has, in `directory` ("" for the
// current one, else ending in a slash); `name` gets its full name. It is private until it is
// renamed; replacing no file, it then gets the bits of a newly created file. Files of this
// naming that are this player's, untouched for a minute and held open by no live program, left
// by a killed one, go first.
bool CreateUniqueFile(std::string_view directory, std::string& name, FileHandle& handle);
bool CreateNewFile(std::string_view name, FileHandle& handle);     // fn 5Bh: fails if it exists
// fn 5Bh for a copy: the new file has the permission bits and group of the file `model` holds
// from its first moment, so a copy of a private file is never readable by others.
bool CreateNewFileLike(std::string_view name, FileHandle model, FileHandle& handle);
bool OpenOrCreateFile(std::string_view name, FileHandle& handle);  // fn 6Ch, read/write if allowed
bool OpenFileToWrite(std::string_view name, FileHandle& handle);   // fn 3Dh AL=02h, never a link
// What DOS 7's fn 71A6h tells of an open file, and the host of a name (the name itself, or the
// file the player's own links lead to, as GetAttributes judges it): which file it is on
// which volume, so a program can tell the file it opened from the one it looked at.
struct FileInfo {
    std::uint16_t attributes = 0;
    std::uint64_t volume = 0, index = 0;
};
bool GetFileInfo(std::string_view name, FileInfo& info);
bool GetHandleInfo(FileHandle handle, FileInfo& info);
// fn 440Bh: a lock another program holds is tried again `retries` times, `pauseMs` apart, before
// LockRegion fails; the pause is the host's time, in which the other program runs.
void SetSharingRetry(std::uint16_t retries, std::uint16_t pauseMs);
// The lock file `name` that guards `guarded`: a plain file, opened or made new, never through a
// link, that those who may write `guarded` may open and nobody else. Anything else by its name
// (a link, a pipe, another user's file) is replaced by a new one, with a word to the player.
bool OpenLockFile(std::string_view name, std::string_view guarded, FileHandle& handle);
// fn 5Ch AL=00h and 01h. The host locks the file as a whole, which a program that locks one
// region of a file of its own cannot tell apart. A lock is had only on the file the handle's
// name still gives; where the host cannot lock that file at all, LockRegion fails with
// kErrorInvalidFunction, as DOS does without SHARE.
bool LockRegion(FileHandle handle, std::uint32_t offset, std::uint32_t length);
bool UnlockRegion(FileHandle handle, std::uint32_t offset, std::uint32_t length);

// fn 59h: what the last call that failed ran into, and the host's words for it.
constexpr std::uint16_t kErrorInvalidFunction = 0x01, kErrorFileNotFound = 0x02,
                        kErrorPathNotFound = 0x03, kErrorAccessDenied = 0x05,
                        kErrorGeneralFailure = 0x1F, kErrorLockViolation = 0x21,
                        kErrorDiskFull = 0x27;
std::uint16_t GetExtendedError();
std::string LastErrorText();

// ---- The host's word ------------------------------------------------------------------------
// One line for the player from the host, never on the game's screens: standard error on the
// desktop, the console element under the page's picture. `line` follows "tessarin: ".
void HostNotice(std::string_view line);

// ---- Console and process --------------------------------------------------------------------
void ConsoleWriteLine(std::string_view line);  // one line on the text console
[[noreturn]] void ExitProcess(int code);       // INT 21h AH=4Ch

}  // namespace platform
