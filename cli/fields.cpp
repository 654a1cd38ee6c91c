/*
 * Gives access to preset fields by key. The library's field table is expanded once into rows,
 * find_field picks a row, and read_field and write_field call the accessor set that its kind
 * selects. A FieldValue carries the data: parse_value fills one from text for write_field, and
 * value_text prints one that read_field returned. Only one of a row's three accessor sets is
 * filled, so its kind has to agree with the type of its accessors.
 */
#include "fields.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>

namespace fpreset {
namespace {

// One maker per value type: the accessors' own types pick the overload, so a
// row whose kind and accessors disagree does not compile.
Field make_field(const char *key, FieldKind kind, FieldRule rule, const char *getter, FieldDefault def,
                 int (*current)(Document *), int (*at)(Document *, int),
                 int (*children)(Document *, const int *, int), int (*set)(Document *, int, const int *, int)) {
    // The empty braces leave all three accessor sets null; the next line fills the one that INT
    // and BOOL rows are read and written through.
    Field f{key, kind, rule, getter, def, {}, {}, {}};
    f.ints = {current, at, children, set};
    return f;
}

Field make_field(const char *key, FieldKind kind, FieldRule rule, const char *getter, FieldDefault def,
                 double (*current)(Document *), double (*at)(Document *, int),
                 double (*children)(Document *, const int *, int),
                 int (*set)(Document *, double, const int *, int)) {
    Field f{key, kind, rule, getter, def, {}, {}, {}};
    f.reals = {current, at, children, set};
    return f;
}

Field make_field(const char *key, FieldKind kind, FieldRule rule, const char *getter, FieldDefault def,
                 const char *(*current)(Document *), const char *(*at)(Document *, int),
                 const char *(*children)(Document *, const int *, int),
                 int (*set)(Document *, const char *, const int *, int)) {
    Field f{key, kind, rule, getter, def, {}, {}, {}};
    f.texts = {current, at, children, set};
    return f;
}

// Keeps up to ten significant digits and drops trailing zeros: 0.50 gives 0.5, and 10000000000
// gives 1e+10. Ten digits hold every 32-bit integer in full, which matters because default_text
// sends INT defaults through here too.
std::string number_text(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.10g", v);
    return buffer;
}

}  // namespace

const std::vector<Field> &field_rows() {
    // Built on the first call and not changed afterwards, so pointers from find_field stay valid
    // while the program runs. Each FP_FIELD row of the included table becomes one make_field call,
    // and #current stores the getter's name as text.
    static const std::vector<Field> rows = {
#define FP_FIELD(current, at, children, set, key, kind, def, rule) \
    make_field(key, FieldKind::kind, FieldRule::rule, #current, def, current, at, children, set),
#include "doc/field_table.def"
#undef FP_FIELD
    };
    return rows;
}

const Field *find_field(std::string_view key) {
    for (const Field &f : field_rows())
        if (key == f.key) return &f;
    return nullptr;
}

const char *kind_name(FieldKind kind) {
    switch (kind) {
    case FieldKind::INT: return "integer";
    case FieldKind::REAL: return "real";
    case FieldKind::BOOL: return "boolean";
    case FieldKind::TEXT: return "text";
    }
    return "?";
}

// The two rules are tested first because they print a fixed phrase in place of field.def. For
// texts, a null default gives (none), while an empty one gives a pair of quotes.
std::string default_text(const Field &field) {
    if (field.rule == FieldRule::NAME) return "(the file name)";
    if (field.rule == FieldRule::OUT2_AMPLITUDE) return "(the Out1_Amplitude value)";
    switch (field.kind) {
    case FieldKind::BOOL: return field.def.number != 0 ? "True" : "False";
    case FieldKind::TEXT: return field.def.text ? "\"" + std::string(field.def.text) + "\"" : "(none)";
    default: return number_text(field.def.number);
    }
}

// The kind selects the accessor set and where.shape the getter in it. child and selection are
// passed on unchecked, so the caller must have matched them to the document.
FieldValue read_field(Document *doc, const Field &field, const Where &where) {
    FieldValue v;
    v.kind = field.kind;
    const int *sel = where.selection.data();
    int n = (int)where.selection.size();
    switch (field.kind) {
    case FieldKind::INT:
    case FieldKind::BOOL: {
        const Accessors<int> &a = field.ints;
        int x = where.shape == Where::CURRENT ? a.current(doc)
                : where.shape == Where::CHILD ? a.at(doc, where.child)
                                              : a.children(doc, sel, n);
        // INT_MIN counts as the sentinel only for a selection; from the other two getters it is an
        // ordinary value. integer still holds it when mixed is set, so test mixed first.
        v.mixed = where.shape == Where::SELECTION && x == INT_MIN;
        v.integer = x;
        break;
    }
    case FieldKind::REAL: {
        const Accessors<double> &a = field.reals;
        double x = where.shape == Where::CURRENT ? a.current(doc)
                   : where.shape == Where::CHILD ? a.at(doc, where.child)
                                                 : a.children(doc, sel, n);
        v.mixed = where.shape == Where::SELECTION && std::isnan(x);
        v.real = x;
        break;
    }
    case FieldKind::TEXT: {
        const Accessors<const char *> &a = field.texts;
        const char *x = where.shape == Where::CURRENT ? a.current(doc)
                        : where.shape == Where::CHILD ? a.at(doc, where.child)
                                                      : a.children(doc, sel, n);
        v.mixed = where.shape == Where::SELECTION && !x;
        v.none = !x;
        // A std::string must not be built from a null pointer, so text stays empty when none is
        // set.
        if (x) v.text = x;
        break;
    }
    }
    return v;
}

// mixed is tested before the kind, as the sentinel would otherwise print as a number such as
// -2147483648. A value with none set prints as an empty string.
std::string value_text(const FieldValue &value) {
    if (value.mixed) return "<mixed>";
    switch (value.kind) {
    case FieldKind::INT: return std::to_string(value.integer);
    case FieldKind::BOOL: return value.integer ? "True" : "False";
    case FieldKind::REAL: return number_text(value.real);
    case FieldKind::TEXT: return value.text;
    }
    return "";
}

bool parse_value(const Field &field, const std::string &text, FieldValue &out, std::string &reason) {
    // Cleared before parsing, so after a failure out holds the field's kind and default values,
    // nothing from an earlier call.
    out = FieldValue{};
    out.kind = field.kind;
    // from_chars reads numbers the same way whatever the C locale says, and
    // accepts no leading '+', which people write.
    const char *begin = text.data(), *end = text.data() + text.size();
    if (begin != end && *begin == '+') begin++;
    switch (field.kind) {
    case FieldKind::INT: {
        long long x = 0;
        auto r = std::from_chars(begin, end, x);
        // Two limits are caught here: text too large for long long, which from_chars reports, and
        // a number that fits there but not in 32 bits, such as 3000000000.
        if (r.ec == std::errc::result_out_of_range || (r.ec == std::errc() && (x < INT_MIN || x > INT_MAX))) {
            reason = "is out of the 32-bit integer range";
            return false;
        }
        // from_chars stops at the first character it cannot use, so 12abc parses as 12 with r.ptr
        // short of end; comparing the two rejects it.
        if (r.ec != std::errc() || r.ptr != end || begin == end) {
            reason = "is not an integer";
            return false;
        }
        out.integer = x;
        return true;
    }
    case FieldKind::REAL: {
        double x = 0;
        auto r = std::from_chars(begin, end, x);
        // from_chars accepts inf and nan as numbers, hence the isfinite test. A value too large
        // for a double, such as 1e999, fails through r.ec.
        if (r.ec != std::errc() || r.ptr != end || begin == end || !std::isfinite(x)) {
            reason = "is not a finite number";
            return false;
        }
        out.real = x;
        return true;
    }
    case FieldKind::BOOL:
        if (text == "True" || text == "true" || text == "1") out.integer = 1;
        else if (text == "False" || text == "false" || text == "0") out.integer = 0;
        else {
            reason = "is not True or False";
            return false;
        }
        return true;
    case FieldKind::TEXT:
        // The file keeps each value on one quoted line: a quote or a line end
        // in the value would end it early and make the rest read as other keys.
        if (text.find_first_of("\"\r\n") != std::string::npos) {
            reason = "holds a double quote or a line end, which a preset line cannot keep";
            return false;
        }
        out.text = text;
        return true;
    }
    return false;
}

// Goes by field.kind and does not look at value.kind, so value must come from parse_value for a
// field of the same kind. That also keeps the cast to int below from losing anything.
int write_field(Document *doc, const Field &field, const FieldValue &value, const std::vector<int> &sel) {
    const int *ix = sel.data();
    int n = (int)sel.size();
    switch (field.kind) {
    case FieldKind::INT:
    case FieldKind::BOOL: return field.ints.set(doc, (int)value.integer, ix, n);
    case FieldKind::REAL: return field.reals.set(doc, value.real, ix, n);
    case FieldKind::TEXT: return field.texts.set(doc, value.text.c_str(), ix, n);
    }
    return 0;
}

}  // namespace fpreset
