// Helpers shared by the fuzz targets that hand the library files: one
// private scratch directory per process and whole-file writes into it.
#pragma once
#include <stdio.h>
#include <stdlib.h>

#include <string>

inline const std::string &fuzz_scratch() {
    static std::string dir;
    if (dir.empty()) {
        char pattern[] = "/tmp/fpfuzz-XXXXXX";
        const char *made = mkdtemp(pattern);
        dir = made ? made : "/tmp";
    }
    return dir;
}

// Writes bytes to name in the scratch directory and returns the file's path.
inline std::string fuzz_write(const std::string &name, const std::string &bytes) {
    std::string path = fuzz_scratch() + "/" + name;
    FILE *f = fopen(path.c_str(), "wb");
    if (f) {
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    return path;
}
