#pragma once
// Running the exerciser from the program's options, and cutting a failing run down
// (--monkey-shrink). Under shrinking, the run and every replay tried go in child processes of
// their own, so a crash or a sanitizer report is an outcome like any other, and every replay
// starts from a copy of the store the run started on.

#include <cstddef>
#include <optional>
#include <vector>

#include "shell/Monkey.h"
#include "shell/Options.h"

namespace sparkle {

// What one process of a run does: explore (the run itself), or replay the given events.
struct MonkeyJob {
    bool replay = false;
    std::vector<MonkeyEvent> events;
    bool quiet = false;  // no summary (a replay tried while shrinking)
};

// The exerciser's settings for these options (with the replay line for the script's header).
MonkeySettings monkeySettingsFor(const Options& options);

// Delta debugging over `count` items: hands out subsets to try, each without a chunk of the
// smallest failing set found so far, halving the chunks until single items, and keeps every
// subset reported as failing. At most `budget` subsets are tried.
class Shrinker {
  public:
    Shrinker(size_t count, size_t budget);
    // The next subset to try (item indices in order), or nullptr when done.
    const std::vector<size_t>* candidate();
    // Whether the subset last handed out still fails.
    void report(bool fails);
    // The smallest failing subset found.
    const std::vector<size_t>& best() const { return current_; }
    size_t tried() const { return tried_; }

  private:
    std::vector<size_t> current_, candidate_;
    size_t parts_ = 2, start_ = 0, tried_ = 0, budget_;
};

// The whole run under --monkey-shrink. In each child it returns nothing, with `options` and
// `job` set to what that child runs; in the parent it returns the exit status of the run
// (0 when the run held, 1 when it failed, with the shrunk script written to the replay file).
std::optional<int> superviseMonkey(Options& options, MonkeyJob& job);

}  // namespace sparkle
