// The library's fields as the command line sees them: one row per row of the
// library's own field table (doc/field_table.def), each with its key, kind,
// default and pointers to its four public accessors. Reading and writing a
// field by key goes through those pointers only.
#pragma once

#include <freqpreset.h>

#include <string>
#include <string_view>
#include <vector>

namespace fpreset {

enum class FieldKind { INT, REAL, BOOL, TEXT };
// What a row does beyond a plain read and write (see the field table).
enum class FieldRule { PLAIN, NAME, NOTES, RUN_FROM, RUN_TO, OUT2_AMPLITUDE, RESETS_TIMES };

template <typename T> struct Accessors {
    T (*current)(Document *) = nullptr;
    T (*at)(Document *, int) = nullptr;
    T (*children)(Document *, const int *, int) = nullptr;
    int (*set)(Document *, T, const int *, int) = nullptr;
};

// A row's default as the table gives it: a number, a text, or no text.
struct FieldDefault {
    double number = 0;
    const char *text = nullptr;
    FieldDefault(int n) : number(n) {}
    FieldDefault(double n) : number(n) {}
    FieldDefault(const char *t) : text(t) {}
};

struct Field {
    const char *key;
    FieldKind kind;
    FieldRule rule;
    const char *getter;  // name of the current getter, which tells two rows of one key apart
    FieldDefault def;
    Accessors<int> ints;            // INT and BOOL rows
    Accessors<double> reals;        // REAL rows
    Accessors<const char *> texts;  // TEXT rows
};

// Every row, in the table's order.
const std::vector<Field> &field_rows();
// The first row of key (two rows share Enable_Tissue_Factor and give the same
// value), or null.
const Field *find_field(std::string_view key);
const char *kind_name(FieldKind kind);
// The default as a person reads it: a number, True/False, a quoted text, or
// what stands in for a missing one.
std::string default_text(const Field &field);

// Where a value is read: the preset itself, one child, or a selection.
struct Where {
    enum Shape { CURRENT, CHILD, SELECTION } shape = CURRENT;
    int child = 0;
    std::vector<int> selection;
};

// A value as a getter gave it. mixed: the selection getter's sentinel (the
// children differ, or a text is missing). none: a text getter gave null.
struct FieldValue {
    FieldKind kind = FieldKind::INT;
    bool mixed = false;
    bool none = false;
    long long integer = 0;  // INT, and BOOL as 0 or 1
    double real = 0;
    std::string text;
};

FieldValue read_field(Document *doc, const Field &field, const Where &where);
// The value as printed: "<mixed>" for the sentinel, True/False for booleans.
std::string value_text(const FieldValue &value);

// Parses text as a value of the field's kind: integers in the 32-bit range,
// finite reals, True/False (or 1/0) for booleans, and texts that keep the
// file's line form (no double quote, CR or LF). false with a reason.
bool parse_value(const Field &field, const std::string &text, FieldValue &out, std::string &reason);
// One setter call: one undoable step. 1 on success.
int write_field(Document *doc, const Field &field, const FieldValue &value, const std::vector<int> &sel);

}  // namespace fpreset
