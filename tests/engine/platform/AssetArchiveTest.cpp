// Zip archives as asset roots: entries read in place, stored and deflated; archives that are
// damaged or forged refused with a reason; lookups through the file system; the pack checked
// against its manifest.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "engine/platform/AssetArchive.h"
#include "engine/platform/FileSystem.h"
#include "fuzz/zip/ZipFuzzEntry.h"
#include "tests/engine/support/ZipBuilder.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using test_support::buildZip;
using test_support::BuiltZip;
using test_support::packManifestLine;
using test_support::ZipFile;

const std::string kText(3000, 'x');
const std::string kPicture = "\x89PNG not really a picture, stored as it is";

class AssetArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("sparkle-zip-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // A sound archive of a stored and a deflated entry.
    BuiltZip sound() const { return buildZip({{"top.png", kPicture, false}, {"misc/notes.txt", kText, true}}); }
    std::string write(const BuiltZip& zip, const std::string& name = "game.apk") const {
        zip.writeTo(dir_ / name);
        return (dir_ / name).string();
    }
    fs::path dir_;
};

TEST_F(AssetArchiveTest, StoredAndDeflatedEntriesReadBackFromAnyThread) {
    std::string error;
    auto archive = AssetArchive::open(write(buildZip({{"top.png", kPicture, false},
                                                      {"misc/notes.txt", kText, true},
                                                      {"empty.txt", "", false},
                                                      {"misc/", "", false}})),
                                      error);
    ASSERT_NE(archive, nullptr) << error;
    EXPECT_EQ(archive->names(), (std::vector<std::string>{"empty.txt", "misc/notes.txt", "top.png"}));
    EXPECT_EQ(archive->size("misc/notes.txt"), kText.size());
    EXPECT_FALSE(archive->has("misc/")) << "a folder is no entry";
    EXPECT_EQ(archive->read("empty.txt"), "");
    EXPECT_EQ(archive->read("nothing.txt", &error), std::nullopt);
    EXPECT_EQ(error, "no such entry");
    // Readers on several threads at once (the sound and picture workers do that).
    std::vector<std::thread> readers;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            for (int i = 0; i < 50; ++i)
                if (archive->read("top.png") != kPicture || archive->read("misc/notes.txt") != kText) ++wrong;
        });
    for (auto& r : readers) r.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(AssetArchiveTest, DamagedOrForgedArchivesAreRefusedWithTheReason) {
    struct Case {
        const char* what;
        std::function<void(BuiltZip&)> spoil;
        const char* says;
    };
    const Case cases[] = {
        {"an empty file", [](BuiltZip& z) { z.bytes.clear(); }, "too short"},
        {"cut in half", [](BuiltZip& z) { z.bytes.resize(z.bytes.size() / 2); }, "truncated"},
        {"the directory beyond the end", [](BuiltZip& z) { z.put32(z.end + 16, 0x7fff0000); }, "beyond the file's end"},
        {"an entry's data beyond the directory", [](BuiltZip& z) { z.put32(z.central[1] + 20, 0x7fff0000); },
         "runs past"},
        {"a local header elsewhere", [](BuiltZip& z) { z.put32(z.central[1] + 42, 7); }, "no local header"},
        {"two entries on one place",
         [](BuiltZip& z) {
             z.put32(z.central[1] + 42, 0);
             z.put32(z.central[1] + 20, static_cast<uint32_t>(kPicture.size()));
             z.put32(z.central[1] + 24, static_cast<uint32_t>(kPicture.size()));
             z.put16(z.central[1] + 10, 0);
         },
         "overlap"},
        {"zip64 sizes", [](BuiltZip& z) { z.put32(z.central[0] + 24, 0xffffffff); }, "zip64"},
        {"zip64 entry count", [](BuiltZip& z) { z.put16(z.end + 10, 0xffff); }, "zip64"},
        {"several disks", [](BuiltZip& z) { z.put16(z.end + 4, 1); }, "several disks"},
        {"an encrypted entry", [](BuiltZip& z) { z.put16(z.central[0] + 8, 1); }, "encrypted"},
        {"a deflate bomb", [](BuiltZip& z) { z.put32(z.central[1] + 24, 400u << 20); }, "claims more bytes"},
        {"stored sizes that differ", [](BuiltZip& z) { z.put32(z.central[0] + 24, 5); }, "different stored and full"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BuiltZip zip = sound();
        c.spoil(zip);
        std::string error;
        EXPECT_EQ(AssetArchive::open(write(zip), error), nullptr);
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    // Names that are absolute, climb out or repeat mark a forged archive.
    const std::pair<std::vector<ZipFile>, const char*> named[] = {
        {{{"../evil.txt", "x"}}, "climbs out"},
        {{{"assets/../../evil.txt", "x"}}, "climbs out"},
        {{{"/etc/passwd", "x"}}, "absolute"},
        {{{"a\\b.txt", "x"}}, "backslash"},
        {{{"a.txt", "x"}, {"a.txt", "y"}}, "listed twice"},
    };
    for (const auto& [files, says] : named) {
        SCOPED_TRACE(files.front().name);
        std::string error;
        EXPECT_EQ(AssetArchive::open(write(buildZip(files)), error), nullptr);
        EXPECT_NE(error.find(says), std::string::npos) << error;
    }
    std::string error;
    EXPECT_EQ(AssetArchive::open((dir_ / "nowhere.apk").string(), error), nullptr);
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

TEST_F(AssetArchiveTest, AnEntryWhoseDataIsDamagedIsNotRead) {
    struct Case {
        const char* what;
        std::function<void(BuiltZip&)> spoil;
        const char* entry;
        const char* says;
    };
    const Case cases[] = {
        {"a stored byte changed", [](BuiltZip& z) { z.bytes[z.local[0] + 30 + 7 + 3] ^= 1; }, "top.png", "checksum"},
        {"a deflated stream cut",
         [](BuiltZip& z) { z.put32(z.central[1] + 20, 8); },  // its compressed length shortened
         "misc/notes.txt", "damaged"},
        {"an unknown method", [](BuiltZip& z) { z.put16(z.central[1] + 10, 12); }, "misc/notes.txt", "method 12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BuiltZip zip = sound();
        c.spoil(zip);
        std::string error;
        auto archive = AssetArchive::open(write(zip), error);
        ASSERT_NE(archive, nullptr) << error;
        EXPECT_EQ(archive->read(c.entry, &error), std::nullopt);
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

TEST_F(AssetArchiveTest, TheFileSystemFindsThePackUnderAssetsOrAtTheRoot) {
    const std::string manifest = packManifestLine("top.png", kPicture);
    const std::string apk = write(buildZip({{"classes.dex", "code"},
                                            {"assets/pack.manifest", manifest, true},
                                            {"assets/top.png", kPicture},
                                            {"assets/misc/notes.txt", kText, true}}));
    const std::string inside = fs::weakly_canonical(apk).string();
    const std::string outside = (dir_ / "downloaded.png").string();
    std::ofstream(outside) << "on disk";
    FileSystem files;
    std::string error;
    ASSERT_TRUE(files.openAssetRoot(apk, error)) << error;
    files.addSearchPath("misc");
    struct Case {
        std::string name;
        std::optional<std::string> found;
    };
    const Case cases[] = {
        {"top.png", inside + "/assets/top.png"},
        {"notes.txt", inside + "/assets/misc/notes.txt"},  // along the search path
        {"misc/../top.png", inside + "/assets/top.png"},
        {inside + "/assets/misc/notes.txt", inside + "/assets/misc/notes.txt"},  // a path it gave before
        {inside + "/assets/misc/../top.png", inside + "/assets/top.png"},
        {outside, outside},  // a file on disk (a download, a capture) by its full path
        {"classes.dex", std::nullopt},  // beside the pack, not in it
        {"../classes.dex", std::nullopt},
        {inside + "/classes.dex", std::nullopt},
        {"missing.png", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(files.resolve(c.name), c.found);
    }
    EXPECT_EQ(files.readResolved(*files.resolve("notes.txt")), kText);
    EXPECT_EQ(files.read("top.png"), kPicture);
    EXPECT_EQ(files.verifyPack(), "");

    // A reader handed to a worker keeps the archive even when the root changes.
    FileSystem::ResolvedReader reader = files.resolvedReader();
    const std::string atRoot = write(buildZip({{"pack.manifest", manifest}, {"top.png", kPicture}}), "pack.zip");
    ASSERT_TRUE(files.openAssetRoot(atRoot, error)) << error;
    EXPECT_EQ(files.resolve("top.png"), fs::weakly_canonical(atRoot).string() + "/top.png");
    EXPECT_EQ(reader(inside + "/assets/misc/notes.txt"), kText);
    EXPECT_EQ(files.verifyPack(), "");
}

TEST_F(AssetArchiveTest, APackIsCheckedAgainstItsManifest) {
    const std::string good = packManifestLine("top.png", kPicture) + packManifestLine("misc/notes.txt", kText);
    struct Case {
        const char* what;
        std::vector<ZipFile> files;
        const char* says;  // nullptr: whole
    };
    const Case cases[] = {
        {"whole", {{"pack.manifest", "# a pack\n" + good}, {"top.png", kPicture}, {"misc/notes.txt", kText, true}},
         nullptr},
        {"a listed file missing", {{"pack.manifest", good}, {"top.png", kPicture}}, "misc/notes.txt is missing"},
        {"a file of another size",
         {{"pack.manifest", good}, {"top.png", kPicture + "!"}, {"misc/notes.txt", kText}},
         "top.png has"},
        {"a file that does not match",
         {{"pack.manifest", good}, {"top.png", "\x89PNG NOT really a picture, stored as it is"}, {"misc/notes.txt", kText}},
         "top.png does not match its checksum"},
        {"no manifest", {{"top.png", kPicture}}, "pack.manifest is missing"},
        {"an empty manifest", {{"pack.manifest", "# nothing\n"}}, "lists no files"},
        {"a manifest line that climbs out", {{"pack.manifest", "3 00000000 ../x\n"}}, "damaged (line 1)"},
        {"a manifest line that is not one", {{"pack.manifest", good + "12 top.png\n"}, {"top.png", kPicture}, {"misc/notes.txt", kText}},
         "damaged (line 3)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string apk = write(buildZip(c.files));
        EXPECT_EQ(checkAssetPack(apk).empty(), c.says == nullptr) << checkAssetPack(apk);
        if (c.says) {
            EXPECT_NE(checkAssetPack(apk).find(c.says), std::string::npos) << checkAssetPack(apk);
            EXPECT_EQ(checkAssetPack(apk).rfind("asset pack " + apk, 0), 0u) << "the line names the pack";
        }
    }
}

// The fuzz entry over its committed corpus (archives from Debian's zip and inputs the fuzzer
// found), so every build runs them.
TEST(AssetArchiveFuzzCorpus, EveryInputOpensOrIsRefusedWithAReason) {
    size_t runs = 0;
    for (const auto& e : fs::directory_iterator(SPARKLE_FUZZ_DIR "/zip/corpus")) {
        auto bytes = readWholeFile(e.path().string());
        ASSERT_TRUE(bytes) << e.path();
        SCOPED_TRACE(e.path().string());
        sparklefuzz::fuzzZip(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
        ++runs;
    }
    EXPECT_GE(runs, 4u);
}

}  // namespace
}  // namespace engine
