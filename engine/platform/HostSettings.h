#pragma once
// The game's host settings: where the promotion server and the privacy page live, whether
// the desktop opens web pages, and whether links out wait behind the grown-up gate. No host is built in: an unset promotion host means
// the game makes no promotion requests at all. Names, sources and defaults are in
// docs/settings.md.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class FileSystem;
class Settings;

inline constexpr std::string_view kPromoHostSetting = "promo_host";
inline constexpr std::string_view kPrivacyHostSetting = "privacy_host";
inline constexpr std::string_view kOpenWebUrlsSetting = "open_web_urls";
inline constexpr std::string_view kParentalGateSetting = "parental_gate";
inline constexpr std::string_view kPromoHostVariable = "SPARKLE_PROMO_HOST";
inline constexpr std::string_view kPrivacyHostVariable = "SPARKLE_PRIVACY_HOST";
inline constexpr std::string_view kOpenWebUrlsVariable = "SPARKLE_OPEN_WEB_URLS";
inline constexpr std::string_view kPromoRulesLimitSetting = "promo_rules_limit";
inline constexpr std::string_view kPromoRulesLimitVariable = "SPARKLE_PROMO_RULES_LIMIT";
// A rule text is a few hundred bytes; this leaves ample room without letting a rogue answer
// cost the game memory, store space and trace size at every launch.
inline constexpr std::size_t kDefaultPromoRulesLimit = 64 * 1024;
inline constexpr std::size_t kMaxPromoRulesLimit = 16 * 1024 * 1024;
inline constexpr std::string_view kParentalGateVariable = "SPARKLE_PARENTAL_GATE";
// The settings file, in the writable directory.
inline constexpr std::string_view kSettingsFileName = "settings.conf";

// Ties the host settings to their environment variables.
void bindHostSettings(Settings& settings);
// Reads settings.conf from the writable directory; false (logged) for a malformed line.
bool loadSettingsFile(Settings& settings, FileSystem& files);

// The promotion server's base URL ("http://127.0.0.1:8080", no trailing slash); nothing
// (logged) when unset or invalid, which turns promotion requests off.
std::optional<std::string> promotionHost(const Settings& settings);
// The privacy page's host as a base URL; nothing (logged) when unset or invalid.
std::optional<std::string> privacyHost(const Settings& settings);
// Whether the desktop opener may start a browser for http(s) URLs (default false).
bool openWebUrls(const Settings& settings);
// The largest promotion rule text accepted, in bytes: a whole number from 1 to 16 MiB; the
// default (64 KiB, logged) for anything else.
std::size_t promotionRulesLimit(const Settings& settings);
// Whether every link out first asks a grown-up's task (default false). A value that is not a
// flag is logged and leaves the gate off.
bool parentalGate(const Settings& settings);

// Checks a base URL: http or https, a host (name, IPv4 or [IPv6]), an optional port
// 1..65535, an optional path without query or fragment, no spaces or control characters.
// Returns it with a lower-case scheme and trailing slashes removed, or nothing with the
// reason in `why`.
std::optional<std::string> normalizeBaseUrl(std::string_view value, std::string* why = nullptr);

}  // namespace engine
