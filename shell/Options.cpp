#include "shell/Options.h"

#include <cstdlib>

namespace sparkle {

std::string usage() {
    return "usage: sparkle [--headless] [--assets DIR] [--data DIR] [--start-scene CLASS]\n"
           "               [--script FILE] [--trace FILE] [--host none|desktop]\n"
           "               [--promo-host URL] [--privacy-host URL] [--seed N] [--size WxH]\n"
           "               [--monkey N [--monkey-shrink] [--monkey-replay FILE]]\n";
}

std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error) {
    Options o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--headless") {
            o.headless = true;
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
            char* end = nullptr;
            unsigned long long n = std::strtoull(v.c_str(), &end, 10);
            if (v.empty() || *end != '\0' || v[0] == '-') {
                error = "--seed takes a whole number, not '" + v + "'";
                return std::nullopt;
            }
            o.seed = n;
        } else if (a == "--size") {
            if (!value(v)) return std::nullopt;
            int w = 0, h = 0;
            char x = 0, extra = 0;
            if (std::sscanf(v.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || (x != 'x' && x != 'X') || w < 64 ||
                h < 64 || w > 8192 || h > 8192) {
                error = "--size takes WxH in pixels (64 to 8192 each), not '" + v + "'";
                return std::nullopt;
            }
            o.width = w;
            o.height = h;
        } else if (a == "--monkey") {
            if (!value(v)) return std::nullopt;
            char* end = nullptr;
            long long n = std::strtoll(v.c_str(), &end, 10);
            if (v.empty() || *end != '\0' || n < 1 || n > 100000000) {
                error = "--monkey takes a number of events from 1 to 100000000, not '" + v + "'";
                return std::nullopt;
            }
            o.monkey = static_cast<long>(n);
        } else if (a == "--monkey-shrink") {
            o.monkeyShrink = true;
        } else if (a == "--monkey-replay") {
            if (!value(o.monkeyReplay)) return std::nullopt;
        } else {
            error = "unknown option '" + a + "'";
            return std::nullopt;
        }
    }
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
