// tests/fuzz/fuzz_file.h — what every file-loader fuzz target shares: a private working
// directory, the input written there under the loader's file name, a fresh headless PC.
#pragma once
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/headless/headless.h"

namespace fuzz {

inline char scratch[64];

// What the run wrote goes with it: the files in its directory, then the directory.
inline void RemoveScratchDirectory() {
    if (DIR* d = ::opendir(scratch)) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') ::unlink((std::string(scratch) + "/" + e->d_name).c_str());
        ::closedir(d);
    }
    ::rmdir(scratch);
}

// The run works in a directory of its own, so the data files it writes stay out of the way;
// in memory where the host has such a place, since every input is written and read back. It
// is entered at the first input, never earlier: with -jobs the parent process runs no input,
// and the workers' logs it names relative to its directory must outlive the run.
inline void EnterScratchDirectory() {
    if (scratch[0]) return;
    char pattern[] = "/dev/shm/tessarin_fuzz_XXXXXX";
    char fallback[] = "/tmp/tessarin_fuzz_XXXXXX";
    char* dir = ::access("/dev/shm", W_OK) == 0 ? pattern : fallback;
    if (!::mkdtemp(dir) || ::chdir(dir) != 0) {
        std::perror("tessarin fuzz: scratch directory");
        std::abort();
    }
    std::snprintf(scratch, sizeof scratch, "%s", dir);
    std::atexit(RemoveScratchDirectory);
}

// The input becomes the whole file `name`, replacing what the last input left there.
inline void WriteInput(const char* name, const std::uint8_t* data, std::size_t size) {
    EnterScratchDirectory();
    int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) std::abort();
    for (std::size_t done = 0; done < size;) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) std::abort();
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

// A defined result that did not come out: a crash libFuzzer reports with the input.
inline void Expect(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "tessarin fuzz: expected %s\n", what);
    std::abort();
}

}  // namespace fuzz
