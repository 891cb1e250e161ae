/*
 * Builds the text of property lists and timelines, by two different methods. The plist functions
 * return finished XML fragments that are nested from the inside out, with document() as the
 * outermost wrapper and frameList() as a ready-made use of them. The timeline functions build a
 * jansson tree instead: each new value is handed to its parent, which then owns it, until the
 * timeline's document() takes the whole tree, prints it and frees it.
 */
#include "tools/assetgen/Formats.h"

#include <jansson.h>

#include <cstdio>
#include <cstdlib>

namespace assetgen {

namespace plist {

namespace {
// Works one character at a time, so the ampersands it inserts are not escaped again. Quotes stay
// as they are because the result is used only as element text, not inside attributes. Multi-byte
// UTF-8 passes through unchanged.
std::string escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}
}  // namespace

std::string str(const std::string& s) { return "<string>" + escape(s) + "</string>"; }

std::string integer(long v) { return "<integer>" + std::to_string(v) + "</integer>"; }

// Keeps six significant digits and drops trailing zeros: 0.85 stays 0.85, 160.0 becomes 160, and
// 1234567 becomes 1.23457e+06.
std::string real(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return std::string("<real>") + buf + "</real>";
}

// The items must already be fragments from the functions above; raw text would go in unescaped.
std::string array(std::initializer_list<std::string> items) {
    std::string out = "<array>";
    for (const auto& i : items) out += i;
    return out + "</array>";
}

std::string reals(std::initializer_list<double> values) {
    std::string out = "<array>";
    for (double v : values) out += real(v);
    return out + "</array>";
}

// Keys are escaped here, values are not, as they are fragments already. Entries keep their order
// and a repeated key is written twice, so callers must keep keys unique.
std::string dict(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string out = "<dict>\n";
    for (const auto& [k, v] : entries) out += "  <key>" + escape(k) + "</key>" + v + "\n";
    return out + "</dict>";
}

std::string document(const std::vector<std::pair<std::string, std::string>>& entries) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + dict(entries) +
           "</plist>\n";
}

}  // namespace plist

// Each frame's name becomes a key of the inner dict, so names must be unique within a sheet.
// Without frames the dict is written empty.
std::string frameList(const std::string& sheetImage, int sheetW, int sheetH,
                      const std::vector<Frame>& frames) {
    std::vector<std::pair<std::string, std::string>> rects;
    for (const Frame& f : frames) {
        rects.push_back({f.name, plist::dict({{"x", plist::integer(f.x)},
                                              {"y", plist::integer(f.y)},
                                              {"w", plist::integer(f.w)},
                                              {"h", plist::integer(f.h)}})});
    }
    return plist::document({{"format", plist::str("sparkle-frames")},
                            {"version", plist::integer(1)},
                            {"image", plist::str(sheetImage)},
                            {"size", plist::array({plist::integer(sheetW), plist::integer(sheetH)})},
                            {"frames", plist::dict(rects)}});
}

namespace timeline {

namespace {
// Writes whole values as JSON integers, so 480.0 becomes 480 while 60.22 stays a real. The value
// must fit in a long long, as the cast is undefined beyond that.
json_t* number(double v) {
    if (v == static_cast<double>(static_cast<long long>(v))) return json_integer(static_cast<long long>(v));
    return json_real(v);
}
}  // namespace

// Returns a new reference; the caller has to pass it on to child() or document(), which take it
// over.
json_t* node(const char* name, double x, double y, double w, double h) {
    json_t* n = json_object();
    json_object_set_new(n, "name", json_string(name));
    json_object_set_new(n, "type", json_string("node"));
    json_object_set_new(n, "x", number(x));
    json_object_set_new(n, "y", number(y));
    json_object_set_new(n, "w", number(w));
    json_object_set_new(n, "h", number(h));
    return n;
}

json_t* sprite(const char* name, const std::string& image, double x, double y) {
    json_t* n = json_object();
    json_object_set_new(n, "name", json_string(name));
    json_object_set_new(n, "type", json_string("sprite"));
    json_object_set_new(n, "image", json_string(image.c_str()));
    json_object_set_new(n, "x", number(x));
    json_object_set_new(n, "y", number(y));
    return n;
}

// Returns the same node and no new reference, so calls can be nested to set several fields.
// Setting a field that exists replaces its value.
json_t* with(json_t* n, const char* field, double value) {
    json_object_set_new(n, field, number(value));
    return n;
}

// Returns the parent, not the child, so keep a pointer to the child if it gets children of its
// own. The array is made with the first child, and a leaf has no such field.
json_t* child(json_t* parent, json_t* c) {
    // This reference is borrowed from the parent and must not be released here.
    json_t* kids = json_object_get(parent, "children");
    if (!kids) {
        kids = json_array();
        json_object_set_new(parent, "children", kids);
    }
    json_array_append_new(kids, c);
    return parent;
}

json_t* track(const char* nodeName, const char* property, std::initializer_list<Key> keys) {
    json_t* t = json_object();
    json_object_set_new(t, "node", json_string(nodeName));
    json_object_set_new(t, "property", json_string(property));
    json_t* arr = json_array();
    for (const Key& k : keys) {
        json_t* key = json_object();
        json_object_set_new(key, "frame", json_integer(k.frame));
        json_object_set_new(key, "value", number(k.value));
        // A linear key carries no ease field at all.
        if (k.ease) json_object_set_new(key, "ease", json_string(k.ease));
        json_array_append_new(arr, key);
    }
    json_object_set_new(t, "keys", arr);
    return t;
}

// Root and tracks become part of the document and are freed with it, so the caller must not use
// them afterwards or pass the same one twice.
std::string document(int fps, int duration, json_t* root, std::initializer_list<Animation> anims,
                     std::vector<json_t*> tracks) {
    json_t* doc = json_object();
    json_object_set_new(doc, "format", json_string("sparkle-timeline"));
    json_object_set_new(doc, "version", json_integer(1));
    json_object_set_new(doc, "fps", json_integer(fps));
    json_object_set_new(doc, "duration", json_integer(duration));
    json_object_set_new(doc, "root", root);
    json_t* a = json_array();
    for (const Animation& an : anims) {
        json_t* o = json_object();
        json_object_set_new(o, "name", json_string(an.name));
        json_object_set_new(o, "start", json_integer(an.start));
        json_object_set_new(o, "end", json_integer(an.end));
        json_array_append_new(a, o);
    }
    json_object_set_new(doc, "animations", a);
    json_t* t = json_array();
    for (json_t* tr : tracks) json_array_append_new(t, tr);
    json_object_set_new(doc, "tracks", t);
    // Six digits keep a value like 60.22 from being printed with its binary rounding error. A null
    // result, on failure, leaves the text as a single line break.
    char* text = json_dumps(doc, JSON_INDENT(1) | JSON_REAL_PRECISION(6));
    std::string out = text ? text : "";
    out += "\n";
    // jansson hands over the string for the caller to free, while the decref below releases the
    // whole tree.
    free(text);
    json_decref(doc);
    return out;
}

}  // namespace timeline

}  // namespace assetgen
