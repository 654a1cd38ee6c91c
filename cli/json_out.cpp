#include "json_out.h"

#include <cstdio>

namespace fpreset {

namespace {

// The length of the well-formed UTF-8 sequence at p (end bounds it), or 0.
size_t utf8_sequence(const unsigned char *p, const unsigned char *end) {
    unsigned char c = p[0];
    if (c < 0x80) return 1;
    size_t n;
    unsigned char low = 0x80, high = 0xBF;   // the bounds of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) low = 0xA0;        // no overlong forms
        if (c == 0xED) high = 0x9F;       // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;       // nothing past U+10FFFF
    } else {
        return 0;
    }
    if (static_cast<size_t>(end - p) < n || p[1] < low || p[1] > high) return 0;
    for (size_t i = 2; i < n; i++)
        if (p[i] < 0x80 || p[i] > 0xBF) return 0;
    return n;
}

// Preset texts are bytes in no fixed character set (older files are mostly in
// a Windows single-byte set). A byte that is not part of a well-formed UTF-8
// sequence is taken as the Latin-1 character of the same number, U+0080 to
// U+00FF: the string stays whole and each such byte shows as a character of
// its own, where a replacement character would lose which byte it was.
std::string as_utf8(const std::string &bytes) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const unsigned char *end = p + bytes.size();
    std::string out;
    out.reserve(bytes.size());
    while (p < end) {
        size_t n = utf8_sequence(p, end);
        if (n) {
            out.append(reinterpret_cast<const char *>(p), n);
            p += n;
        } else {
            out += static_cast<char>(0xC0 | (*p >> 6));
            out += static_cast<char>(0x80 | (*p & 0x3F));
            p++;
        }
    }
    return out;
}

// value with every string and every object key made UTF-8 as above.
Json kept_bytes(const Json &value) {
    if (value.is_string()) return as_utf8(value.get_ref<const std::string &>());
    if (value.is_array()) {
        Json out = Json::array();
        for (const Json &item : value) out.push_back(kept_bytes(item));
        return out;
    }
    if (value.is_object()) {
        Json out = Json::object();
        for (auto it = value.begin(); it != value.end(); ++it) out[as_utf8(it.key())] = kept_bytes(it.value());
        return out;
    }
    return value;
}

}  // namespace

void print_json(const Json &value) {
    // Every string is well-formed by now; the replace handler stays as a
    // guard so that a dump can never throw.
    std::string text = kept_bytes(value).dump(2, ' ', true, Json::error_handler_t::replace);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

Json time_json(const std::string &text) {
    Json t = {{"text", text}};
    const char *p = text.c_str();
    bool forever = text.rfind("forever", 0) == 0;
    if (forever) p += 7;
    long days = 0;
    int h = 0, m = 0, s = 0, used = 0;
    // "[N day[s] ]HH:MM:SS", as the library writes it.
    if (std::sscanf(p, " %ld day%*[s] %d:%d:%d%n", &days, &h, &m, &s, &used) != 4 &&
        std::sscanf(p, " %ld day %d:%d:%d%n", &days, &h, &m, &s, &used) != 4) {
        days = 0;
        if (std::sscanf(p, " %d:%d:%d%n", &h, &m, &s, &used) != 3) used = 0;
    }
    t["seconds"] = used ? Json(days * 86400.0 + h * 3600 + m * 60 + s) : Json(nullptr);
    t["forever"] = forever;
    return t;
}

}  // namespace fpreset
