// The asset pack read from an app package: a zip made by Debian's zip, the pack under assets/
// beside the package's other files, pictures and sounds stored and the rest deflated. A play
// from it gives the same trace and the same shots, byte for byte, as from the folder; a pack
// that is missing, incomplete or damaged stops the run with status 2 and a line naming it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/E2eSupport.h"
#include "tests/engine/support/ZipBuilder.h"

namespace {

using e2e::fs::path;
namespace fs = std::filesystem;

path buildAssets() { return path(std::getenv("SPARKLE_BUILD")) / "assets"; }

std::set<std::string> shotsIn(const path& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".png") out.insert(e.path().filename().string());
    return out;
}

void writeFile(const path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

TEST(ArchivePlay, TheAppPackagePlaysAsTheFolderDoes) {
    for (const char* script : {"shop_play.script", "mainmenu_play.script"}) {
        SCOPED_TRACE(script);
        std::string traces[2];
        path dirs[2];
        const path sources[2] = {buildAssets(), path(SPARKLE_TEST_APK)};
        for (int i = 0; i < 2; ++i) {
            dirs[i] = e2e::freshDir(std::string("archive-") + script + (i ? "-apk" : "-folder"));
            ASSERT_EQ(e2e::runSparkle({"--headless", "--assets", sources[i].string(), "--data", "data", "--trace",
                                       "trace.jsonl", "--script", e2e::e2eScript(script).string()},
                                      dirs[i], true),
                      0)
                << e2e::readText(dirs[i] / "stderr.txt");
            traces[i] = e2e::readText(dirs[i] / "trace.jsonl");
        }
        ASSERT_FALSE(traces[0].empty());
        EXPECT_TRUE(traces[0] == traces[1]) << "the traces differ";
        EXPECT_EQ(traces[0].find("\"ev\":\"missing\""), std::string::npos) << "an asset went missing";
        const std::set<std::string> shots = shotsIn(dirs[0]);
        EXPECT_FALSE(shots.empty());
        EXPECT_EQ(shots, shotsIn(dirs[1]));
        for (const auto& shot : shots)
            EXPECT_TRUE(e2e::readText(dirs[0] / shot) == e2e::readText(dirs[1] / shot)) << shot << " differs";
        for (const path& dir : dirs) fs::remove_all(dir);
    }
}

TEST(ArchivePlay, AMissingOrDamagedPackStopsTheRunNamingIt) {
    const path work = e2e::freshDir("archive-broken");
    const std::string a = "first file\n", b = "second file\n";
    // A small pack of two files and its manifest, then one broken way each.
    auto smallPack = [&](const path& dir, const std::string& bContent, bool withB) {
        writeFile(dir / "a.txt", a);
        if (withB) writeFile(dir / "sub/b.txt", bContent);
        writeFile(dir / "pack.manifest", "# pack\n" + test_support::packManifestLine("a.txt", a) + test_support::packManifestLine("sub/b.txt", b));
    };
    smallPack(work / "incomplete", b, false);
    smallPack(work / "altered", "second filE\n", true);
    writeFile(work / "unlisted/a.txt", a);
    const std::string apk = e2e::readText(SPARKLE_TEST_APK);
    writeFile(work / "truncated.apk", apk.substr(0, apk.size() / 2));
    // A byte changed inside the first stored picture's data (the entries are in name order
    // after the two package files; a picture's data is far longer than its header).
    std::string flipped = apk;
    const size_t picture = flipped.find("assets/Adloading/bar.png");
    ASSERT_NE(picture, std::string::npos);
    flipped[picture + 24 + 600] ^= 0x40;
    writeFile(work / "flipped.apk", flipped);

    struct Case {
        const char* what;
        path pack;
        const char* says;
    };
    const Case cases[] = {
        {"a missing path", work / "nowhere", "no such folder or archive"},
        {"a truncated archive", work / "truncated.apk", "truncated"},
        {"a byte changed in the archive", work / "flipped.apk", "Adloading/bar.png"},
        {"a listed file missing", work / "incomplete", "sub/b.txt is missing"},
        {"a checksum mismatch", work / "altered", "sub/b.txt does not match its checksum"},
        {"no manifest", work / "unlisted", "pack.manifest is missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int status = e2e::runSparkle({"--headless", "--assets", c.pack.string(), "--data", "data", "--trace",
                                            "trace.jsonl", "--script", e2e::e2eScript("shop_play.script").string()},
                                           work, true);
        const std::string err = e2e::readText(work / "stderr.txt");
        EXPECT_EQ(status, 2) << err;
        EXPECT_NE(err.find("asset pack " + c.pack.string()), std::string::npos) << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_FALSE(fs::exists(work / "trace.jsonl")) << "the run went on";
    }
    fs::remove_all(work);
}

}  // namespace
