/*
 * Fetches two rule texts from a configured host, parses them, downloads the pictures they name and
 * sends links out through the grown-up gate. Control starts in callForLinks: an answer goes to one
 * of the two completion handlers, which parses it, stores the text, copies the fields to members
 * and starts a picture through downloadOnce. The downloader then reports to successCallback or
 * errorCallback, which record the outcome as flags in the key-value store. Those flags decide what
 * the next callForLinks asks for, so the store is the state that joins one round to the next.
 */
#include "game/ads/Promotion.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/core/Log.h"
#include "engine/render/Image.h"
#include "engine/render/Texture.h"
#include "engine/scene/Sprite.h"
#include "engine/net/Downloader.h"
#include "engine/platform/FileSystem.h"
#include "engine/platform/HostSettings.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/RenderServices.h"
#include "engine/store/KeyValueStore.h"
#include "game/ads/ParentalGate.h"
#include "game/common/Keys.h"

namespace promotion {

namespace {

// Cuts `text` at `sep`: the pieces in order, at most `limit` of them (the last one keeps the
// rest of the text); limit 0 cuts at every separator.
std::vector<std::string_view> split(std::string_view text, char sep, size_t limit = 0) {
    // The pieces are views into the caller's text, so they must not outlive it. Empty text gives
    // one empty piece, and two separators in a row give an empty piece between them.
    std::vector<std::string_view> pieces;
    size_t from = 0;
    for (;;) {
        // Stops one piece short of the limit, so that the push after the loop adds the last one
        // uncut: "a|b|c" with limit 2 gives "a" and "b|c".
        if (limit != 0 && pieces.size() + 1 == limit) break;
        size_t at = text.find(sep, from);
        if (at == std::string_view::npos) break;
        pieces.push_back(text.substr(from, at - from));
        from = at + 1;
    }
    pieces.push_back(text.substr(from));
    return pieces;
}

// The text after the last `marker`, or all of it when there is none.
std::string_view afterLast(std::string_view text, std::string_view marker) {
    size_t at = text.rfind(marker);
    return at == std::string_view::npos ? text : text.substr(at + marker.size());
}

}  // namespace

// A field without "=" is returned whole, so "on" and "name=on" both read as "on".
std::string_view fieldValue(std::string_view field) {
    // After the first "=": a URL's query string keeps its own "=" signs.
    size_t at = field.find('=');
    return at == std::string_view::npos ? field : field.substr(at + 1);
}

// Accepts an optional sign and digits, and nothing else: from_chars skips no leading space, and
// the end check refuses trailing text such as "12x". A number outside int32_t comes back as an
// error code, so it gives nullopt as well.
std::optional<int32_t> parseDecimal(std::string_view text) {
    // from_chars does not take a leading "+", so it is removed here. What follows must not be "-",
    // or "+-5" would pass as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    int32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<StartRules> parseStartRules(std::string_view text) {
    // With limit 9, the ninth field keeps any further "|" it contains, so an image address with
    // that character arrives whole.
    std::vector<std::string_view> raw = split(text, '|', 9);
    if (raw.size() < 9) return std::nullopt;
    StartRules r;
    std::array<std::string_view, 9> value;
    for (size_t i = 0; i < 9; ++i) {
        r.fields[i] = std::string(raw[i]);
        value[i] = fieldValue(raw[i]);
    }
    // Only the exact text "on" turns a switch on; "ON", "1" or an empty value leave it off.
    r.firstSwitch = value[0] == "on";
    r.secondSwitch = value[1] == "on";
    r.useCase = parseDecimal(value[2]);
    r.load = parseDecimal(value[3]);
    r.show = parseDecimal(value[4]);
    std::vector<std::string_view> names = split(value[5], ',');
    // Bounded by both lengths: surplus names are dropped, and with too few the remaining entries
    // stay empty.
    for (size_t i = 0; i < r.stripNames.size() && i < names.size(); ++i) r.stripNames[i] = std::string(names[i]);
    r.stripUrl = std::string(value[6]);
    r.promotedApp = std::string(value[7]);
    r.startImageUrl = std::string(value[8]);
    return r;
}

std::optional<ExitRules> parseExitRules(std::string_view text) {
    std::vector<std::string_view> pieces = split(text, ',');
    if (pieces.size() < 4 || pieces.size() > 9) return std::nullopt;
    ExitRules r;
    for (std::string_view p : pieces) r.pieces.emplace_back(p);
    // Text ahead of the last "<ids>" is dropped; without the tag the whole piece is the name.
    r.names[0] = std::string(afterLast(pieces[0], "<ids>"));
    r.names[1] = std::string(pieces[1]);
    r.names[2] = std::string(pieces[2]);
    std::string_view last = pieces[3];
    size_t close = last.find("</ids>");
    // When "</ids>" is absent, close is npos and substr keeps the whole piece, so the name is
    // still read, but no image address is looked for.
    r.names[3] = std::string(last.substr(0, close));
    if (close != std::string_view::npos) {
        // The 6 is the length of "</ids>", and the 5 below is that of "<img>". The address counts
        // only when both image tags are found after the closing ids tag; otherwise imageUrl stays
        // empty, which downloadOnce takes as no image.
        std::string_view tail = last.substr(last.rfind("</ids>") + 6);
        size_t open = tail.rfind("<img>");
        if (open != std::string_view::npos) {
            tail = tail.substr(open + 5);
            size_t end = tail.find("</img>");
            if (end != std::string_view::npos) r.imageUrl = std::string(tail.substr(0, end));
        }
    }
    return r;
}

bool isPackageName(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name) {
        // The ranges are spelt out so that the result does not depend on the locale, as isalnum
        // would. A space, "/", "?" or "&" is refused, so a name cannot add a path or a query to
        // the store address.
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
        if (!ok) return false;
    }
    return true;
}

