/*
 * Writes the generator's files under one root folder. Each writer first gets its path from
 * prepare(), which makes the folder, and reports trouble through fail(), which prints it and
 * clears ok_. A failure does not stop the run; the caller asks ok() at the end.
 */
#include "tools/assetgen/Pack.h"

#include <cstdio>
#include <fstream>
#include <system_error>

namespace assetgen {

std::filesystem::path Pack::prepare(const std::string& rel) {
    std::filesystem::path out = root_ / rel;
    std::error_code ec;
    std::filesystem::create_directories(out.parent_path(), ec);
    if (ec) fail(rel, ec.message());
    // Counts files attempted, so the number rises even when the folder could not be made.
    ++count_;
    return out;
}

void Pack::fail(const std::string& rel, const std::string& why) {
    std::fprintf(stderr, "assetgen: %s: %s\n", rel.c_str(), why.c_str());
    ok_ = false;
}

void Pack::png(const std::string& rel, int w, int h, const std::function<void(Canvas&)>& draw) {
    std::filesystem::path out = prepare(rel);
    Canvas canvas(w, h);
    draw(canvas);
    if (!canvas.writePng(out.string())) fail(rel, "cannot write PNG");
}

void Pack::file(const std::string& rel, const std::string& content) {
    std::filesystem::path out = prepare(rel);
    // Binary mode keeps line breaks exactly as given.
    std::ofstream f(out, std::ios::binary);
    f << content;
    if (!f) fail(rel, "cannot write file");
}

void Pack::copy(const std::string& rel, const std::filesystem::path& src) {
    std::filesystem::path out = prepare(rel);
    std::error_code ec;
    std::filesystem::copy_file(src, out, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) fail(rel, "cannot copy " + src.string() + ": " + ec.message());
}

}  // namespace assetgen
