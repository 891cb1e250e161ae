#pragma once
// Cross-promotion: the two rule files of the promotion server, kept in the store, and the
// promotion images they name, downloaded into the writable directory at most once per run.
// One Promotion lives per engine (a fresh one for each engine a test builds).
//
// The free functions in namespace `promotion` are the rule formats and the store links,
// shared with the panels that read the stored rule texts again.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/net/HttpClient.h"
#include "engine/render/SpriteFrame.h"

namespace engine {
class Engine;
class Sprite;
struct DownloadUnit;
}

namespace promotion {

inline constexpr const char* kStartRulesPath = "/rezuduvevovezore_extra/universal/start_universal_portrait.txt";
inline constexpr const char* kExitRulesPath = "/rezuduvevovezore_extra/universal/back_exit.xml";
inline constexpr const char* kRequestTag = "Get Response";
// Connect time-out of rule requests and image downloads, in seconds.
inline constexpr double kConnectTimeout = 4.0;

// The image files, always in the writable directory under these names.
inline constexpr const char* kStartImageFile = "adImage.png";
inline constexpr const char* kStripImageFile = "newImage.png";
inline constexpr const char* kExitImageFile = "exitImage.png";
// Batch identifiers of the three downloads.
inline constexpr const char* kStartBatch = "promotionLoader";
inline constexpr const char* kStripBatch = "thumbLoader";
inline constexpr const char* kExitBatch = "exitLoader";

// What the promotion keys hold when there is nothing.
inline constexpr const char* kNull = "NULL";

// Tile edges of the image sheets, in pixels.
inline constexpr int kStripTile = 120;
inline constexpr int kExitTile = 200;

// What a downloaded promotion picture may be. The art is a few hundred pixels a side; a
// larger picture would cost its width x height x 4 bytes of memory and its decoding time on
// the frame that shows the main menu, whatever its file's size. The file's size is capped as
// it downloads, the pixels from the PNG header before anything is decoded; a picture over
// either counts as a failed download.
inline constexpr uint32_t kMaxPictureSide = 1024;
inline constexpr std::size_t kMaxPictureBytes = 4u << 20;

// Whether the downloaded file at `path` is a promotion picture within those limits; when it
// is not, `why` says what is wrong with it.
bool acceptablePicture(const std::string& path, std::string* why);

inline constexpr const char* kStorePagePrefix = "market://details?id=";
inline constexpr const char* kOwnPackage = "net.rezuduvevovezore.SparkleAtelier";
inline constexpr const char* kPrivacyPath = "/privacy/";

// The start rules: nine "|" fields of the form name "=" value.
struct StartRules {
    std::array<std::string, 9> fields;  // the raw fields
    bool firstSwitch = false;           // field 1 is "on"
    bool secondSwitch = false;          // field 2 is "on"
    // Fields 3 to 5; nothing when the field is not a decimal 32-bit integer.
    std::optional<int32_t> useCase, load, show;
    std::array<std::string, 4> stripNames;  // field 6, split at ","
    std::string stripUrl;                   // field 7
    std::string promotedApp;                // field 8
    std::string startImageUrl;              // field 9
};

// The exit rules: "<ids>" four names "</ids>" "<img>" URL "</img>".
struct ExitRules {
    std::vector<std::string> pieces;   // the "," pieces of the whole text
    std::array<std::string, 4> names;  // name1 to name4
    std::string imageUrl;              // empty when the text names none
};

// The value of a field: the text after its first "=", or the whole field without one.
std::string_view fieldValue(std::string_view field);
// A decimal 32-bit integer (optional sign, digits only), or nothing.
std::optional<int32_t> parseDecimal(std::string_view text);
// Parses start rules; nothing when the text has fewer than nine fields (the ninth runs to
// the end of the text, so more "|" stay in it).
std::optional<StartRules> parseStartRules(std::string_view text);
// Parses exit rules; nothing when the text has fewer than four or more than nine pieces.
std::optional<ExitRules> parseExitRules(std::string_view text);

// Letters, digits, "_" and "." only, and not empty.
bool isPackageName(std::string_view name);
// The one way a link leaves the game (store pages, the maker's search, the privacy page):
// opens `url` through the engine's platform. With the parental_gate setting on, the grown-up gate
// (ParentalGate.h) comes first and the link opens only when it is passed.
void openLinkOut(engine::Engine& engine, const std::string& url);
// Opens the maker's privacy page ("/privacy/" on the privacy-page host). With no valid host
// set it opens nothing, logs why and gives false.
bool openPrivacyPage(engine::Engine& engine);
// Opens the store page of a package through the platform; a name that is not a package
// name opens nothing, is logged, and gives false.
bool openStorePage(engine::Engine& engine, std::string_view packageName);

// The promotion server's URL for a path; nothing when no promotion host is set.
std::optional<std::string> serverUrl(engine::Engine& engine, std::string_view path);
// Requests a rule file (tag "Get Response", connect time-out 4 s, body at most the rules
// limit setting) on the engine's HTTP client; `done` runs on the main thread with that client
// and the answer (a longer body: no response). False, and no request, when no promotion
// host is set.
using RulesCompletion = std::function<void(engine::HttpClient* client, const engine::HttpResponse& response)>;
bool requestRules(engine::Engine& engine, std::string_view path, RulesCompletion done);
// Asks for a rule file again on behalf of an overlay: its `answered` member gets the answer
// if the overlay is still there by then, or nothing (nullptr) at once when no request could
// be sent.
template <class Overlay>
void requestRulesFor(Overlay* overlay, std::string_view path,
                     void (Overlay::*answered)(engine::HttpClient*, const engine::HttpResponse*)) {
    engine::WeakRef<Overlay> self(overlay);
    bool sent = requestRules(overlay->engine(), path,
                             [self, answered](engine::HttpClient* client, const engine::HttpResponse& response) {
                                 if (Overlay* o = self.get()) (o->*answered)(client, &response);
                             });
    if (!sent) (overlay->*answered)(nullptr, nullptr);
}

// Tile `index` (0 to 3, row by row) of a 2 x 2 sheet of `edge`-pixel tiles.
engine::PixelRect sheetTile(int index, int edge);
// Shows tile `index` of the 2 x 2 sheet at `sheetPath` in `sprite`. A sheet too small for its
// tiles (or none) shows nothing rather than a wrong picture.
void showSheetTile(engine::Sprite& sprite, const std::string& sheetPath, int index, int edge);

}  // namespace promotion

