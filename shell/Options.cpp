#include "shell/Options.h"

#include <charconv>
#include <string_view>

namespace sparkle {

namespace {

// A whole number written in decimal digits only; false for anything else, a value out of
// range included.
template <class T>
bool wholeNumber(std::string_view text, T& out) {
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::string usage() {
    return "usage: sparkle [--headless] [--assets DIR] [--data DIR] [--start-scene CLASS]\n"
           "               [--script FILE] [--trace FILE] [--host none|desktop]\n"
           "               [--promo-host URL] [--privacy-host URL] [--seed N] [--size WxH]\n";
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
            if (!wholeNumber(v, o.seed)) {
                error = "--seed takes a whole number from 0 to 18446744073709551615, not '" + v + "'";
                return std::nullopt;
            }
        } else if (a == "--size") {
            if (!value(v)) return std::nullopt;
            int w = 0, h = 0;
            size_t x = v.find_first_of("xX");
            if (x == std::string::npos || !wholeNumber(std::string_view(v).substr(0, x), w) ||
                !wholeNumber(std::string_view(v).substr(x + 1), h) || w < 64 || h < 64 || w > 8192 || h > 8192) {
                error = "--size takes WxH in pixels (64 to 8192 each), not '" + v + "'";
                return std::nullopt;
            }
            o.width = w;
            o.height = h;
        } else {
            error = "unknown option '" + a + "'";
            return std::nullopt;
        }
    }
    return o;
}

}  // namespace sparkle
