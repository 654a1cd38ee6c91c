// Reading a preset file that cannot be read whole: a failed read fails the
// open, the import and the merge job with the system's reason, and a read
// interrupted by a signal is taken up again instead of ending the file early.
#include <errno.h>
#include <string.h>

#include <gtest/gtest.h>

#include <string>

#include "core/platform.h"
#include "freqpreset.h"
#include "test_support.h"

#ifndef _WIN32
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

const std::string TWO = chain_text({{"PresetName=First", "Out1_Amplitude=2"}, {"PresetName=Second", "Out1_Amplitude=3"}});

// Fails the next read of a file, whichever call makes it.
struct ReadFault {
    explicit ReadFault(int error) { plat_fault_inject(PLAT_FAULT_READ, 0, error); }
    ~ReadFault() { plat_fault_inject(PLAT_FAULT_READ, -1, 0); }
};

TEST(ReadErrors, AFailedReadFailsEveryCallThatLoadsAFile) {
    TempDir dir;
    const std::string path = dir.write("two.txt", TWO);
    const std::string reason = "Unable to read preset file " + path + ": " + strerror(EIO);
    struct Case {
        const char *name;
        // Runs the call with the next read failing; 1 when it claims success.
        int (*run)(const TempDir &dir, const std::string &path, char *status, int size);
    };
    const Case cases[] = {
        {"open",
         [](const TempDir &, const std::string &p, char *status, int size) {
             DocHandle h;
             int ok = doc_openfile(h.doc, p.c_str(), status, size, nullptr, 0);
             EXPECT_EQ(doc_filename(h.doc), nullptr) << "a failed open leaves nothing open";
             return ok;
         }},
        {"import",
         [](const TempDir &d, const std::string &p, char *status, int size) {
             DocHandle h;
             plat_fault_inject(PLAT_FAULT_READ, -1, 0);
             EXPECT_TRUE(h.open(d.write("one.txt", preset_text({"PresetName=One"})))) << h.status;
             plat_fault_inject(PLAT_FAULT_READ, 0, EIO);
             int ok = doc_import(h.doc, p.c_str(), -1, status, size, nullptr, 0, 0);
             EXPECT_EQ(doc_childrencount(h.doc), 0) << "the document is as it was";
             EXPECT_EQ(h.names(), "One");
             return ok;
         }},
        {"merge_new",
         [](const TempDir &, const std::string &p, char *status, int size) {
             const char *paths[] = {p.c_str()};
             std::string out = p + ".csv";
             MergeJob *job = merge_new(out.c_str(), 1, paths, 0, nullptr, status, size, nullptr);
             merge_free(job);
             return job != nullptr ? 1 : 0;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        char status[1024] = "";
        {
            ReadFault fault(EIO);
            EXPECT_EQ(c.run(dir, path, status, sizeof status), 0);
        }
        EXPECT_NE(strstr(status, reason.c_str()), nullptr) << status;
    }
}

#ifndef _WIN32

// A signal that interrupts a blocked read (no SA_RESTART) must not end the
// file: a FIFO fed in two parts, with a signal at the reader before the
// first (a read that got nothing yet) and between them (one that got some).
volatile sig_atomic_t g_signals = 0;
void on_signal(int) { g_signals = g_signals + 1; }

struct Feeder {
    std::string fifo, first, second;
    pthread_t reader;
};

void *feed(void *arg) {
    Feeder *f = static_cast<Feeder *>(arg);
    FILE *out = fopen(f->fifo.c_str(), "wb");
    if (!out) return nullptr;
    // The reader waits in read() for its first byte, then, given the first
    // part, for more: a signal each time.
    usleep(150 * 1000);
    pthread_kill(f->reader, SIGUSR1);
    usleep(150 * 1000);
    fwrite(f->first.data(), 1, f->first.size(), out);
    fflush(out);
    usleep(150 * 1000);
    pthread_kill(f->reader, SIGUSR1);
    usleep(150 * 1000);
    fwrite(f->second.data(), 1, f->second.size(), out);
    fclose(out);
    return nullptr;
}

TEST(ReadErrors, AnInterruptedReadOfAFifoGoesOnToTheEnd) {
    TempDir dir;
    const std::string fifo = dir.file("feed.txt");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << strerror(errno);
    struct sigaction action = {}, previous = {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;   // no SA_RESTART: the blocked read returns EINTR
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
    // A reader that gave up early leaves the feeder writing to no one.
    struct sigaction ignore = {}, previous_pipe = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous_pipe);
    const size_t half = TWO.find("\"[Preset]\"", 1);
    Feeder f = {fifo, TWO.substr(0, half), TWO.substr(half), pthread_self()};
    g_signals = 0;
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, nullptr, feed, &f), 0);
    DocHandle h;
    int ok = h.open(fifo);
    pthread_join(thread, nullptr);
    sigaction(SIGUSR1, &previous, nullptr);
    sigaction(SIGPIPE, &previous_pipe, nullptr);
    EXPECT_EQ(g_signals, 2);
    ASSERT_EQ(ok, 1) << h.status;
    EXPECT_EQ(h.names(), "First Second");
}

#endif

}  // namespace
