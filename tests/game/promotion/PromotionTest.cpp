// The promotion rules and image downloads: the two rule formats, the keys they write, the
// downloads at most once per run, and every way the server can fail, against a real server
// on loopback.

#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/RenderServices.h"
#include "game/ads/Promotion.h"
#include "tests/game/promotion/PromotionFixture.h"

namespace promotion_testing {
namespace {

using promotion::kExitRulesPath;
using promotion::kStartRulesPath;

// The leading "/images/" matters beyond the request path: later code cuts it off by length, with
// substr(7) to keep the second slash and substr(8) to drop it. A path under another folder would
// break both cuts.
constexpr const char* kStartImage = "/images/start_promo.png";
constexpr const char* kStripImage = "/images/new_apps.png";
constexpr const char* kExitImage = "/images/exit_apps.png";

// ---- the formats, without a server

TEST(PromotionRules, FieldValuesAreTheTextAfterTheFirstEqualsSign) {
    struct Case {
        const char* field;
        const char* value;
    } cases[] = {
        {"useCase=3", "3"},
        {"3", "3"},
        {"", ""},
        {"name=", ""},
        {"=on", "on"},
        // A query string keeps its own "=" signs.
        {"img=http://h/a.png?w=240&h=120", "http://h/a.png?w=240&h=120"},
    };
    // The split is at the first "=", so "=on" gives "on" and the picture address keeps
    // "?w=240&h=120" whole. Text without an "=" is its own value, which is why "3" and "useCase=3"
    // read alike.
    for (const Case& c : cases) EXPECT_EQ(promotion::fieldValue(c.field), c.value) << c.field;
}

TEST(PromotionRules, DecimalIntegers) {
    struct Case {
        const char* text;
        std::optional<int32_t> value;
    } cases[] = {
        {"7", 7}, {"-2", -2}, {"+4", 4}, {"0", 0}, {"2147483647", 2147483647},
        {"", std::nullopt}, {"two", std::nullopt}, {"3 ", std::nullopt}, {" 3", std::nullopt},
        {"3.5", std::nullopt}, {"0x10", std::nullopt}, {"2147483648", std::nullopt}, {"+", std::nullopt},
        {"-", std::nullopt}, {"+-1", std::nullopt},
    };
    // The whole text has to be one number: at most one sign, then digits, within int32_t.
    // 2147483647 is the last value taken and 2147483648 gives nullopt rather than wrapping. The
    // quotes in the message make the stray spaces of "3 " and " 3" visible when a row fails.
    for (const Case& c : cases) EXPECT_EQ(promotion::parseDecimal(c.text), c.value) << '"' << c.text << '"';
}

TEST(PromotionRules, StartRulesTakeNineFieldsAndTheNinthRunsToTheEnd) {
    // Fields count by position, and the labels a to i are not looked at, since the bare values
    // further down parse the same way. The "||" after the names is an empty seventh field, the
    // strip URL, which still holds its place so that "h=p.Promoted" stays the eighth.
    auto r = promotion::parseStartRules("a=on|b=off|c=3|d=7|e=2|f=p.One,p.Two,p.Three,p.Four||h=p.Promoted|i=");
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->firstSwitch);
    EXPECT_FALSE(r->secondSwitch);
    EXPECT_EQ(r->useCase, 3);
    EXPECT_EQ(r->load, 7);
    EXPECT_EQ(r->show, 2);
    EXPECT_EQ(r->stripNames, (std::array<std::string, 4>{"p.One", "p.Two", "p.Three", "p.Four"}));
    EXPECT_EQ(r->stripUrl, "");
    EXPECT_EQ(r->promotedApp, "p.Promoted");
    EXPECT_EQ(r->startImageUrl, "");
    // The fields array keeps the raw text, label included, while the named members hold the value
    // after the "=".
    EXPECT_EQ(r->fields[5], "f=p.One,p.Two,p.Three,p.Four");

