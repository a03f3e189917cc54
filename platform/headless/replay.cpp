// platform/headless/replay.cpp — tessarin-run --play and --verify: a demo played back in
// virtual time, in a scratch directory holding the game's data files and the demo's own
// table, so nothing of the player's is read or written; then its results, or its verdict.
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/headless/headless.h"
#include "platform/headless/runner.h"
#include "platform/host/demo.h"
#include "platform/os/os.h"

namespace platform::runner {

namespace {

namespace demo = host::demo;

struct ReplayState {
    demo::Demo demo;
    std::string file;
    bool verify = false, stats = false;
    std::chrono::steady_clock::time_point startedAt;
    bool (*readBoard)(std::uint8_t tiles[16]) = nullptr;
};
ReplayState replay;

void PrintStats() {
    if (replay.stats) PrintPace(replay.startedAt);
}

// The replay is over: `code` the game's, or -1 where it waits on past the demo's input.
[[noreturn]] void EndReplay(int code) {
    demo::LeaveScratch();
    PrintStats();
    std::string difference = demo::CompareEnd(replay.demo, code);
    int exitCode = 0;
    if (replay.verify) {
        if (difference.empty())
            std::printf("%s: verified: %zu results, the last screen as recorded\n",
                        host::Escaped(replay.file).c_str(), demo::Results().size());
        else
            std::fprintf(stderr, "%s: %s\n", host::Escaped(replay.file).c_str(), difference.c_str());
        exitCode = difference.empty() ? 0 : 1;
    } else {
        for (const demo::Result& r : demo::Results()) std::printf("result: %s\n", demo::ResultText(r).c_str());
        std::uint8_t tiles[16];
        if (code < 0 && replay.readBoard && replay.readBoard(tiles)) {
            std::string s = "board:";
            for (std::uint8_t t : tiles) {
                s += ' ';  // GCC 12 warns falsely (-Wrestrict) of " " + std::to_string(t)
                s += std::to_string(t);
            }
            std::fprintf(stderr, "%s\n", s.c_str());
        }
        if (!difference.empty()) std::fprintf(stderr, "%s: %s\n", host::Escaped(replay.file).c_str(), difference.c_str());
        exitCode = code < 0 ? 0 : code;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(exitCode);
}

// The game waits for input and has seen every key typed (as the script runner's idle).
bool Idle(bool waitingForInput) {
    if (!waitingForInput) return false;
    if (machine.wait.halted) return machine.pendingCount == 0;
    return !KeysWaiting() || (machine.mouseButtons != 0 && machine.pendingCount == 0);
}

std::int64_t OnWait(std::int64_t, std::int64_t deadline, bool waitingForInput) {
    std::int64_t end = demo::PlaySleep(deadline, headless::AdvanceTo);
    if (!demo::Divergence().empty()) EndReplay(-1);
    // Past the demo's input, a game that waits for the player waits where the recording
    // stopped (or was cut short): the replay ends there.
    if (demo::Exhausted() && Idle(waitingForInput) && !(replay.demo.gameEnded)) EndReplay(-1);
    return end;
}

void OnExit(int code) { EndReplay(code); }

// A game that goes on long past where its demo ended has left it.
void PastTheEnd() { EndReplay(-1); }

}  // namespace

int Replay(const host::Options& options, int (*programMain)(), bool (*readBoard)(std::uint8_t tiles[16]),
           const GameFacts& facts) {
    replay.readBoard = readBoard;
    replay.verify = !options.verify.empty();
    replay.file = replay.verify ? options.verify : options.play;
    replay.stats = options.stats;
    std::string why;
    if (!demo::Load(replay.file, replay.demo, why)) {
        std::fprintf(stderr, "tessarin: %s %s\n", host::Escaped(replay.file).c_str(), why.c_str());
        return 2;
    }
    const demo::Header& h = replay.demo.header;
    if (h.data != demo::DataHash(facts.dataFiles, AppendDirectory())) {
        std::fprintf(stderr, "tessarin: %s was recorded with other data files than these\n",
                     host::Escaped(replay.file).c_str());
        return 2;
    }
    if (h.callCost != headless::kCallCostNs) {
        std::fprintf(stderr, "tessarin: %s was recorded on a clock of %lld ns a call, not %lld\n",
                     host::Escaped(replay.file).c_str(), static_cast<long long>(h.callCost),
                     static_cast<long long>(headless::kCallCostNs));
        return 2;
    }
    if (!demo::EnterScratch(h, facts, why)) {
        demo::LeaveScratch();
        std::fprintf(stderr, "tessarin: %s cannot be played: %s\n", host::Escaped(replay.file).c_str(), why.c_str());
        return 2;
    }
    HoldQuitSignals();
    headless::Install();
    SetTickDeferral(!h.liveTicks);
    headless::echoConsole = !replay.verify;
    SetTimeOfDay(h.clock);
    headless::SetWaitHook(OnWait);
    headless::SetCallHook(demo::PlayAtCall);
    headless::SetExitHook(OnExit);
    std::int64_t limit = replay.demo.ended ? replay.demo.endTime + 60 * kNsPerSecond : INT64_MAX;
    if (options.maxMs >= 0) limit = options.maxMs * 1'000'000;
    headless::SetTimeLimit(limit, PastTheEnd);
    demo::StartPlaying(replay.demo);
    replay.startedAt = std::chrono::steady_clock::now();
    int code = programMain();
    ExitProcess(code);
}

}  // namespace platform::runner