bool openStorePage(engine::Engine& engine, std::string_view packageName) {
    if (!isPackageName(packageName)) {
        // A string_view need not end in a null character, so the length is passed along with the
        // pointer.
        engine::log("promotion: \"%.*s\" is not a package name; no store page opened",
                    static_cast<int>(packageName.size()), packageName.data());
        return false;
    }
    // True means that the name was accepted and the link handed on. With the gate switched on, the
    // page may still stay closed.
    openLinkOut(engine, std::string(kStorePagePrefix) + std::string(packageName));
    return true;
}

void openLinkOut(engine::Engine& engine, const std::string& url) {
    // With the setting off, the link opens before this returns. With it on, the call returns while
    // the gate still waits, which is why the closure holds its own copy of url: the caller's
    // string may be a temporary, as in openStorePage.
    if (!engine::parentalGate(engine.settings())) {
        engine.urlOpener().open(url);
        return;
    }
    // A grown-up's task first: the link opens only when it is passed. The gate is a node of
    // this engine and answers only while the engine lives.
    ParentalGate::open(engine, [&engine, url] { engine.urlOpener().open(url); });
}

bool openPrivacyPage(engine::Engine& engine) {
    std::optional<std::string> host = engine::privacyHost(engine.settings());
    if (!host) {
        engine::log("promotion: no privacy page host is set; the privacy link opens nothing");
        return false;
    }
    // Trailing slashes are taken off a copy of the host, so "host//" and "host" lead to the same
    // page.
    std::string base = *host;
    while (!base.empty() && base.back() == '/') base.pop_back();
    openLinkOut(engine, base + kPrivacyPath);
    return true;
}

std::optional<std::string> serverUrl(engine::Engine& engine, std::string_view path) {
    std::optional<std::string> host = engine::promotionHost(engine.settings());
    if (!host) return std::nullopt;
    return *host + std::string(path);
}

// False means that no host is set: nothing was sent and done will not run. The address is built
// before the client is touched, so this case leaves the time-out alone as well.
bool requestRules(engine::Engine& engine, std::string_view path, RulesCompletion done) {
    std::optional<std::string> url = serverUrl(engine, path);
    if (!url) return false;
    engine::HttpClient& http = engine.http();
    // The client applies a time-out to the requests that follow it; set it on both sides of
    // the request so this one and the next ones get it.
    http.setConnectTimeout(kConnectTimeout);
    // A rule text is small: a longer answer is cut off and counts as no answer, so it costs
    // neither memory nor store space, and every key keeps its fallback.
    const std::size_t limit = engine::promotionRulesLimit(engine.settings());
    http.getWithBodyLimit(*url, kRequestTag, limit,
                          [client = &http, done = std::move(done)](const engine::HttpResponse& r) {
                              // An empty completion is allowed; the answer is then dropped.
                              if (done) done(client, r);
                          });
    http.setConnectTimeout(kConnectTimeout);
    return true;
}

