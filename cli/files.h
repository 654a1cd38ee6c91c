// The files fpreset reads and writes, as the command line names them: "-"
// for standard input or output, and every output written whole or not at
// all (a temporary file beside the target, renamed over it only when the
// whole command succeeded).
#pragma once

#include <string>

namespace fpreset {

// The path the library is to open for a FILE argument: the path itself, or
// for "-" a private copy of standard input (read once; a second "-" names
// the same copy). False with a message when standard input cannot be read.
bool input_path(const std::string &given, std::string &path, std::string &error);
// message with the name of standard input's copy, and of every output's
// temporary file, replaced by what the user named ("-", the target).
std::string shown(const std::string &message);

// An output being written. The command writes to temp; output_commit puts
// it in place. Destroyed uncommitted, the temporary file goes and the target
// stays as it was (or absent).
struct StagedOutput {
    std::string target;     // as given: a path, or "-" for standard output
    std::string real;       // the file replaced: target with its links followed
    std::string temp;       // the file the command writes
    bool to_stdout = false;
    bool committed = false;
    bool direct = false;    // temp is the target itself: a device or a FIFO

    StagedOutput() = default;
    StagedOutput(const StagedOutput &) = delete;
    StagedOutput &operator=(const StagedOutput &) = delete;
    ~StagedOutput();
};

// Makes the temporary file for target: in target's own folder (the end of
// its links), created exclusively, never through a planted link, with the
// target's mode; for "-" a private file in the temporary folder. With append
// it starts as a copy of the existing target, so that a complete result is
// added or nothing. A target that is a device or a FIFO is written directly
// (direct). False with a message that begins with failure.
bool output_begin(StagedOutput &out, const std::string &target, bool append, std::string &error,
                  const char *failure = "Unable to open");
// Renames the temporary file over the target, or copies it to standard
// output. False with a message (the target is then as it was).
bool output_commit(StagedOutput &out, std::string &error);

// Whether target, its links followed, is a device or a FIFO, which a save
// (a temporary file renamed over it) would replace with a plain file.
bool output_is_device(const std::string &target);
// Writes the file from into such a target, as it is. False with a message.
bool output_copy_to_device(const std::string &from, const std::string &target, std::string &error);

// The directory of base presets as the library wants it, ending with a
// separator ("" stays "": none).
std::string base_dir_with_separator(const std::string &dir);

}  // namespace fpreset
