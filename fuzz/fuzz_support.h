// What the fuzz targets share: a scratch folder of their own per process
// (in memory where the system has such a folder, since saves sync), removed
// at exit, and whole-file writes and reads.
#pragma once
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

// The folder, made on first use; its name begins with prefix.
inline const std::string &fuzz_scratch_dir(const char *prefix) {
    static std::string dir;
    if (dir.empty()) {
        std::string shm = std::string("/dev/shm/") + prefix + "-XXXXXX";
        std::string tmp = std::string("/tmp/") + prefix + "-XXXXXX";
        const char *made = mkdtemp(&shm[0]);
        if (!made) made = mkdtemp(&tmp[0]);
        if (!made) abort();
        dir = made;
        atexit([] {
            std::string command = "rm -rf '" + dir + "'";
            if (system(command.c_str()) != 0) {
            }
        });
    }
    return dir;
}

inline void fuzz_write_file(const std::string &path, const std::string &bytes) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) abort();
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

inline std::string fuzz_read_file(const std::string &path) {
    std::string out;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    fclose(f);
    return out;
}

// The folder of the targets that need no name of their own.
inline const std::string &fuzz_scratch() { return fuzz_scratch_dir("fpfuzz"); }

// Writes bytes to name in the scratch folder and returns the file's path.
inline std::string fuzz_write(const std::string &name, const std::string &bytes) {
    std::string path = fuzz_scratch() + "/" + name;
    fuzz_write_file(path, bytes);
    return path;
}
