// fp_bench's generated files (see bench_corpus.h).
#include "bench_corpus.h"

#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

const int PROGRAM_ENTRIES = 1000000;
const int ENTRIES_PER_LINE = 8000;

// Settings keys of a generated preset beside its name, program, frequencies
// and notes: 36 of them, so that a preset stores 40 lines.
const char *const SETTING_KEYS[] = {
    "Repeat_Each_Frequency", "Repeat_Each_Program", "Repeat_Sequence", "Frequency_Multiplier",
    "Frequency_Constant", "Out1_Phase_Angle", "Duty_Cycle", "Out1_Amplitude", "Out1_Offset",
    "Out2_Hz_Factor", "Out2_Hz_Constant", "Swap_Waveform_Time", "Out2_Amplitude", "Out2_Offset",
    "Out2_Phase_Angle", "Out1_Max_Freq", "Out1_Min_Freq", "Out2_Max_Freq", "Out2_Min_Freq", "Hz_Gate",
    "Ramp_Amplitude_Up_Rate", "Ramp_Amplitude_Down_Rate", "Gating_Out1_ms_On", "Gating_Out1_ms_Off",
    "Dwell_Multiplier", "Frequency_Sort_Option", "Amplitude_Wobble_Type", "Frequency_Wobble_Type",
    "Out2_Follow_Out1_Frequency", "Gate_Hz_Option", "Out1_Sine", "Out1_Square", "Out2_Sine",
    "Enable_Gate_Out1", "Stop_When_Complete", "Advance_When_Complete"};
const int SETTINGS = sizeof SETTING_KEYS / sizeof SETTING_KEYS[0];
static_assert(SETTINGS == 36, "40 lines a preset");

// A small fixed generator, so every run writes the same files.
struct Rng {
    uint32_t state = 12345;
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    uint32_t below(uint32_t n) { return next() % n; }
};

}  // namespace

const char *chain_kind_name(ChainKind kind) { return kind == ChainKind::REPEATING ? "repeating" : "varied"; }

BenchChain bench_make_chain(int children, ChainKind kind) {
    BenchChain chain;
    Rng rng;
    std::unordered_set<std::string> seen;
    char buffer[256];
    auto add = [&](const char *key, const std::string &value) {
        std::string line = std::string(key) + "=" + value;
        chain.text += "\"" + line + "\"\r\n";
        chain.ini += line + "\r\n";
        chain.lines++;
        if (seen.insert(line).second) chain.distinct_lines++;
    };
    chain.text.reserve(static_cast<size_t>(children) * 1900);
    chain.ini.reserve(static_cast<size_t>(children) * 1800);
    for (int p = 0; p < children; p++) {
        chain.text += "\"[Preset]\"\r\n";
        chain.ini += "[Preset]\r\n";
        std::snprintf(buffer, sizeof buffer, "Program %05d", p);
        add("PresetName", buffer);
        add("Loaded_Programs", buffer);
        std::string freqs;
        for (int f = 0; f < 92; f++) {
            // Each draw in a statement of its own (the order of a call's
            // arguments is the compiler's): the one g++ made before.
            uint32_t tenth = rng.below(10), whole = 1 + rng.below(20000);
            std::snprintf(buffer, sizeof buffer, "%u.%u", whole, tenth);
            freqs += buffer;
            if (f % 4 == 0) freqs += "=" + std::to_string(60 * (1 + rng.below(5)));
            freqs += ",";
        }
        freqs += "7.83";
        add("Loaded_Frequencies", freqs);
        std::snprintf(buffer, sizeof buffer, "Generated program %d for the benchmark", p);
        add("Preset_Notes", buffer);
        for (int k = 0; k < SETTINGS; k++) {
            if (kind == ChainKind::REPEATING) {
                // One of a few values each.
                uint32_t quarter = rng.below(4) * 25, whole = rng.below(12);
                std::snprintf(buffer, sizeof buffer, "%u.%u", whole, quarter);
            } else {
                // A value of the same shape that no other child has for
                // this key: its fraction is the child's own number.
                std::snprintf(buffer, sizeof buffer, "%u.%u", rng.below(12), static_cast<unsigned>(p) * 7 + 1);
            }
            add(SETTING_KEYS[k], buffer);
        }
        chain.text += "\"[/Preset]\"\r\n";
    }
    return chain;
}

BenchProgram bench_make_program(ProgramKind kind) {
    BenchProgram program;
    Rng rng;
    std::string &text = program.text;
    text = "\"PresetName=Long program\"\r\n\"Out1_Amplitude=5\"\r\n\"Repeat_Sequence=1\"\r\n";
    text.reserve(kind == ProgramKind::CATALOGUE ? 12000000 : 20000000);
    std::unordered_set<std::string> seen;
    std::vector<std::string> texts;   // the varied program's texts so far, for its repeats
    char buffer[96];
    for (int done = 0; done < PROGRAM_ENTRIES;) {
        text += "\"Loaded_Frequencies=";
        for (int i = 0; i < ENTRIES_PER_LINE && done < PROGRAM_ENTRIES; i++, done++) {
            std::string piece;
            if (kind == ProgramKind::CATALOGUE) {
                // A catalogue of 20,000 frequencies, each with or without its dwell.
                uint32_t f = rng.below(20000), d = rng.below(4);
                std::snprintf(buffer, sizeof buffer, d == 0 ? "%u.%u=120" : "%u.%u", 1 + f / 2, f % 2 * 5);
                piece = buffer;
            } else if (!texts.empty() && rng.below(10) < 3) {
                piece = texts[rng.below(static_cast<uint32_t>(texts.size()))];
            } else {
                // A new text: a frequency of up to three decimals, a third
                // of them with a sweep, attributes or a dwell of their own.
                uint32_t fraction = rng.below(1000), whole = 1 + rng.below(200000);
                std::snprintf(buffer, sizeof buffer, "%u.%u", whole, fraction);
                piece = buffer;
                if (rng.below(3) == 0) {
                    uint32_t kind = rng.below(4), a = rng.below(200000), b = rng.below(100);
                    switch (kind) {
                    case 0: piece += "-" + std::to_string(1 + a); break;
                    case 1: piece += " W" + std::to_string(a % 9) + " A" + std::to_string(b % 20); break;
                    case 2: piece += " G" + std::to_string(a % 50) + " D" + std::to_string(b); break;
                    default: piece += "=" + std::to_string(1 + a % 3600); break;
                    }
                }
                texts.push_back(piece);
            }
            if (seen.insert(piece).second) program.distinct++;
            text += piece;
            text += ",";
            program.entries++;
        }
        text += "7.83\"\r\n";
        program.entries++;
    }
    if (seen.insert("7.83").second) program.distinct++;
    return program;
}
