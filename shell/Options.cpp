/*
 * Turns the program's argument words into one Options value and holds the text printed for --help.
 * The parser walks the words once from left to right, starting from the defaults in Options, and
 * checks a value as soon as it has read it. Rules that involve several options wait until the walk
 * is over, so the order of the words on the command line does not matter to them. Failure is
 * reported through an empty result plus a message in `error`; printing it is left to the caller.
 * The help text repeats defaults and limits that live in Options and in the parser, so a change to
 * one needs the same change in the other.
 */
#include "shell/Options.h"

#include <charconv>
#include <string_view>

namespace sparkle {

namespace {

// A whole number written in decimal digits only; false for anything else, a value out of
// range included.
template <class T>
bool wholeNumber(std::string_view text, T& out) {
    // from_chars would accept a leading minus for the signed types, so "-5" has to be turned away
    // here by its first character. The empty check comes first because text[0] must not be read
    // from an empty view, which is what "640x" leaves for the height.
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    // On overflow from_chars reports an error and leaves `out` as it was; on "12x" it stores 12
    // and stops at the x. Callers therefore must not use `out` after a false result.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    // Success needs both halves: no conversion error, and the whole text used up. "12x" passes the
    // first test and fails the second.
    return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

// Kept apart from helpText(), which puts it at its head, so the short and the long text show the
// same synopsis. A new option has to be added to both.
std::string usage() {
    return "usage: sparkle [--headless] [--assets PATH] [--data DIR] [--start-scene CLASS]\n"
           "               [--script FILE] [--trace FILE] [--host none|desktop]\n"
           "               [--promo-host URL] [--privacy-host URL] [--seed N] [--size WxH]\n"
           "               [--renderer software|gles] [--verbose]\n"
           "               [--monkey N [--monkey-shrink] [--monkey-replay FILE]]\n";
}

// The adjacent literals are joined by the compiler into one string before the + is applied, so a
// line added in the middle needs its own \n and no operator.
std::string helpText() {
    return usage() +
           "\n"
           "Runs Sparkle Atelier in a desktop window (click to touch; Escape or Backspace is the back\n"
           "key), or with --headless on a virtual clock, driven by a script.\n"
           "\n"
           "  --headless           no window, no audio device: frames of 1/30 s on a virtual clock, as\n"
           "                       fast as the machine allows. With --script the script plays; without\n"
           "                       one the launch runs for 10 s of game time and the program ends.\n"
           "                       Host messages are only recorded (see --host).\n"
           "  --script FILE        the commands to play, one a line (docs/script.md). In the window an\n"
           "                       autoplay at real speed, after which the window stays playable. A\n"
           "                       malformed line stops the program before it starts (exit status 2).\n"
           "  --trace FILE         writes what happens, one JSON object a line (docs/trace.md).\n"
           "  --start-scene CLASS  starts in the scene of that class (after the start-up values are\n"
           "                       written) instead of the launch, e.g. GamePlayScene_6 for the\n"
           "                       coin-slot machine; an unknown name lists the valid ones.\n"
           "  --assets PATH        the asset pack: a folder, or a zip archive (an app package)\n"
           "                       holding it at its root or under assets/ (default: the pack\n"
           "                       the build generated). A pack that is missing, incomplete or\n"
           "                       damaged (checked against its pack.manifest) stops the run.\n"
           "  --data DIR           the writable directory: the store, downloads, captures and\n"
           "                       settings.conf (default: $XDG_DATA_HOME/sparkle-atelier, or\n"
           "                       ~/.local/share/sparkle-atelier).\n"
           "  --host none|desktop  the host application. none records host messages only (the\n"
           "                       headless default); desktop stands in for the phone's host (the\n"
           "                       window's default): it answers the banner and interstitial requests\n"
           "                       and saves photos into the pictures folder.\n"
           "  --promo-host URL     the promotion server's base URL (the setting promo_host); without\n"
           "                       one the game makes no promotion requests.\n"
           "  --privacy-host URL   the host of the privacy page (the setting privacy_host).\n"
           "  --seed N             the seed of every random draw (default 1): the same seed and\n"
           "                       script give the same run.\n"
           "  --size WxH           the window's size in pixels, 64 to 8192 each (default 640x960).\n"
           "  --renderer software|gles  what draws the frames: software (the default) composes them on\n"
           "                       the CPU; gles draws them with OpenGL ES 2, headless in an offscreen\n"
           "                       EGL context with no display (shots read the pixels back), in the\n"
           "                       window in its GL context. Without GL ES the program says why and\n"
           "                       ends with status 2.\n"
           "  --verbose            also prints the game's running commentary on the terminal (a scene\n"
           "                       loading the next, host answers arriving, the banner's sizes, e.g.\n"
           "                       \"load next scene crash\", \"i am called onCloseReturn\"). Without it\n"
           "                       the window's terminal shows only warnings and errors; the trace\n"
           "                       (--trace) holds every line either way. Headless runs print log\n"
           "                       lines only with --verbose.\n"
           "  --monkey N           with --headless, instead of a script: N random events (taps, long\n"
           "                       presses, drags, two touches, the back key, waits, host answers),\n"
           "                       checking that nothing crashes, the trace stays JSON, no asset is\n"
           "                       missing, the coins never fall, the store stays whole and no screen\n"
           "                       is stuck; a game that quits is launched again. The same --seed gives\n"
           "                       the same events. A failure names the seed and the event and leaves\n"
           "                       the events as a script that --script replays (exit status 1).\n"
           "  --monkey-replay FILE where that script goes (default: monkey-SEED.script).\n"
           "  --monkey-shrink      cuts a failing run's script down to the fewest events that still\n"
           "                       fail the same way.\n"
           "  -h, --help           this text.\n"
           "\n"
           "Other settings (the grown-up gate before links out, the simulated host's timings) come\n"
           "from the environment or settings.conf: see docs/settings.md.\n"
           "Exit status: 0 at the end of the script or when the game quits (its exit panel's yes);\n"
           "1 when a --monkey check failed; 2 for a bad option, script or start scene, or when the\n"
           "program cannot start.\n";
}

// Reading starts at args[0], so the caller passes the words after the program's name; the name
// itself would be refused as an unknown option. A repeated option overwrites the earlier value,
// and --help does not end the walk: a bad word after it still makes the parse fail.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error) {
    Options o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Fetches the word after the current option, whatever it looks like: in "--data --verbose"
        // the directory becomes "--verbose" and verbose stays off. It captures the loop's index by
        // reference, and when it returns false the message is already set, so callers just return.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            // Moving the loop's own index consumes the value; otherwise the next pass would read
            // it as an option.
            out = args[++i];
            return true;
        };
        // Holds the raw text of options that are converted to numbers, so that the message can
        // quote what was typed.
        std::string v;
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--verbose") {
            o.verbose = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--assets") {
            if (!value(o.assets)) return std::nullopt;
        } else if (a == "--data") {
            if (!value(o.data)) return std::nullopt;
        } else if (a == "--start-scene") {
            if (!value(o.startScene)) return std::nullopt;
        } else if (a == "--script") {
            if (!value(o.script)) return std::nullopt;
        } else if (a == "--trace") {
            if (!value(o.trace)) return std::nullopt;
        } else if (a == "--host") {
            if (!value(o.host)) return std::nullopt;
            // The value is already stored when it is checked, which does no harm because a refusal
            // discards the whole of `o`. With the option absent the host stays empty, and
            // hostFor() then chooses by whether the run is headless.
            if (o.host != "none" && o.host != "desktop") {
                error = "--host takes none or desktop, not '" + o.host + "'";
                return std::nullopt;
            }
        } else if (a == "--promo-host") {
            if (!value(o.promoHost)) return std::nullopt;
        } else if (a == "--privacy-host") {
            if (!value(o.privacyHost)) return std::nullopt;
        } else if (a == "--seed") {
            if (!value(v)) return std::nullopt;
            // The limit comes from the type of the seed, a uint64_t: 18446744073709551615 is its
            // largest value, and one more makes from_chars report a range error.
            if (!wholeNumber(v, o.seed)) {
                error = "--seed takes a whole number from 0 to 18446744073709551615, not '" + v + "'";
                return std::nullopt;
            }
        } else if (a == "--size") {
            if (!value(v)) return std::nullopt;
            int w = 0, h = 0;
            // The first x, small or capital, divides the text: in "640x960" it is at index 3,
            // leaving "640" before it and "960" after it. A second x, as in "64x64x64", ends up in
            // the height and is refused there as a non-digit.
            size_t x = v.find_first_of("xX");
            // The npos test has to stay first, as the two substr calls count on a real position.
            // With x found, x + 1 is at most the text's length, which substr accepts.
            if (x == std::string::npos || !wholeNumber(std::string_view(v).substr(0, x), w) ||
                !wholeNumber(std::string_view(v).substr(x + 1), h) || w < 64 || h < 64 || w > 8192 || h > 8192) {
                error = "--size takes WxH in pixels (64 to 8192 each), not '" + v + "'";
                return std::nullopt;
            }
            // Both sides are assigned only after both have passed.
            o.width = w;
            o.height = h;
        } else if (a == "--renderer") {
            if (!value(o.renderer)) return std::nullopt;
            if (o.renderer != "software" && o.renderer != "gles") {
                error = "--renderer takes software or gles, not '" + o.renderer + "'";
                return std::nullopt;
            }
        } else if (a == "--monkey") {
            if (!value(v)) return std::nullopt;
            // Zero is refused because the checks after the loop take monkey == 0 to mean that the
            // option was not given.
            if (!wholeNumber(v, o.monkey) || o.monkey < 1 || o.monkey > 100000000) {
                error = "--monkey takes a number of events from 1 to 100000000, not '" + v + "'";
                return std::nullopt;
            }
        } else if (a == "--monkey-shrink") {
            o.monkeyShrink = true;
        } else if (a == "--monkey-replay") {
            if (!value(o.monkeyReplay)) return std::nullopt;
        } else {
            // Option names are compared whole, so "--seed=5" lands here too, as does a bare word
            // that no option has consumed.
            error = "unknown option '" + a + "'";
            return std::nullopt;
        }
    }
    // Checked after the loop so that "--monkey 50 --headless" and "--headless --monkey 50" are
    // treated alike.
    if (o.monkey > 0 && (!o.headless || !o.script.empty())) {
        error = "--monkey runs headless and feeds its own events: add --headless, leave out --script";
        return std::nullopt;
    }
    if (o.monkey == 0 && (o.monkeyShrink || !o.monkeyReplay.empty())) {
        error = "--monkey-shrink and --monkey-replay go with --monkey N";
        return std::nullopt;
    }
    return o;
}

}  // namespace sparkle
