#include "json_out.h"

#include <cstdio>

namespace fpreset {

void print_json(const Json &value) {
    std::string text = value.dump(2, ' ', true, Json::error_handler_t::replace);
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