class Promotion {
public:
    // What the downloader reports for a failed unit.
    struct DownloadError {
        std::string url;
        std::string batchId;
        std::string message;
    };

    // Made by the engine's service registry; use instance().
    explicit Promotion(engine::Engine& engine);
    ~Promotion();
    Promotion(const Promotion&) = delete;
    Promotion& operator=(const Promotion&) = delete;

    // The engine's promotion state, made on first use.
    static Promotion* instance(engine::Engine& engine);

    // Requests the rule files that are still wanted (none without a promotion host).
    void callForLinks();
    // Completion of the exit rules request (response nullptr: no response at all).
    void onHttpRequestCompleted(engine::HttpClient* client, const engine::HttpResponse* response);
    // Completion of the start rules request (response nullptr: no response at all).
    void onHttpRequestCompleted2(engine::HttpClient* client, const engine::HttpResponse* response);

    // Start the download of one image, once per run.
    void downLoadImagePro();
    void downLoadImageThumb();
    void downLoadImageExit();
    // One batch: urls[i] goes to the writable directory's fileNames[i].
    void downloadImageFromUrl(const std::vector<std::string>& urls, const std::vector<std::string>& fileNames,
                              const std::string& batchId);

    // The downloader's reports.
    void successCallback(const std::string& url, const std::string& path, const std::string& id);
    void errorCallback(const DownloadError& error);
    void progressCallback(double total, double done, const std::string& url, const std::string& id);

    // ---- state, for the panels and tests
    int32_t reportCount() const { return reportCount_; }
    bool startRulesRead() const { return startRulesRead_; }
    bool exitRulesRead() const { return exitRulesRead_; }
    bool firstSwitch() const { return firstSwitch_; }
    bool secondSwitch() const { return secondSwitch_; }
    int32_t useCase() const { return useCase_; }
    int32_t load() const { return load_; }
    int32_t show() const { return show_; }
    const std::array<std::string, 9>& startFields() const { return startFields_; }
    const std::array<std::string, 4>& stripNames() const { return stripNames_; }
    const std::string& stripUrl() const { return stripUrl_; }
    const std::string& promotedApp() const { return promotedApp_; }
    const std::string& startImageUrl() const { return startImageUrl_; }
    const std::vector<std::string>& exitPieces() const { return exitPieces_; }
    const std::array<std::string, 4>& exitNames() const { return exitNames_; }
    const std::string& exitImageUrl() const { return exitImageUrl_; }

private:
    struct Image {
        bool* started;
        const std::string* url;
        const char* file;
        const char* pathKey;
        const char* completeKey;
        const char* batchId;
    };
    void downloadOnce(const Image& image);
    // A downloaded picture outside the limits: logged, removed, and reported as a failure.
    void refusePicture(const engine::DownloadUnit& unit, const std::string& batch, const std::string& why);
    void rulesFailed();

    engine::Engine& engine_;
    // Turns false when this object goes, so late reports find nothing to touch.
    std::shared_ptr<bool> alive_;

    int32_t reportCount_ = 0;
    bool startImageStarted_ = false, stripStarted_ = false, exitImageStarted_ = false;
    bool startRulesRead_ = false, exitRulesRead_ = false;
    bool firstSwitch_ = false, secondSwitch_ = false;
    int32_t useCase_ = 0, load_ = 0, show_ = 0;
    std::array<std::string, 9> startFields_;
    std::array<std::string, 4> stripNames_;
    std::string stripUrl_, promotedApp_, startImageUrl_;
    std::vector<std::string> exitPieces_;
    std::array<std::string, 4> exitNames_;
    std::string exitImageUrl_;
};
