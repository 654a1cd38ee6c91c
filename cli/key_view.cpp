/*
 * Gathers what a preset holds from two sources: the library's key-level reads give own and
 * inherited values, and the typed field accessors give a default where those reads found nothing.
 * A full listing collects the held values first, fills the gaps with defaults, then sorts the lot
 * into write order. A lookup of one key goes through the same sources without building the list.
 * Results are copied into ShownValue strings, which the text and JSON forms are then made from.
 */
#include "key_view.h"

#include "fields.h"

#include "doc/doc_keys.h"
#include "preset/keys.h"

#include <algorithm>
#include <set>

namespace fpreset {
namespace {

// The order the writer gives keys: rank, then the key's numbers, then text.
struct WriteOrder {
    int32_t rank, first, second;
    std::string key;
    // Rank and numbers are worked out once per object, but the sort below builds two objects for
    // each comparison.
    explicit WriteOrder(const std::string &k) : key(k) {
        rank = write_rank(k.c_str());
        key_numbers(k.c_str(), &first, &second);
    }
    bool operator<(const WriteOrder &o) const {
        if (rank != o.rank) return rank < o.rank;
        if (first != o.first) return first < o.first;
        if (second != o.second) return second < o.second;
        return key < o.key;
    }
};

// A null text becomes an empty string, and from stays empty unless the value is inherited.
ShownValue from_key_value(const KeyValue &kv) {
    return {kv.key, kv.text ? kv.text : "", kv.origin == KEY_OWN ? "own" : "inherited",
            kv.origin == KEY_INHERITED && kv.from ? kv.from : ""};
}

// The field's value through its public accessor, as a default.
bool field_default(Document *doc, int index, const Field &field, ShownValue &out) {
    Where where;
    if (doc_childrencount(doc) > 0) {
        where.shape = Where::CHILD;
        where.child = index;
    }
    // For a single preset, where keeps its initial shape and index goes unused.
    FieldValue v = read_field(doc, field, where);
    if (v.none || v.mixed) return false;
    out = {field.key, value_text(v), "default", ""};
    return true;
}

// Keys without a field whose reader has a default all the same: the chain
// count reads as 1 when no line gives it (stored_repeat_chain), and every
// save writes that 1, so a file saved once and one never saved differ only
// in whether the line is there.
struct KeyDefault {
    const char *key;
    const char *text;
};
constexpr KeyDefault key_defaults[] = {{"Repeat_Chain", "1"}};

const KeyDefault *key_default(const std::string &key) {
    for (const KeyDefault &d : key_defaults)
        if (key == d.key) return &d;
    return nullptr;
}

}  // namespace

bool shown_values(Document *doc, int index, std::vector<ShownValue> &out) {
    out.clear();
    bool chain = doc_childrencount(doc) > 0;
    // The key-level reads take -1 for a single preset as well as for a chain's own values.
    int target = chain ? index : -1;
    // The callback captures nothing, so out travels through the user pointer. After a failure out
    // may hold part of the list.
    if (!doc_key_values(doc, target, [](void *user, const KeyValue *kv) {
            static_cast<std::vector<ShownValue> *>(user)->push_back(from_key_value(*kv));
        }, &out))
        return false;
    if (chain && index < 0) return true;
    std::set<std::string> held;
    for (const ShownValue &v : out) held.insert(v.key);
    for (const Field &f : field_rows()) {
        ShownValue v;
        // The insert marks the key even when no default follows, so a key is tried once and a held
        // value is never joined by a default.
        if (held.insert(f.key).second && field_default(doc, index, f, v)) out.push_back(v);
    }
    for (const KeyDefault &d : key_defaults)
        if (held.insert(d.key).second) out.push_back({d.key, d.text, "default", ""});
    // Stable, so entries with the same key stay in the order they were added.
    std::stable_sort(out.begin(), out.end(),
                     [](const ShownValue &a, const ShownValue &b) { return WriteOrder(a.key) < WriteOrder(b.key); });
    return true;
}

bool shown_value(Document *doc, int index, const std::string &key, bool own_only, ShownValue &out) {
    bool chain = doc_childrencount(doc) > 0;
    KeyValue kv;
    if (doc_key_lookup(doc, chain ? index : -1, key.c_str(), own_only ? 0 : 1, &kv)) {
        out = from_key_value(kv);
        return true;
    }
    // Defaults belong to no preset, so a caller asking for own values stops here.
    if (own_only) return false;
    if (const KeyDefault *d = key_default(key)) {
        out = {d->key, d->text, "default", ""};
        return true;
    }
    const Field *f = find_field(key);
    return f && field_default(doc, chain ? index : 0, *f, out);
}

std::string shown_line(const ShownValue &v) {
    std::string line = v.key + "=";
    for (char c : v.text) {
        if (c == '\r') line += "\\r";
        else if (c == '\n') line += "\\n";
        else line += c;
    }
    line += "  (" + v.origin;
    if (v.origin == "inherited") line += " from " + v.from;
    return line + ")";
}

Json shown_json(const ShownValue &v) {
    Json j = {{"key", v.key}, {"value", v.text}, {"origin", v.origin}};
    if (v.origin == "inherited") j["from"] = v.from;
    return j;
}

bool key_reachable(Document *doc, const std::string &key) {
    if (::is_known_key(key.c_str())) return true;
    int n = doc_childrencount(doc);
    // A chain of 3 is searched at -1, 0, 1 and 2, its own values first; a single preset gets one
    // pass, looked up as -1.
    for (int i = n > 0 ? -1 : 0; i < (n > 0 ? n : 1); i++) {
        KeyValue kv;
        if (doc_key_lookup(doc, n > 0 ? i : -1, key.c_str(), 1, &kv)) return true;
    }
    return false;
}

}  // namespace fpreset
