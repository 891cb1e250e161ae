/*
 * Runs the exerciser in a forked child and, when it fails, replays ever smaller sets of its
 * events, each in a child of its own on a fresh store copy, to find a short script with the same
 * fault. The parent learns the outcome from the wait status and the script file the child leaves.
 * superviseMonkey returns in both kinds of process; without a value it is a child, whose caller
 * must run the job it was given. Shrinker handles indices alone and needs each candidate()
 * answered by one report().
 */
#include "shell/MonkeyShrink.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/platform/FileSystem.h"

namespace sparkle {
namespace {

namespace fs = std::filesystem;

// Replays tried at most while shrinking.
constexpr size_t kShrinkBudget = 400;

std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A fresh copy of `from` (nothing when it does not exist) at `to`.
bool copyStore(const fs::path& from, const fs::path& to, std::string& why) {
    std::error_code ec;
    // The replays reuse one folder; a file left there by the last try would make the copy fail, as
    // no overwrite option is given.
    fs::remove_all(to, ec);
    if (fs::exists(from, ec))
        fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    else
        fs::create_directories(to, ec);
    if (ec) why = ec.message();
    return !ec;
}

struct Outcome {
    bool failed = false;
    MonkeyFailure failure;
    std::string script;
};

// The wait status decides whether the child failed, the script only how. A child killed by signal
// 11 that left no failure in its script becomes kind `crash` with detail "signal 11".
Outcome outcomeOf(int raw, std::string script) {
    Outcome o;
    o.script = std::move(script);
    readMonkeyScript(o.script, &o.failure);
    o.failed = raw != 0;
    if (o.failed && !o.failure.failed()) {
        // It died without saying why: a crash, however it ended.
        o.failure.kind = "crash";
        o.failure.detail = WIFSIGNALED(raw) ? "signal " + std::to_string(WTERMSIG(raw))
                                            : "exit status " + std::to_string(WEXITSTATUS(raw));
    }
    return o;
}

// An interrupted wait is taken up again: leaving early would return 0, which outcomeOf reads as a
// run that held.
int waitFor(pid_t pid) {
    int raw = 0;
    while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
    return raw;
}

// The header lines of an exerciser's script (before its first event).
std::string headerOf(const std::string& script) {
    size_t at = script.find("# event ");
    return at == std::string::npos ? script : script.substr(0, at);
}

std::string bodyOf(const std::string& script) {
    size_t at = script.find("# event ");
    return at == std::string::npos ? std::string() : script.substr(at);
}

}  // namespace

MonkeySettings monkeySettingsFor(const Options& o) {
    MonkeySettings s;
    s.events = o.monkey;
    s.seed = o.seed;
    // Seed 7 without --monkey-replay gives monkey-7.script.
    s.replayFile = o.monkeyReplay.empty() ? "monkey-" + std::to_string(o.seed) + ".script" : o.monkeyReplay;
    std::ostringstream hint;
    hint << "sparkle --headless --seed " << o.seed;
    if (!o.startScene.empty()) hint << " --start-scene " << o.startScene;
    if (!o.host.empty()) hint << " --host " << o.host;
    if (!o.assets.empty()) hint << " --assets " << o.assets;
    if (!o.promoHost.empty()) hint << " --promo-host " << o.promoHost;
    if (!o.privacyHost.empty()) hint << " --privacy-host " << o.privacyHost;
    hint << " --data COPY-OF-THE-STORE --script " << s.replayFile;
    s.replayHint = hint.str();
    return s;
}

Shrinker::Shrinker(size_t count, size_t budget) : budget_(budget) {
    for (size_t i = 0; i < count; ++i) current_.push_back(i);
}

// Each call leaves out the next chunk of current_. With 8 items in 2 parts the chunk is 4, so
// items 4-7 are tried, then 0-3; if neither fails, 4 parts give chunks of 2, and 8 parts single
// items. A full round of single items without success ends the search. The next call refills
// candidate_, so the pointer is good until then.
const std::vector<size_t>* Shrinker::candidate() {
    for (;;) {
        if (tried_ >= budget_ || current_.size() < 2) return nullptr;
        const size_t chunk = (current_.size() + parts_ - 1) / parts_;
        if (start_ >= current_.size()) {
            // No chunk could go: cut finer, down to single items.
            if (parts_ >= current_.size()) return nullptr;
            parts_ = std::min(current_.size(), parts_ * 2);
            start_ = 0;
            continue;
        }
        const size_t from = start_, to = std::min(current_.size(), start_ + chunk);
        start_ = to;
        candidate_.assign(current_.begin(), current_.begin() + static_cast<long>(from));
        candidate_.insert(candidate_.end(), current_.begin() + static_cast<long>(to), current_.end());
        if (candidate_.empty()) continue;
        return &candidate_;
    }
}

// Adopts candidate_, so it must follow the candidate() it answers. One part fewer keeps the chunk
// size: 8 items in 4 parts lose a chunk of 2, and the 6 left in 3 parts are still cut by 2.
void Shrinker::report(bool fails) {
    ++tried_;
    if (!fails) return;
    current_ = candidate_;
    parts_ = std::max<size_t>(parts_ - 1, 2);
    start_ = 0;
}

std::optional<int> superviseMonkey(Options& options, MonkeyJob& job) {
    const MonkeySettings settings = monkeySettingsFor(options);
    const fs::path replayPath = settings.replayFile;
    const fs::path dataDir =
        options.data.empty() ? fs::path(engine::FileSystem::defaultWritableDir()) : fs::path(options.data);

    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "sparkle-monkey-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::fprintf(stderr, "sparkle: monkey: cannot make a folder for the replays: %s\n",
                     std::strerror(errno));
        return 2;
    }
    const fs::path work = pattern;
    const fs::path initial = work / "store-at-start", tryData = work / "store",
                   tryScript = work / "replay.script";
    // The parent leaves through here once the folder exists. Children return directly, because the
    // parent still needs the folder.
    auto done = [&](int status) {
        fs::remove_all(work, ec);
        return status;
    };
    std::string why;
    if (!copyStore(dataDir, initial, why)) {
        std::fprintf(stderr, "sparkle: monkey: cannot copy the store %s: %s\n", dataDir.c_str(), why.c_str());
        return done(2);
    }

    // The run itself, on the store as it is.
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid < 0) {
        std::fprintf(stderr, "sparkle: monkey: cannot start the run: %s\n", std::strerror(errno));
        return done(2);
    }
    if (pid == 0) {
        job = MonkeyJob{};
        return std::nullopt;
    }
    // Waited for first: the script is complete only once the child has ended.
    const int runStatus = waitFor(pid);
    // Kept apart from the wait: as arguments of one call, the file could be read before the child
    // had ended.
    Outcome run = outcomeOf(runStatus, readText(replayPath));
    if (!run.failed) return done(0);

    std::vector<MonkeyEvent> events = readMonkeyScript(run.script, nullptr);
    // Events count from 1, so a fault in event 37 keeps the first 37. Event 0 tells of no fed
    // event, and the whole list stays.
    if (run.failure.event > 0 && static_cast<size_t>(run.failure.event) < events.size())
        events.resize(static_cast<size_t>(run.failure.event));
    const MonkeyFailure wanted = run.failure;

    // One replay of a subset of the events, on a fresh copy of the store the run started on.
    auto tryEvents = [&](const std::vector<size_t>& subset, Outcome& out) -> bool {
        // Returns true in the child, which must go back to the caller to run the job, and false in
        // the parent. A replay that could not be started leaves `out` as not failed, so the events
        // it left out are kept.
        if (!copyStore(initial, tryData, why)) return false;
        // An old script would otherwise speak for a child that dies before writing its own.
        fs::remove(tryScript, ec);
        std::fflush(nullptr);
        pid_t child = ::fork();
        if (child < 0) return false;
        if (child == 0) {
            options.data = tryData.string();
            options.monkeyReplay = tryScript.string();
            options.trace.clear();
            job.replay = true;
            job.quiet = true;
            job.events.clear();
            for (size_t i : subset) job.events.push_back(events[i]);
            int null = ::open("/dev/null", O_WRONLY);
            if (null >= 0) {
                ::dup2(null, 1);
                ::dup2(null, 2);
                ::close(null);
            }
            return true;
        }
        const int status = waitFor(child);
        out = outcomeOf(status, readText(tryScript));
        return false;
    };
    auto sameFault = [&](const Outcome& o) {
        // A different kind of fault must not steer the shrinking. A crash by signal 6 may stand
        // for one by signal 11, but for `missing` the detail has to match too.
        return o.failed && o.failure.kind == wanted.kind &&
               (wanted.kind != "missing" || o.failure.detail == wanted.detail);
    };

    std::vector<size_t> all(events.size());
    for (size_t i = 0; i < all.size(); ++i) all[i] = i;
    Outcome first;
    if (tryEvents(all, first)) return std::nullopt;
    if (!sameFault(first)) {
        std::fprintf(
            stderr,
            "sparkle: monkey: the failure did not come back when its %zu events were replayed (%s); the "
            "replay script is the run's own: %s\n",
            events.size(),
            first.failed ? (first.failure.kind + ": " + first.failure.detail).c_str() : "it passed",
            replayPath.c_str());
        return done(1);
    }
    // Keeps step with shrinker.best(). The text comes from the replay because escapes are made
    // afresh and their lines can differ from the run's.
    std::string best = first.script;
    Shrinker shrinker(events.size(), kShrinkBudget);
    while (const std::vector<size_t>* subset = shrinker.candidate()) {
        Outcome o;
        if (tryEvents(*subset, o)) return std::nullopt;
        const bool fails = sameFault(o);
        if (fails) best = o.script;
        shrinker.report(fails);
        if (shrinker.tried() % 20 == 0)
            std::fprintf(stderr, "sparkle: monkey: shrinking: %zu replays tried, %zu events left\n",
                         shrinker.tried(), shrinker.best().size());
    }

    // The header is the run's own, as the one in `best` was made for a script in the temporary
    // folder. The extra 1 counts the replay of the full set, which the shrinker did not see.
    std::ostringstream script;
    script << headerOf(run.script) << "# Cut down from " << events.size() << " events to "
           << shrinker.best().size() << " (" << shrinker.tried() + 1
           << " replays tried); it still fails with " << wanted.kind << ".\n"
           << bodyOf(best);
    if (!writeRegularFile(replayPath.string(), script.str(), why)) {
        std::fprintf(stderr, "sparkle: monkey: cannot write the replay script %s: %s\n", replayPath.c_str(),
                     why.c_str());
        return done(1);
    }
    std::fprintf(stdout, "monkey: shrunk the failing run from %zu to %zu events; replay: %s\n", events.size(),
                 shrinker.best().size(), replayPath.c_str());
    return done(1);
}

}  // namespace sparkle