// Checks run from cheap to costly and never decode the picture: first the file size, then the
// width and height declared in the PNG header. A small file that declares huge dimensions is thus
// refused before memory is set aside for its pixels. Both limits are inclusive, and why may be
// null.
bool acceptablePicture(const std::string& path, std::string* why) {
    auto refuse = [why](std::string reason) {
        if (why) *why = std::move(reason);
        return false;
    };
    std::error_code ec;
    // The error_code form reports a missing or unreadable file as a refusal instead of throwing.
    const std::uintmax_t bytes = std::filesystem::file_size(path, ec);
    if (ec) return refuse("cannot be read: " + ec.message());
    if (bytes > kMaxPictureBytes)
        return refuse(std::to_string(bytes) + " bytes, more than " + std::to_string(kMaxPictureBytes));
    std::string header(engine::kPngHeaderBytes, '\0');
    std::ifstream in(path, std::ios::binary);
    in.read(header.data(), static_cast<std::streamsize>(header.size()));
    // Cut to the bytes really read, so that a short file is judged by its own content and not by
    // the zeros used as filling.
    header.resize(static_cast<size_t>(in.gcount()));
    const std::optional<engine::PngSize> size = engine::readPngSize(header);
    if (!size) return refuse("not a PNG picture");
    if (size->width > kMaxPictureSide || size->height > kMaxPictureSide)
        return refuse(std::to_string(size->width) + " x " + std::to_string(size->height) + " pixels, more than " +
                      std::to_string(kMaxPictureSide) + " a side");
    return true;
}

// Tiles are numbered row by row in two columns: with edge 100, index 1 is at (100, 0), index 2 at
// (0, 100) and index 3 at (100, 100).
engine::PixelRect sheetTile(int index, int edge) { return {edge * (index % 2), edge * (index / 2), edge, edge}; }

void showSheetTile(engine::Sprite& sprite, const std::string& sheetPath, int index, int edge) {
    engine::RefPtr<engine::Texture> sheet = engine::RenderServices::of(sprite.engine()).textures().get(sheetPath);
    // Four tiles need two edges each way. A smaller sheet would put some tile rectangles outside
    // the texture, so it is handled like a missing one and the sprite gets no frame.
    if (sheet && sheet->width() >= 2 * edge && sheet->height() >= 2 * edge)
        sprite.setTextureRect(sheet, sheetTile(index, edge));
    else
        sprite.setFrame(nullptr);
}

}  // namespace promotion

// ---- Promotion

Promotion::Promotion(engine::Engine& engine) : engine_(engine), alive_(std::make_shared<bool>(true)) {}

// Requests and downloads can finish after this object is gone. Their callbacks hold a raw this and
// a weak pointer to this flag, and must check the flag before touching any member.
Promotion::~Promotion() { *alive_ = false; }

Promotion* Promotion::instance(engine::Engine& engine) { return &engine.service<Promotion>(); }

void Promotion::callForLinks() {
    engine::KeyValueStore& store = engine_.store();
    std::weak_ptr<bool> alive = alive_;
    // The exit rules are asked for until their picture is marked complete.
    if (!store.getBool(keys::downloadExitImageComplete)) {
        promotion::requestRules(engine_, promotion::kExitRulesPath,
                                [this, alive](engine::HttpClient* client, const engine::HttpResponse& r) {
                                    if (auto a = alive.lock(); a && *a) onHttpRequestCompleted(client, &r);
                                });
    }
    // The start rules are skipped only when both flags are true. rulesFailed clears laodingImages,
    // so after a failed answer they are asked for again even if the start picture is complete.
    if (!(store.getBool(keys::downloadAdImageComplete) && store.getBool(keys::laodingImages))) {
        promotion::requestRules(engine_, promotion::kStartRulesPath,
                                [this, alive](engine::HttpClient* client, const engine::HttpResponse& r) {
                                    if (auto a = alive.lock(); a && *a) onHttpRequestCompleted2(client, &r);
                                });
    }
}

void Promotion::rulesFailed() { engine_.store().setBool(keys::laodingImages, false); }

namespace {
// A missing response, any status other than 200 or a non-empty error text counts as no answer.
bool answered(const engine::HttpResponse* r) { return r && r->status == 200 && r->error.empty(); }
}  // namespace

