// A merge job for the tests: preset files written into a private directory,
// a job over them writing to a file there, and what the job wrote so far.
#pragma once
#include <stdio.h>

#include <string>
#include <vector>

#include "freqpreset.h"
#include "merge/job.h"
#include "test_support.h"

struct MergeRun {
    TempDir dir;
    char status[4096] = "";
    MergeJob *job = nullptr;
    std::string out;   // the output file

    MergeRun() : out(dir.file("out.txt")) {}
    ~MergeRun() { merge_free(job); }
    MergeRun(const MergeRun &) = delete;
    MergeRun &operator=(const MergeRun &) = delete;

    // Writes each text as preset file p<i>.txt.
    std::vector<std::string> write_presets(const std::vector<std::string> &texts) {
        std::vector<std::string> paths;
        for (size_t i = 0; i < texts.size(); i++)
            paths.push_back(dir.write("p" + std::to_string(i) + ".txt", texts[i]));
        return paths;
    }
    // A job over the files, writing to out; false (status filled) when merge_new refused.
    bool open_paths(const std::vector<std::string> &paths, int append = 0, HashTable *variables = nullptr,
                    const char *base_dir = nullptr) {
        std::vector<const char *> list;
        for (const std::string &p : paths) list.push_back(p.c_str());
        merge_free(job);
        job = merge_new(out.c_str(), static_cast<int>(list.size()), list.data(), append, variables, status,
                        sizeof status, base_dir);
        return job != nullptr;
    }
    bool open(const std::vector<std::string> &texts) { return open_paths(write_presets(texts)); }
    // Everything the job has written to out.
    std::string output() {
        if (job) fflush(job->output);
        return read_file(out);
    }
};