    // Ten fields: the last "|" stays in the ninth.
    r = promotion::parseStartRules("on|on|1|2|3|a,b|u|p|x|y");
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->secondSwitch);
    EXPECT_EQ(r->startImageUrl, "x|y");
    // Fewer than four names leave the rest empty; more than four keep the first four.
    EXPECT_EQ(r->stripNames, (std::array<std::string, 4>{"a", "b", "", ""}));
    // Five names for four places: "d" lands in the last one and "e" is dropped, without the text
    // being rejected.
    r = promotion::parseStartRules("on|on|1|2|3|a,b,c,d,e|u|p|x");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->stripNames[3], "d");

    // Fewer than nine fields is not a rules text; "On" is not "on".
    EXPECT_FALSE(promotion::parseStartRules("on|on|1|2|3|a|u|p"));
    EXPECT_FALSE(promotion::parseStartRules(""));
    r = promotion::parseStartRules("On|on |x|4|-|a|u|p|i");
    // A value that can't be read does not reject the text. With nine fields present, "x" and "-"
    // leave useCase and show empty while load still reads 4, so a caller has to check each number
    // by itself.
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->firstSwitch);
    EXPECT_FALSE(r->secondSwitch);
    EXPECT_FALSE(r->useCase);
    EXPECT_EQ(r->load, 4);
    EXPECT_FALSE(r->show);
}

