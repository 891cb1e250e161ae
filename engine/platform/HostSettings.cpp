/*
 * Turns raw settings into checked values for the promotion and privacy features.
 * bindHostSettings() ties each setting to an environment variable, and the readers at the end
 * fetch a setting, validate it and fall back to a default or to nothing when it is unset or
 * malformed. Hosts go through readHost() to normalizeBaseUrl(), which accepts a narrow form of URL
 * and gives a reason for what it refuses.
 */
#include "engine/platform/HostSettings.h"

#include <charconv>

#include "engine/core/Log.h"
#include "engine/platform/FileSystem.h"
#include "engine/platform/Settings.h"

namespace engine {
namespace {

// Plain ranges keep the test independent of the locale, and a negative char simply fails it.
bool isAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Lets a check store its reason and return nothing in one statement; `why` may be null.
std::optional<std::string> fail(std::string* why, const char* reason) {
    if (why) *why = reason;
    return std::nullopt;
}

// An unset host and a malformed one both give nothing, but the log tells them apart, and each line
// ends with what the program does without the host.
std::optional<std::string> readHost(const Settings& settings, std::string_view key, std::string_view variable,
                                    const char* whatItIs, const char* whenMissing) {
    auto value = settings.get(key);
    if (!value) {
        log("%s not set (setting %.*s, environment %.*s): %s", whatItIs, static_cast<int>(key.size()), key.data(),
            static_cast<int>(variable.size()), variable.data(), whenMissing);
        return std::nullopt;
    }
    std::string why;
    auto url = normalizeBaseUrl(*value, &why);
    if (!url) {
        log("%s ignored (setting %.*s): %s; %s", whatItIs, static_cast<int>(key.size()), key.data(), why.c_str(),
            whenMissing);
    }
    return url;
}

}  // namespace

void bindHostSettings(Settings& settings) {
    settings.bindEnvironment(std::string(kPromoHostSetting), std::string(kPromoHostVariable));
    settings.bindEnvironment(std::string(kPrivacyHostSetting), std::string(kPrivacyHostVariable));
    settings.bindEnvironment(std::string(kOpenWebUrlsSetting), std::string(kOpenWebUrlsVariable));
    settings.bindEnvironment(std::string(kPromoRulesLimitSetting), std::string(kPromoRulesLimitVariable));
    settings.bindEnvironment(std::string(kParentalGateSetting), std::string(kParentalGateVariable));
}

bool loadSettingsFile(Settings& settings, FileSystem& files) {
    // writablePath() creates the writable directory if needed, even when there is no settings file
    // in it.
    return settings.loadFile(files.writablePath(kSettingsFileName));
}

std::optional<std::string> normalizeBaseUrl(std::string_view value, std::string* why) {
    for (unsigned char c : value) {
        // Reading the bytes as unsigned puts those of non-ASCII characters at 0x80 and above, so
        // this one range check refuses them too.
        if (c <= 0x20 || c >= 0x7f) return fail(why, "it contains a space, a control or a non-ASCII character");
    }
    std::string url;
    size_t at;
    auto lower = [](std::string_view s) {
        std::string out(s);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    };
    // substr() clamps to the length, so a short or empty value just fails both comparisons and is
    // refused for its scheme.
    if (lower(value.substr(0, 7)) == "http://") {
        url = "http://";
        at = 7;
    } else if (lower(value.substr(0, 8)) == "https://") {
        url = "https://";
        at = 8;
    } else {
        return fail(why, "the scheme must be http:// or https://");
    }

    std::string_view rest = value.substr(at);
    size_t authorityEnd = rest.find('/');
    std::string_view authority = rest.substr(0, authorityEnd);
    std::string_view path = authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);

