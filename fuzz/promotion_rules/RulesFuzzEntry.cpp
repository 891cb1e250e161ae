/*
 * Checks two rule parsers against facts recomputed from the raw text. Each entry first predicts
 * from the separator count whether the text must be accepted, and a rejected text ends the run
 * there. For an accepted one, the pieces joined again must equal the input byte for byte, and the
 * derived values must agree with those pieces. A mismatch aborts.
 */
#include "fuzz/promotion_rules/RulesFuzzEntry.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "game/ads/Promotion.h"

namespace sparklefuzz {

namespace {

std::string_view asText(const uint8_t* data, size_t size) {
    // A zero size never touches the pointer, which may then be null.
    return size ? std::string_view(reinterpret_cast<const char*>(data), size) : std::string_view();
}

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

int fuzzStartRules(const uint8_t* data, size_t size) {
    std::string_view text = asText(data, size);
    auto rules = promotion::parseStartRules(text);
    // Eight bars make nine fields, so fields[8] below exists.
    check(rules.has_value() == (std::count(text.begin(), text.end(), '|') >= 8));
    if (!rules) return 0;
    std::string joined;
    for (size_t i = 0; i < rules->fields.size(); ++i) {
        if (i) joined += '|';
        joined += rules->fields[i];
        // Only the first eight fields must be free of bars; a later one may keep them.
        if (i < 8) check(rules->fields[i].find('|') == std::string::npos);
    }
    check(joined == text);
    check(rules->firstSwitch == (promotion::fieldValue(rules->fields[0]) == "on"));
    check(rules->secondSwitch == (promotion::fieldValue(rules->fields[1]) == "on"));
    for (const auto& number : {rules->useCase, rules->load, rules->show})
        if (number) check(promotion::parseDecimal(std::to_string(*number)) == number);
    for (const std::string& name : rules->stripNames) {
        check(name.find(',') == std::string::npos);
        (void)promotion::isPackageName(name);
    }
    check(rules->startImageUrl == promotion::fieldValue(rules->fields[8]));
    return 0;
}

int fuzzExitRules(const uint8_t* data, size_t size) {
    std::string_view text = asText(data, size);
    auto rules = promotion::parseExitRules(text);
    // Empty text counts as one piece and must be rejected; "a,b,c,d" has three commas, so four
    // pieces, and must be accepted.
    const size_t pieces = static_cast<size_t>(std::count(text.begin(), text.end(), ',')) + 1;
    check(rules.has_value() == (pieces >= 4 && pieces <= 9));
    if (!rules) return 0;
    check(rules->pieces.size() == pieces);
    std::string joined;
    for (size_t i = 0; i < rules->pieces.size(); ++i) {
        if (i) joined += ',';
        joined += rules->pieces[i];
    }
    check(joined == text);
    // names[0] is not compared with its piece, only checked for commas below.
    check(rules->names[1] == rules->pieces[1] && rules->names[2] == rules->pieces[2]);
    for (const std::string& name : rules->names) {
        check(name.find(',') == std::string::npos);
        (void)promotion::isPackageName(name);
    }
    check(rules->imageUrl.find(',') == std::string::npos);
    check(rules->imageUrl.find("</img>") == std::string::npos);
    for (int i = 0; i < 4; ++i) {
        // The four tiles must end within a square two tiles wide and high.
        engine::PixelRect r = promotion::sheetTile(i, promotion::kExitTile);
        check(r.x + r.width <= 2 * promotion::kExitTile && r.y + r.height <= 2 * promotion::kExitTile);
    }
    return 0;
}

}  // namespace sparklefuzz