// The text is split at its commas before the markers are looked for. The "junk" row gives nine
// pieces, the fourth running from "a.Four" through the image to "z", and is still accepted. The
// row ending in 10 gives ten pieces and is refused, as is the one with three. In the refused rows
// names and url are placeholders that nothing compares.
TEST(PromotionRules, ExitRules) {
    struct Case {
        const char* text;
        bool ok;
        std::array<std::string, 4> names;
        const char* url;
    } cases[] = {
        {"<ids>a.One,a.Two,a.Three,a.Four</ids><img>http://h/x.png</img>", true,
         {"a.One", "a.Two", "a.Three", "a.Four"}, "http://h/x.png"},
        // The last "<ids>" of the first piece; text after the image is ignored.
        {"junk<ids>x<ids>a.One,a.Two,a.Three,a.Four</ids>t<img>u<img>http://h/y.png</img>z,5,6,7,8,9", true,
         {"a.One", "a.Two", "a.Three", "a.Four"}, "http://h/y.png"},
        // No image, or an image that never closes: no URL.
        {"<ids>a,b,c,d</ids>", true, {"a", "b", "c", "d"}, ""},
        {"<ids>a,b,c,d</ids><img>http://h/z.png", true, {"a", "b", "c", "d"}, ""},
        // No markers at all: the pieces as they are.
        {"a,b,c,d", true, {"a", "b", "c", "d"}, ""},
        // Too few or too many pieces.
        {"<ids>a,b,c</ids><img>http://h/x.png</img>", false, {}, ""},
        {"<ids>a,b,c,d</ids><img>http://h/x.png</img>,5,6,7,8,9,10", false, {}, ""},
        {"", false, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto r = promotion::parseExitRules(c.text);
        ASSERT_EQ(r.has_value(), c.ok);
        // A refused text has no value to read, so the comparisons below are for accepted rows.
        if (!r) continue;
        EXPECT_EQ(r->names, c.names);
        EXPECT_EQ(r->imageUrl, c.url);
    }
}

TEST(PromotionRules, PackageNamesAndSheetTiles) {
    // Letters, digits, dots and underscores pass, and a name needs no dot, as "a" shows. Anything
    // that could act as a separator or a path, such as "&", ":", "/" or a comma, makes the name
    // invalid, and so does a trailing line break.
    for (const char* good : {"net.rezuduvevovezore.SparkleAtelier", "a", "A_b.9"}) EXPECT_TRUE(promotion::isPackageName(good));
    for (const char* bad : {"", "net.app&x=1", "market://details?id=a", "../etc", "a b", "a,b", "ä", "a\n"})
        EXPECT_FALSE(promotion::isPackageName(bad)) << bad;
    // The sheet is two tiles wide and is read row by row: the column is index % 2 and the row is
    // index / 2, each times the tile side. Index 2 at side 200 is column 0, row 1, hence (0, 200);
    // index 3 at side 120 is (120, 120).
    EXPECT_EQ(promotion::sheetTile(0, 200), (engine::PixelRect{0, 0, 200, 200}));
    EXPECT_EQ(promotion::sheetTile(1, 200), (engine::PixelRect{200, 0, 200, 200}));
    EXPECT_EQ(promotion::sheetTile(2, 200), (engine::PixelRect{0, 200, 200, 200}));
    EXPECT_EQ(promotion::sheetTile(3, 120), (engine::PixelRect{120, 120, 120, 120}));
}

// ---- against the server

class PromotionNet : public PromotionFixture {};

TEST_F(PromotionNet, TheServersRulesAreStoredAndEveryImageLandsOnce) {
    serve();
    boot();
    Promotion* p = Promotion::instance(*engine_);
    // One engine has one Promotion. Later calls in these tests rely on it, because the record of
    // what was already asked for in this run lives in that object.
    EXPECT_EQ(p, Promotion::instance(*engine_));
    p->callForLinks();
    // A report is counted for each image whose download has ended, well or badly, so three reports
    // mean that the start, strip and exit images are all settled and the keys can be read.
    ASSERT_TRUE(pumpUntil([&] { return p->reportCount() == 3; }));

    const std::string host = server_.baseUrl();
    std::string start = readFile(serverFixture() / "rezuduvevovezore_extra/universal/start_universal_portrait.txt");
    std::string exit = readFile(serverFixture() / "rezuduvevovezore_extra/universal/back_exit.xml");
    // The fixture texts carry a {{PROMO_HOST}} mark where the server's own address belongs. The
    // same replacement is made here, so that the stored rules can be compared with the whole text
    // as it was sent.
    for (std::string* text : {&start, &exit}) *text = std::regex_replace(*text, std::regex("\\{\\{PROMO_HOST\\}\\}"), host);
    EXPECT_EQ(store().getString(keys::rulesMetaResponce), start);
    EXPECT_EQ(store().getString(keys::rulesExitMetaResponce), exit);
    EXPECT_EQ(store().getInt(keys::useCase), 2);
    // Of the three numbers this is the telling one: the fallbacks are 2, 5 and 1, so useCase 2 and
    // show 1 would look the same without any answer, while load moves from 5 to 3.
    EXPECT_EQ(store().getInt(keys::load), 3);
    EXPECT_EQ(store().getInt(keys::show), 1);
    EXPECT_TRUE(p->firstSwitch());
    EXPECT_FALSE(p->secondSwitch());
    EXPECT_EQ(p->promotedApp(), "net.rezuduvevovezore.CandyBakery");
    EXPECT_EQ(p->exitNames()[2], "net.rezuduvevovezore.PrincessCastle");
    EXPECT_TRUE(p->startRulesRead());
    EXPECT_TRUE(p->exitRulesRead());

    struct Image {
        const char* pathKey;
        const char* completeKey;
        const char* file;
        const char* served;
    } images[] = {
        {keys::adImagePath, keys::downloadAdImageComplete, "adImage.png", kStartImage},
        {keys::newImagePath, keys::downloadThumbImageComplete, "newImage.png", kStripImage},
        {keys::exitImagePath, keys::downloadExitImageComplete, "exitImage.png", kExitImage},
    };
    for (const Image& i : images) {
        SCOPED_TRACE(i.file);
        EXPECT_EQ(store().getString(i.pathKey), writable(i.file));
        EXPECT_TRUE(store().getBool(i.completeKey));
        // For the start image, substr(7) turns "/images/start_promo.png" into "/start_promo.png",
        // which gives "images/start_promo.png" in the fixture folder. Comparing the bytes shows
        // that the file arrived whole and in its own slot.
        EXPECT_EQ(readFile(writable(i.file)), readFile(serverFixture() / ("images" + std::string(i.served).substr(7))));
    }
    EXPECT_EQ(writableFiles(), (std::set<std::string>{"adImage.png", "newImage.png", "exitImage.png"}));
    EXPECT_TRUE(store().getBool(keys::laodingImages));
    // Just the two rule requests appear as "http" events; image transfers are traced apart, as
    // "download".
    EXPECT_EQ(eventField("http", "tag"), (std::vector<std::string>{"Get Response", "Get Response"}));

    // More calls within the run: the exit rules are no longer asked for, and with the start
    // image complete and "laodingImages" true neither is the start rules file; no image again.
    p->callForLinks();
    p->callForLinks();
    ASSERT_TRUE(settle());
    EXPECT_EQ(server_.hits(kExitRulesPath), 1);
    EXPECT_EQ(server_.hits(kStartRulesPath), 1);
    for (const char* path : {kStartImage, kStripImage, kExitImage}) EXPECT_EQ(server_.hits(path), 1) << path;
}

TEST_F(PromotionNet, ASecondCallAfterTheExitImageAsksOnlyForTheStartRules) {
    serve();
    boot();
    Promotion* p = Promotion::instance(*engine_);
    p->callForLinks();
    ASSERT_TRUE(pumpUntil([&] { return p->reportCount() == 3; }));
    // While "laodingImages" is false, the start rules are asked for again, but the start
    // image (already downloaded in this run) is not.
    store().setBool(keys::laodingImages, false);
    p->callForLinks();
    ASSERT_TRUE(settle());
    EXPECT_EQ(server_.hits(kExitRulesPath), 1);
    EXPECT_EQ(server_.hits(kStartRulesPath), 2);
    EXPECT_EQ(server_.hits(kStartImage), 1);
    // The count stays at 3, so the second round of start rules led to no further image report, not
    // even a failed one.
    EXPECT_EQ(p->reportCount(), 3);
}

TEST_F(PromotionNet, TheExampleRulesWriteTheirNumbersAndStartNoDownload) {
    serve(ruleFixture("example"));  // no exit rules there: that request gets 404
    boot();
    Promotion* p = Promotion::instance(*engine_);
    p->callForLinks();
    ASSERT_TRUE(pumpUntil([&] { return p->startRulesRead(); }));
    // The wait above ends when the start rules are in, which says nothing about the exit request.
    // The checks below are mostly that something did not happen, so they need both requests to be
    // over.
    ASSERT_TRUE(settle());
    EXPECT_EQ(store().getInt(keys::useCase), 3);
    EXPECT_EQ(store().getInt(keys::load), 7);
    EXPECT_EQ(store().getInt(keys::show), 2);
    EXPECT_TRUE(p->firstSwitch());
    EXPECT_FALSE(p->secondSwitch());
    EXPECT_EQ(p->promotedApp(), "net.maker.Promoted");
    EXPECT_EQ(countEvents("download"), 0u);
    // "NULL" is the four-letter text that these string keys hold as their reset value, not a null
    // pointer or a missing entry.
    for (const char* key : {keys::adImagePath, keys::newImagePath, keys::exitImagePath, keys::rulesExitMetaResponce})
        EXPECT_EQ(store().getString(key), "NULL") << key;
    EXPECT_FALSE(store().getBool(keys::downloadAdImageComplete));
    EXPECT_FALSE(store().getBool(keys::downloadThumbImageComplete));
    EXPECT_FALSE(store().getBool(keys::laodingImages)) << "the exit rules request failed";
    EXPECT_TRUE(writableFiles().empty());
}

TEST_F(PromotionNet, ImageUrlsKeepTheirQueryStrings) {
    serve(ruleFixture("query"));
    boot();
    Promotion* p = Promotion::instance(*engine_);
    p->callForLinks();
    // Two reports are awaited here, not three: the strip and the start image.
    ASSERT_TRUE(pumpUntil([&] { return p->reportCount() == 2; }));
    EXPECT_EQ(p->stripUrl(), url("/images/new_apps.png?w=240&h=240"));
    EXPECT_EQ(p->startImageUrl(), url("/images/start_promo.png?campaign=spring&v=2"));
    std::vector<std::string> asked = eventField("download", "url");
    // The comparison is of whole vectors, so it also fixes the order, strip before start image,
    // and the number of downloads. Each URL must reach the downloader with its "?", "=" and "&"
    // untouched.
    EXPECT_EQ(asked, (std::vector<std::string>{p->stripUrl(), p->startImageUrl()}));
    EXPECT_TRUE(store().getBool(keys::downloadAdImageComplete));
    EXPECT_TRUE(store().getBool(keys::downloadThumbImageComplete));
    EXPECT_EQ(store().getInt(keys::useCase), 1);
}

TEST_F(PromotionNet, RulesOutsideTheirFormatKeepEveryDefault) {
    for (const char* folder : {"short", "numbers"}) {
        SCOPED_TRACE(folder);
        serve(ruleFixture(folder));
        boot();
        Promotion* p = Promotion::instance(*engine_);
        p->callForLinks();
        // The wait counts finished requests rather than startRulesRead(), because the "short"
        // texts are answered but never accepted and that flag would stay false.
        ASSERT_TRUE(pumpUntil([this] { return countEvents("http_done") == 2; }));
        ASSERT_TRUE(settle());
        EXPECT_FALSE(p->exitRulesRead());
        EXPECT_EQ(store().getString(keys::rulesExitMetaResponce), "NULL");
        EXPECT_EQ(countEvents("download"), 0u);
        if (std::string(folder) == "short") {
            // Seven fields, ten exit pieces: neither text is taken.
            EXPECT_FALSE(p->startRulesRead());
            EXPECT_EQ(store().getString(keys::rulesMetaResponce), "NULL");
            EXPECT_EQ(store().getInt(keys::useCase), 2);
            EXPECT_EQ(store().getInt(keys::load), 5);
        } else {
            // "useCase=two" and "show=" are not numbers: only "load" changes.
            EXPECT_TRUE(p->startRulesRead());
            EXPECT_EQ(store().getInt(keys::useCase), 2);
            EXPECT_EQ(store().getInt(keys::load), 7);
            EXPECT_EQ(store().getInt(keys::show), 1);
        }
        EXPECT_FALSE(store().getBool(keys::laodingImages));
        // The counts above are meant for one folder. Events carried into the next round could end
        // its wait for two "http_done" events before its own answers had come.
        engine().trace().stopCapture();
        engine().trace().startCapture();
    }
}

TEST_F(PromotionNet, ImagesComeOnlyOverHttpIntoTheirOwnFiles) {
    // The rules name a local file and a relative path: nothing is copied, each image falls back.
    serve(ruleFixture("fileurl"));
    boot();
    Promotion* p = Promotion::instance(*engine_);
    p->callForLinks();
    // Three reports arrive although no picture is fetched: a refused address still goes through
    // the reporting path, which is what resets the keys of its slot.
    ASSERT_TRUE(pumpUntil([&] { return p->reportCount() == 3; }));
    std::vector<std::string> files = eventField("download", "file");
    // Compared as a set, because the exit image follows from one answer and the other two from
    // another, and either answer may come first.
    EXPECT_EQ(std::set<std::string>(files.begin(), files.end()),
              (std::set<std::string>{writable("newImage.png"), writable("adImage.png"), writable("exitImage.png")}));
    EXPECT_TRUE(writableFiles().empty());
    for (const char* key : {keys::downloadAdImageComplete, keys::downloadThumbImageComplete,
                            keys::downloadExitImageComplete})
        EXPECT_FALSE(store().getBool(key)) << key;
    EXPECT_EQ(store().getString(keys::rulesExitMetaResponce), "NULL");
    EXPECT_EQ(store().getString(keys::rulesMetaResponce), "NULL");
}

TEST_F(PromotionNet, WithoutAPromotionHostNothingIsAsked) {
    serve();
    boot(false);
    Promotion::instance(*engine_)->callForLinks();
    step(10);
    EXPECT_EQ(countEvents("http"), 0u);
    EXPECT_EQ(server_.hits(kStartRulesPath) + server_.hits(kExitRulesPath), 0);
    EXPECT_EQ(store().getString(keys::rulesMetaResponce), "NULL");
    // A failed exit rules request sets this key to false, so true here means that no request was
    // made and then counted as failed.
    EXPECT_TRUE(store().getBool(keys::laodingImages));
}

TEST_F(PromotionNet, AnAnswerAfterTheClientsShutdownIsNeverProcessed) {
    promo::Fault held = holdAnswers();
    serve(serverFixture(), {{kStartRulesPath, held}, {kExitRulesPath, held}});
    boot();
    Promotion::instance(*engine_)->callForLinks();
    step();
    // The order carries the case: the client goes down while the server still holds both answers,
    // and they are released after that. Released first, an answer could be processed before the
    // shutdown.
    engine().shutdownHttp();
    server_.releaseHeld();
    // Gives the released answers time to arrive, since the zero counts below would prove little if
    // read at once.
    pumpFor(1.5);
    EXPECT_EQ(countEvents("http_done"), 0u);
    EXPECT_EQ(store().getString(keys::rulesMetaResponce), "NULL");
    EXPECT_EQ(store().getString(keys::rulesExitMetaResponce), "NULL");
    EXPECT_TRUE(store().getBool(keys::laodingImages));
    EXPECT_EQ(countEvents("download"), 0u);
    // A later call uses a fresh client and is answered.
    server_.clearFaults();
    Promotion::instance(*engine_)->callForLinks();
    // No report was made before the shutdown, so all three reports come from the later call.
    ASSERT_TRUE(pumpUntil([&] { return Promotion::instance(*engine_)->reportCount() == 3; }));
    EXPECT_TRUE(store().getBool(keys::downloadExitImageComplete));
}

// Ways a request can fail, as the server's fault switches make them.
std::vector<std::pair<const char*, promo::Fault>> failures() {
    promo::Fault notFound, serverError, slow, cut, dropped, oversized;
    notFound.status = 404;
    serverError.status = 500;
    slow.delay = 4;  // silent longer than the client's stall limit
    cut.cut = true;
    dropped.drop = true;
    oversized.oversize = 512 * 1024;  // beyond the client's body limit
    // The names label the rounds in failure messages. Each entry added here runs once for the rule
    // requests and three more times for the images, once per slot, and one that waits for a
    // time-out makes each of those rounds slow.
    return {{"404", notFound}, {"500", serverError}, {"time-out", slow},
            {"cut body", cut}, {"dropped", dropped}, {"oversized", oversized}};
}

TEST_F(PromotionNet, FailedRuleRequestsLeaveTheResetValues) {
    for (const auto& [what, fault] : failures()) {
        SCOPED_TRACE(what);
        serve(serverFixture(), {{kStartRulesPath, fault}, {kExitRulesPath, fault}});
        boot();
        Promotion* p = Promotion::instance(*engine_);
        p->callForLinks();
        // Each kind of failure ends in an "http_done" event too, the silent server and the dropped
        // connection included, so two events mean that both failures have been handled.
        ASSERT_TRUE(pumpUntil([this] { return countEvents("http_done") == 2; }));
        EXPECT_FALSE(store().getBool(keys::laodingImages));
        EXPECT_EQ(store().getString(keys::rulesMetaResponce), "NULL");
        EXPECT_EQ(store().getString(keys::rulesExitMetaResponce), "NULL");
        EXPECT_EQ(store().getInt(keys::useCase), 2);
        EXPECT_FALSE(p->startRulesRead() || p->exitRulesRead());
        EXPECT_EQ(countEvents("download"), 0u);
        EXPECT_TRUE(writableFiles().empty());
        engine().trace().stopCapture();
        engine().trace().startCapture();
    }
}

TEST_F(PromotionNet, RuleTextsBeyondTheRulesLimitCountAsNoAnswer) {
    // Well-formed start rules padded past the default limit of 64 KiB (but within the
    // client's own 256 KiB), beside the server's ordinary exit rules.
    const fs::path root = dataDir_.string() + "-rules";
    fs::create_directories(root / "rezuduvevovezore_extra/universal");
    fs::copy_file(serverFixture() / "rezuduvevovezore_extra/universal/back_exit.xml",
                  root / "rezuduvevovezore_extra/universal/back_exit.xml");
    // The padding is 81920 bytes, which with the short fields around it lies over the default
    // 65536 and under the 100000 that the second case sets. Both image fields are empty, so
    // accepting this text asks for no start or strip picture.
    const std::string padded =
        "firstSwitch=on|secondSwitch=off|useCase=3|load=7|show=2|newApps=a.b,c.d,e.f,g.h"
        "|newAppsImage=|promotedApp=" +
        std::string(80 * 1024, 'x') + "|promotionImage=";
    std::ofstream(root / "rezuduvevovezore_extra/universal/start_universal_portrait.txt", std::ios::binary)
        << padded;

    promo::Fault chunked, announced;
    // 65537 bytes, one past the default limit. Sent chunked, a body has no length given ahead and
    // can be measured just as it arrives; the announced variant states its length first. Both have
    // to end as no answer.
    chunked.oversize = 64 * 1024 + 1;
    announced.oversize = 64 * 1024 + 1;
    announced.announce = true;
    struct Case {
        const char* label;
        std::map<std::string, promo::Fault> faults;  // on both rule paths
        const char* limit;                           // the setting, nullptr: unset
        bool startAnswered, exitAnswered;
    };
    const Case cases[] = {
        {"padded start rules", {}, nullptr, false, true},
        {"padded start rules, limit raised", {}, "100000", true, true},
        {"oversized bodies sent chunked",
         {{kStartRulesPath, chunked}, {kExitRulesPath, chunked}},
         nullptr,
         false,
         false},
        {"oversized bodies announced",
         {{kStartRulesPath, announced}, {kExitRulesPath, announced}},
         nullptr,
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        serve(root, c.faults);
        boot();
        // Set after boot(), on the engine this round uses, and before the call whose answers it
        // bounds. The next case expects the 65536 limit again, so the raised value must not
        // outlast its round.
        if (c.limit)
            engine().settings().setFromCommandLine(std::string(engine::kPromoRulesLimitSetting), c.limit);
        // Made anew in each round, so that a limit message logged in an earlier case can't satisfy
        // the check below.
        engine::LogCapture log;
        Promotion* p = Promotion::instance(*engine_);
        p->callForLinks();
        ASSERT_TRUE(settle());

        EXPECT_EQ(p->startRulesRead(), c.startAnswered);
        EXPECT_EQ(p->exitRulesRead(), c.exitAnswered);
        if (c.startAnswered) {
            // Compared inside EXPECT_TRUE so that a mismatch doesn't print two texts of 80 KiB.
            EXPECT_TRUE(store().getString(keys::rulesMetaResponce) == padded) << "the whole text is stored";
            EXPECT_EQ(store().getInt(keys::useCase), 3);
        } else {
            // As no answer: nothing stored, the fallbacks stay.
            EXPECT_EQ(store().getString(keys::rulesMetaResponce), "NULL");
            EXPECT_EQ(store().getInt(keys::useCase), 2);
            EXPECT_EQ(store().getInt(keys::load), 5);
            EXPECT_EQ(store().getInt(keys::show), 1);
            EXPECT_TRUE(log.contains("limit of 65536 bytes"));
        }
        if (!c.exitAnswered) {
            EXPECT_EQ(store().getString(keys::rulesExitMetaResponce), "NULL");
            EXPECT_FALSE(store().getBool(keys::laodingImages));
            EXPECT_EQ(countEvents("download"), 0u);
        } else {
            EXPECT_TRUE(store().getBool(keys::downloadExitImageComplete)) << "the image limit is apart";
        }
        for (const std::string& f : writableFiles()) fs::remove(dataDir_ / f);
        engine().trace().stopCapture();
        engine().trace().startCapture();
    }
    // With an error_code, remove_all reports a failed cleanup there instead of throwing out of the
    // test.
    std::error_code ec;
    fs::remove_all(root, ec);
}

// The pictures of each slot: as served, as stored.
struct Slot {
    const char* served;
    const char* file;
};
// The case table below picks slots by index: 0 is the exit image, 1 the start image, 2 the strip.
// Reordering these entries would change which slot each size is tried on.
constexpr Slot kSlots[] = {{kExitImage, "exitImage.png"}, {kStartImage, "adImage.png"}, {kStripImage, "newImage.png"}};

TEST_F(PromotionNet, APictureLargerThanTheArtIsRefusedFromItsHeaderAndItsSlotFallsBack) {
    struct Case {
        Slot slot;
        int width, height;
        bool refused;
    } cases[] = {
        // Each of these still decodes under the engine's general 4096-pixel limit.
        {kSlots[1], 2048, 64, true},
        {kSlots[2], 64, 1025, true},
        {kSlots[0], 1025, 1025, true},
        {kSlots[0], 1024, 1024, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.slot.file) + " " + std::to_string(c.width) + " x " + std::to_string(c.height));
        const std::string served = std::string(c.slot.served).substr(8);  // after "/images/"
        // Replaces one served picture by one of the given size; the other two slots keep their
        // ordinary pictures and must still succeed.
        serve(serverFixture(), {}, pictures({{served, {c.width, c.height}}}));
        boot();
        engine::LogCapture log;
        Promotion* p = Promotion::instance(*engine_);
        p->callForLinks();
        ASSERT_TRUE(pumpUntil([&] { return p->reportCount() == 3; }));
        const std::string file = c.slot.file;
        // One side over 1024 is enough: 2048 x 64 and 64 x 1025 are both refused, while 1024 x
        // 1024 is the largest that passes.
        EXPECT_EQ(log.contains("more than 1024 a side"), c.refused);
        // The flag is false in one situation, when the refused picture is this slot's own. In the
        // 2048 x 64 case the file is adImage.png, so this reads true and the start image's flag
        // below reads false.
        EXPECT_EQ(store().getBool(keys::downloadExitImageComplete), !c.refused || file != "exitImage.png");
        EXPECT_EQ(store().getString(keys::rulesExitMetaResponce) == "NULL", c.refused && file == "exitImage.png");
        EXPECT_EQ(store().getBool(keys::downloadAdImageComplete), !c.refused || file != "adImage.png");
        // The start rules text falls back together with the start image, as the exit rules text
        // does with the exit image. The strip has no text of its own, so refusing it leaves both
        // stored.
        EXPECT_EQ(store().getString(keys::rulesMetaResponce) == "NULL", c.refused && file == "adImage.png");
        EXPECT_EQ(store().getBool(keys::downloadThumbImageComplete), !c.refused || file != "newImage.png");
        EXPECT_EQ(writableFiles().count(file), c.refused ? 0u : 1u) << "a refused picture is not kept";
        // This holds for the accepted 1024 x 1024 picture as well: downloading stores the file
        // without putting a texture in the cache.
        EXPECT_FALSE(engine::RenderServices::of(engine()).textures().find(writable(file))) << "nothing was decoded";
        app_.reset();
        engine_.reset();
        // Pictures accepted in one round would still be lying there in the next. The first case
        // leaves newImage.png behind, the very file that the second case expects to be absent.
        for (const std::string& f : writableFiles()) fs::remove(dataDir_ / f);
    }
}

TEST_F(PromotionNet, APictureFileOverTheByteBudgetFailsWhileItDownloads) {
    net_.bodyLimit = 16u << 20;  // the engine's own limit, above the pictures' budget
    for (bool announce : {true, false}) {
        SCOPED_TRACE(announce ? "length announced" : "length not announced");
        promo::Fault big;
        // One byte over the budget, while bodyLimit above allows 16 MiB, so it is the pictures'
        // own limit that stops the transfer.
        big.oversize = promotion::kMaxPictureBytes + 1;
        big.announce = announce;
        serve(serverFixture(), {{kStartImage, big}});
        boot();
        Promotion* p = Promotion::instance(*engine_);
        p->callForLinks();
        ASSERT_TRUE(pumpUntil([&] { return p->reportCount() == 3; }));
        EXPECT_FALSE(store().getBool(keys::downloadAdImageComplete));
        EXPECT_EQ(store().getString(keys::rulesMetaResponce), "NULL");
        EXPECT_TRUE(store().getBool(keys::downloadExitImageComplete));
        // The exact set shows that what had arrived of adImage.png before the limit was hit is
        // gone too.
        EXPECT_EQ(writableFiles(), (std::set<std::string>{"newImage.png", "exitImage.png"}));
        app_.reset();
        engine_.reset();
        for (const std::string& f : writableFiles()) fs::remove(dataDir_ / f);
    }
}

TEST_F(PromotionNet, AFailedImageResetsTheKeysOfThatImageOnlyAndLeavesNoFile) {
    struct Image {
        const char* served;
        const char* file;
    } images[] = {{kExitImage, "exitImage.png"}, {kStartImage, "adImage.png"}, {kStripImage, "newImage.png"}};
    for (const Image& image : images) {
        // Three images times six failures makes eighteen rounds, each with a fresh server setup
        // and engine, so that nothing remembered about a failed image carries over.
        for (const auto& [what, fault] : failures()) {
            SCOPED_TRACE(std::string(image.file) + ", " + what);
            serve(serverFixture(), {{image.served, fault}});
            boot();
            Promotion* p = Promotion::instance(*engine_);
            p->callForLinks();
            ASSERT_TRUE(pumpUntil([&] { return p->reportCount() == 3; }));
            const std::string failed = image.file;
            // The failed image's keys fall back; the other two images keep theirs, whichever
            // report came first.
            EXPECT_EQ(store().getBool(keys::downloadExitImageComplete), failed != "exitImage.png");
            // Both sides are truth values: the text must be "NULL" when the exit image failed and
            // must not be when another one did.
            EXPECT_EQ(store().getString(keys::rulesExitMetaResponce) == "NULL", failed == "exitImage.png");
            EXPECT_EQ(store().getBool(keys::downloadAdImageComplete), failed != "adImage.png");
            EXPECT_EQ(store().getString(keys::rulesMetaResponce) == "NULL", failed == "adImage.png");
            EXPECT_EQ(store().getBool(keys::downloadThumbImageComplete), failed != "newImage.png");
            std::set<std::string> expected = {"adImage.png", "newImage.png", "exitImage.png"};
            expected.erase(failed);
            EXPECT_EQ(writableFiles(), expected) << "no partial file stays behind";
            // A failed image is not asked for again in this run.
            p->callForLinks();
            ASSERT_TRUE(settle());
            // One request in total, counting the failed one. The second callForLinks() ran on the
            // same Promotion, which remembers the attempt even though the complete key is false.
            EXPECT_EQ(server_.hits(image.served), 1);
            engine().trace().stopCapture();
            engine().trace().startCapture();
            // The app goes before the engine, and both go before their files are removed and the
            // next round boots.
            app_.reset();
            engine_.reset();
            for (const std::string& f : writableFiles()) fs::remove(dataDir_ / f);
        }
    }
}

}  // namespace
}  // namespace promotion_testing