    std::string_view host;
    std::string_view port;
    bool hasPort = false;
    if (!authority.empty() && authority[0] == '[') {
        size_t close = authority.find(']');
        if (close == std::string_view::npos) return fail(why, "an IPv6 host lacks its closing ]");
        // The brackets stay part of the host. "[::1]:8080" gives host "[::1]", inner "::1" and
        // port "8080".
        host = authority.substr(0, close + 1);
        std::string_view inner = host.substr(1, host.size() - 2);
        if (inner.empty()) return fail(why, "the host is empty");
        for (char c : inner) {
            if (!isHex(c) && c != ':' && c != '.') return fail(why, "the IPv6 host has a character that is not allowed");
        }
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') return fail(why, "only a port may follow the host");
            hasPort = true;
            port = after.substr(1);
        }
    } else {
        // Splitting at the first colon means an IPv6 address without brackets fails: "fe80::1"
        // gives host "fe80" and port ":1", which is not a number.
        size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        if (colon != std::string_view::npos) {
            hasPort = true;
            port = authority.substr(colon + 1);
        }
        // Has to come before the checks below, which read the first and last character.
        if (host.empty()) return fail(why, "the host is empty");
        if (host.front() == '.' || host.front() == '-' || host.back() == '-')
            return fail(why, "the host name is malformed");
        for (char c : host) {
            if (!isAlnum(c) && c != '-' && c != '.') return fail(why, "the host has a character that is not allowed");
        }
    }
    if (hasPort) {
        // Five digits at most keep the number within 99999, so it cannot overflow; "70000" passes
        // here and fails the range check.
        if (port.empty() || port.size() > 5) return fail(why, "the port must be a number from 1 to 65535");
        long number = 0;
        for (char c : port) {
            if (c < '0' || c > '9') return fail(why, "the port must be a number from 1 to 65535");
            number = number * 10 + (c - '0');
        }
        if (number < 1 || number > 65535) return fail(why, "the port must be a number from 1 to 65535");
    }
    // Paths are appended to the base, so a query or fragment in it would swallow them.
    if (path.find_first_of("?#") != std::string_view::npos)
        return fail(why, "a base URL cannot have a query or a fragment");
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);

    // Only the host is lowered, since the case of a path can matter to the server.
    url += lower(host);
    if (hasPort) {
        url += ':';
        url += port;
    }
    // The path has lost its trailing slashes, so a lone "/" adds nothing and appending "/x" to the
    // base does not double the slash.
    url += path;
    return url;
}

std::optional<std::string> promotionHost(const Settings& settings) {
    return readHost(settings, kPromoHostSetting, kPromoHostVariable, "promotion host",
                    "promotion is off and makes no network requests");
}

std::optional<std::string> privacyHost(const Settings& settings) {
    return readHost(settings, kPrivacyHostSetting, kPrivacyHostVariable, "privacy page host",
                    "the privacy link opens nothing");
}

bool openWebUrls(const Settings& settings) { return settings.getFlag(kOpenWebUrlsSetting, false); }

std::size_t promotionRulesLimit(const Settings& settings) {
    auto text = settings.get(kPromoRulesLimitSetting);
    if (!text) return kDefaultPromoRulesLimit;
    std::size_t bytes = 0;
    const char* end = text->data() + text->size();
    auto [at, ec] = std::from_chars(text->data(), end, bytes);
    // from_chars skips no spaces and takes no sign, so " 5" and "-5" are errors, as is a number
    // too large for size_t. "12k" parses as 12 but stops before the end, which `at != end`
    // catches.
    if (text->empty() || ec != std::errc() || at != end || bytes < 1 || bytes > kMaxPromoRulesLimit) {
        log("setting %.*s = '%s' is not a whole number of bytes from 1 to %zu: using %zu",
            static_cast<int>(kPromoRulesLimitSetting.size()), kPromoRulesLimitSetting.data(), text->c_str(),
            kMaxPromoRulesLimit, kDefaultPromoRulesLimit);
        return kDefaultPromoRulesLimit;
    }
    return bytes;
}

bool parentalGate(const Settings& settings) {
    std::optional<std::string> value = settings.get(kParentalGateSetting);
    // An unset value leaves here quietly; it would otherwise give two different answers below and
    // be logged as malformed.
    if (!value) return false;
    // Read twice with opposite fallbacks: only a real flag gives the same answer both times.
    bool on = settings.getFlag(kParentalGateSetting, true);
    // For "maybe" the two reads return their fallbacks, true and then false, and the mismatch
    // keeps the gate off.
    if (on != settings.getFlag(kParentalGateSetting, false)) {
        log("setting %.*s = '%s' is not a flag (on/off, true/false, yes/no, 1/0): the gate stays off",
            static_cast<int>(kParentalGateSetting.size()), kParentalGateSetting.data(), value->c_str());
        return false;
    }
    return on;
}

}  // namespace engine
