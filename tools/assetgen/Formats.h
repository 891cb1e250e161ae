// Writers for the two text formats of the pack: XML property lists (frame lists and
// particle files) and JSON timeline files.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

typedef struct json_t json_t;

namespace assetgen {

// Property-list values as XML fragments.
namespace plist {
std::string str(const std::string& s);
std::string integer(long v);
std::string real(double v);
std::string array(std::initializer_list<std::string> items);
std::string reals(std::initializer_list<double> values);
std::string dict(const std::vector<std::pair<std::string, std::string>>& entries);
// The whole document around a root dict.
std::string document(const std::vector<std::pair<std::string, std::string>>& entries);
}  // namespace plist

// One named frame of a sheet, pixel rectangle with the origin at the top left.
struct Frame {
    std::string name;
    int x, y, w, h;
};
std::string frameList(const std::string& sheetImage, int sheetW, int sheetH,
                      const std::vector<Frame>& frames);

// Timeline nodes and tracks, built with jansson; the caller owns nothing once a node is
// attached to a parent.
namespace timeline {
struct Key {
    int frame;
    double value;
    const char* ease = nullptr;  // easing from the previous key; null = linear
};
json_t* node(const char* name, double x, double y, double w, double h);
json_t* sprite(const char* name, const std::string& image, double x, double y);
json_t* with(json_t* node, const char* field, double value);
json_t* child(json_t* parent, json_t* child);
json_t* track(const char* node, const char* property, std::initializer_list<Key> keys);
struct Animation {
    const char* name;
    int start, end;
};
// Takes ownership of root and tracks; returns the file text.
std::string document(int fps, int duration, json_t* root, std::initializer_list<Animation> anims,
                     std::vector<json_t*> tracks);
}  // namespace timeline

}  // namespace assetgen