void Promotion::onHttpRequestCompleted(engine::HttpClient*, const engine::HttpResponse* response) {
    if (!answered(response)) {
        rulesFailed();
        return;
    }
    std::optional<promotion::ExitRules> rules = promotion::parseExitRules(response->body);
    if (!rules) {
        // Not in the exit rules' form: handled as no answer, so the plain exit panel stays.
        engine::log("promotion: the exit rules are not in their format (%zu bytes); ignored", response->body.size());
        rulesFailed();
        return;
    }
    engine::KeyValueStore& store = engine_.store();
    // Stored only after the text has parsed, so a malformed answer does not replace an earlier
    // good one. The members are then filled from the text read back, which keeps them in step with
    // the store.
    store.setString(keys::rulesExitMetaResponce, response->body);
    rules = promotion::parseExitRules(store.getString(keys::rulesExitMetaResponce));
    if (!rules) return;
    exitPieces_ = rules->pieces;
    exitNames_ = rules->names;
    exitImageUrl_ = rules->imageUrl;
    exitRulesRead_ = true;
    downLoadImageExit();
}

void Promotion::onHttpRequestCompleted2(engine::HttpClient*, const engine::HttpResponse* response) {
    if (!answered(response)) {
        rulesFailed();
        return;
    }
    std::optional<promotion::StartRules> rules = promotion::parseStartRules(response->body);
    if (!rules) {
        // Fewer than nine fields: handled as no answer, so every default stays.
        engine::log("promotion: the start rules have fewer than nine fields; ignored");
        rulesFailed();
        return;
    }
    engine::KeyValueStore& store = engine_.store();
    // The same order as for the exit rules: parse, store, read back, then fill the members.
    store.setString(keys::rulesMetaResponce, response->body);
    rules = promotion::parseStartRules(store.getString(keys::rulesMetaResponce));
    if (!rules) return;
    startFields_ = rules->fields;
    firstSwitch_ = rules->firstSwitch;
    secondSwitch_ = rules->secondSwitch;
    // A field that is not a decimal integer leaves its key (and the game's default) alone.
    if (rules->useCase) store.setInt(keys::useCase, useCase_ = *rules->useCase);
    // The inner assignment sets the member and passes the same number to the store.
    if (rules->load) store.setInt(keys::load, load_ = *rules->load);
    if (rules->show) store.setInt(keys::show, show_ = *rules->show);
    stripUrl_ = rules->stripUrl;
    if (!stripUrl_.empty()) downLoadImageThumb();
    stripNames_ = rules->stripNames;
    promotedApp_ = rules->promotedApp;
    startImageUrl_ = rules->startImageUrl;
    startRulesRead_ = true;
    if (!startImageUrl_.empty()) downLoadImagePro();
}

void Promotion::downLoadImagePro() {
    downloadOnce({&startImageStarted_, &startImageUrl_, promotion::kStartImageFile, keys::adImagePath,
                  keys::downloadAdImageComplete, promotion::kStartBatch});
}

void Promotion::downLoadImageThumb() {
    downloadOnce({&stripStarted_, &stripUrl_, promotion::kStripImageFile, keys::newImagePath,
                  keys::downloadThumbImageComplete, promotion::kStripBatch});
}

void Promotion::downLoadImageExit() {
    downloadOnce({&exitImageStarted_, &exitImageUrl_, promotion::kExitImageFile, keys::exitImagePath,
                  keys::downloadExitImageComplete, promotion::kExitBatch});
}

// Shared by the three pictures. The started flag goes up before the download and is not lowered on
// failure, so later rules do not start the same picture again through here, even with another
// address.
void Promotion::downloadOnce(const Image& image) {
    // An empty URL names no image: nothing starts, and the keys keep what they hold.
    if (*image.started || image.url->empty()) return;
    *image.started = true;
    engine::KeyValueStore& store = engine_.store();
    // The complete flag is lowered before the path is written and the download begins, so a
    // picture left from an earlier run is not taken as finished while its file is being replaced.
    store.setBool(image.completeKey, false);
    store.setString(image.pathKey, engine_.files().writablePath(image.file));
    downloadImageFromUrl({*image.url}, {image.file}, image.batchId);
}

