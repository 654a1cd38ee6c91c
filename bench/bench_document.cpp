// Times the host's everyday path on a large chain: open, set a field on every
// child, compute the run time, save. Sizes double from 1 MiB so that a
// super-linear step shows up as a ratio well above 2 between rows.
//
//   fp_bench [MAX_MIB]      (default 8)
#include <freqpreset.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <system_error>
#include <string>
#include <vector>

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One block of roughly 1 KiB: the same settings in every block, as chains
// made by the merge tool have them, and a frequency list of its own.
std::string block(int i) {
    std::string b = "\"[Preset]\"\r\n";
    b += "\"PresetName=Program " + std::to_string(i) + "\"\r\n";
    b += "\"Loaded_Programs=Program " + std::to_string(i) + "\"\r\n";
    b += "\"Loaded_Frequencies=";
    for (int f = 0; f < 40; f++) b += std::to_string(100 + i % 50 + f) + (f % 3 ? "," : "=300,");
    b += "7.83\"\r\n";
    const char *shared[] = {"Out1_Amplitude=5", "Out2_Amplitude=4", "Duty_Cycle=50", "Dwell_Multiplier=1",
                            "Repeat_Each_Frequency=1", "Repeat_Sequence=1", "Hz_Gate=4", "Gate_Hz_Option=True",
                            "Out2_Follow_Out1_Frequency=True", "Frequency_Sort_Option=Do NOT sort frequencies",
                            "Amplitude_Wobble_Type=Disabled", "Frequency_Wobble_Type=Disabled"};
    for (const char *line : shared) b += std::string("\"") + line + "\"\r\n";
    b += "\"Preset_Notes=Generated program " + std::to_string(i) + "\r\nfor timing.\"\r\n";
    b += "\"[/Preset]\"\r\n";
    return b;
}

}  // namespace

int main(int argc, char **argv) {
    int max_mib = argc > 1 ? std::atoi(argv[1]) : 8;
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::temp_directory_path(ec) /
                                   ("fpbench-" + std::to_string(std::random_device{}()));
    if (ec || !std::filesystem::create_directory(folder, ec)) return 1;
    const std::string dir = folder.string();
    std::printf("%8s %9s %9s %9s %9s %9s\n", "MiB", "children", "open s", "set s", "time s", "save s");
    for (int mib = 1; mib <= max_mib; mib *= 2) {
        std::string text;
        int children = 0;
        while (text.size() < (size_t)mib << 20) text += block(children++);
        std::string path = std::string(dir) + "/chain-" + std::to_string(mib) + ".txt";
        FILE *f = std::fopen(path.c_str(), "wb");
        if (!f) return 1;
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);

        Document *doc = doc_new(nullptr);
        char status[512] = "";
        auto t0 = std::chrono::steady_clock::now();
        if (!doc_openfile(doc, path.c_str(), status, sizeof status, nullptr, 0)) {
            std::fprintf(stderr, "open failed: %s\n", status);
            return 1;
        }
        double open_s = seconds_since(t0);
        std::vector<int> all(children);
        for (int i = 0; i < children; i++) all[i] = i;
        t0 = std::chrono::steady_clock::now();
        doc_setamplitude(doc, 6.5, all.data(), children);
        double set_s = seconds_since(t0);
        t0 = std::chrono::steady_clock::now();
        char runtime[64];
        doc_runtimestr(doc, runtime);
        double time_s = seconds_since(t0);
        t0 = std::chrono::steady_clock::now();
        if (!doc_save(doc, status, sizeof status, nullptr, 0)) {
            std::fprintf(stderr, "save failed: %s\n", status);
            return 1;
        }
        double save_s = seconds_since(t0);
        doc_free(doc);
        std::remove(path.c_str());
        std::printf("%8d %9d %9.3f %9.3f %9.3f %9.3f\n", mib, children, open_s, set_s, time_s, save_s);
    }
    std::filesystem::remove(folder, ec);
    return 0;
}