void Promotion::downloadImageFromUrl(const std::vector<std::string>& urls, const std::vector<std::string>& fileNames,
                                     const std::string& batchId) {
    // Stays true after a success; together with downloadAdImageComplete it stops callForLinks from
    // asking for the start rules again.
    engine_.store().setBool(keys::laodingImages, true);
    std::vector<engine::DownloadUnit> units;
    // Addresses and file names pair up by index, and entries without a partner are ignored. The
    // byte limit is given to the downloader too, besides the check on the finished file.
    for (size_t i = 0; i < urls.size() && i < fileNames.size(); ++i)
        units.push_back({urls[i], engine_.files().writablePath(fileNames[i]), urls[i], promotion::kMaxPictureBytes});
    std::weak_ptr<bool> alive = alive_;
    auto live = [alive] {
        auto a = alive.lock();
        return a && *a;
    };
    engine::DownloadCallbacks callbacks;
    callbacks.onSuccess = [this, live](const engine::DownloadUnit& unit, const std::string& batch) {
        if (!live()) return;
        std::string why;
        // A finished transfer is not yet a success: the file must pass the picture check before
        // successCallback may raise a complete flag.
        if (!promotion::acceptablePicture(unit.destination, &why)) {
            refusePicture(unit, batch, why);
            return;
        }
        successCallback(unit.url, unit.destination, batch);
    };
    callbacks.onError = [this, live](const engine::DownloadUnit& unit, const std::string& batch,
                                     const std::string& message) {
        if (live()) errorCallback({unit.url, batch, message});
    };
    callbacks.onProgress = [this, live](const engine::DownloadUnit& unit, const std::string& batch, double received,
                                        double expected) {
        // The downloader reports received before expected, while progressCallback is given
        // expected first.
        if (live()) progressCallback(expected, received, unit.url, batch);
    };
    engine::Downloader& downloader = engine_.downloader();
    downloader.setConnectTimeout(promotion::kConnectTimeout);
    downloader.download(std::move(units), batchId, std::move(callbacks));
    downloader.setConnectTimeout(promotion::kConnectTimeout);
}

void Promotion::refusePicture(const engine::DownloadUnit& unit, const std::string& batch, const std::string& why) {
    engine::log("promotion: the picture %s is refused (%s); its slot falls back", unit.url.c_str(), why.c_str());
    // Nothing may decode it later: the file goes, and so does any texture of an older copy.
    std::error_code ec;
    // remove would also delete an empty directory, hence the test for a regular file. The
    // error_code forms keep a failed removal from throwing inside a download callback.
    if (std::filesystem::is_regular_file(unit.destination, ec)) std::filesystem::remove(unit.destination, ec);
    engine::RenderServices::of(engine_).textures().forget(unit.destination);
    // Ends in the same place as a failed transfer, so the store keys are reset in one way for
    // both.
    errorCallback({unit.url, batch, "refused: " + why});
}

void Promotion::successCallback(const std::string&, const std::string& path, const std::string& id) {
    ++reportCount_;
    // The file was just rewritten: a texture cached from an older copy must not be shown.
    engine::RenderServices::of(engine_).textures().forget(path);
    engine::KeyValueStore& store = engine_.store();
    // The flag is raised after the old texture is forgotten, so code that sees it loads the new
    // file. A batch id that matches none of the three changes no key and is only counted.
    if (id == promotion::kExitBatch) store.setBool(keys::downloadExitImageComplete, true);
    else if (id == promotion::kStartBatch) store.setBool(keys::downloadAdImageComplete, true);
    else if (id == promotion::kStripBatch) store.setBool(keys::downloadThumbImageComplete, true);
}

void Promotion::errorCallback(const DownloadError& error) {
    ++reportCount_;
    // The keys of the image whose batch failed go back to "nothing", so its panel falls back.
    engine::KeyValueStore& store = engine_.store();
    if (error.batchId == promotion::kExitBatch) {
        // The stored rules text is replaced along with the flag, but members already filled from
        // it keep their values.
        store.setString(keys::rulesExitMetaResponce, promotion::kNull);
        store.setBool(keys::downloadExitImageComplete, false);
    } else if (error.batchId == promotion::kStartBatch) {
        store.setString(keys::rulesMetaResponce, promotion::kNull);
        store.setBool(keys::downloadAdImageComplete, false);
    } else if (error.batchId == promotion::kStripBatch) {
        // The strip picture comes from the start rules, whose text also serves the other fields,
        // so only its own flag is lowered and the text stays.
        store.setBool(keys::downloadThumbImageComplete, false);
    }
}

void Promotion::progressCallback(double, double, const std::string&, const std::string&) {}
