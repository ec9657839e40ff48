// The subcommands that write calendars: one writer at a time, no calendar
// written that its next read refuses, stale temporary files removed, and
// failures that name the file.
#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "cli/cli_runner.h"
#include "cli/file_bytes.h"
#include "fileio/calendar_lock.h"
#include "fileio/safe_file.h"
#include "format/calfile.h"
#include "format/import_env.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

const std::string own_head =
    "Dravix 1.00 Appointment Calendar\nBook title: Work\n"
    "Last notified: Wed Mar 22 12:00:00 1995\n\nIncluded appointment books:\n";
const std::string own_empty_tail = "\nOne-time appointments:\n\nRecurring appointments:\n\n";

// A text of n one-time appointments "WHO 0" ... in April 1995, one a
// minute from a start that sets the two sets apart.
std::string own_text(const std::string& who, int n, int first_hour)
{
    std::string text = own_head + "\nOne-time appointments:\n";
    for (int i = 0; i < n; ++i) {
        char line[128];
        std::snprintf(line, sizeof line,
                      "1995/03/01 08:00:00\t1995/04/%02d %02d:%02d:00\t60\t0\t%s %d\t\tMEDIUM\tOPEN\n", 1 + i / 600,
                      first_hour + (i / 60) % 10, i % 60, who.c_str(), i);
        text += line;
    }
    return text + "\nRecurring appointments:\n\n";
}

std::size_t count_of(const calendar_c& book, const std::string& who)
{
    std::size_t n = 0;
    for (const one_time_appointment_c* r : book.onetime)
        n += r->summary().starts_with(who + " ") ? 1 : 0;
    return n;
}

struct process_t {
    pid_t pid;
    std::string out, err;  // files its output goes to
};

// This process's environment without XDG_RUNTIME_DIR and TMPDIR, plus
// `extra` ("NAME=value" each): how a job of cron or of a service differs
// from the desktop.
std::vector<std::string> environment_with(const std::vector<std::string>& extra)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry = *e;
        if (!entry.starts_with("XDG_RUNTIME_DIR=") && !entry.starts_with("TMPDIR="))
            env.emplace_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// Starts the program with args, its output going to files; in `env` when
// one is given, else in this process's environment.
process_t start(const std::vector<std::string>& args, const std::string& out, const std::string& err,
                std::vector<std::string> env = {})
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> all{DRAVIX_PROGRAM};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    EXPECT_EQ(::posix_spawn(&pid, DRAVIX_PROGRAM, &actions, nullptr, argv.data(), env.empty() ? environ : envp.data()),
              0);
    posix_spawn_file_actions_destroy(&actions);
    return {pid, out, err};
}

int finish(const process_t& p)
{
    int status = 0;
    EXPECT_EQ(::waitpid(p.pid, &status, 0), p.pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void set_age(const std::string& path, std::time_t seconds)
{
    const std::time_t when = std::time(nullptr) - seconds;
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

struct hook_guard {
    explicit hook_guard(replace_hook_t h) { set_replace_hook(std::move(h)); }
    ~hook_guard() { set_replace_hook({}); }
    hook_guard(const hook_guard&) = delete;
    hook_guard& operator=(const hook_guard&) = delete;
};

using CliWriters = import_test_c;

}  // namespace

// Two imports into one calendar started together: each set is in the
// calendar, or its import was refused and said so; none is lost.
TEST_F(CliWriters, TwoImportsAtOnceLoseNothing)
{
    const std::string cal = path("cal.dvx");
    const std::string a = write_file("a.txt", own_text("Alpha", 3000, 8));
    const std::string b = write_file("b.txt", own_text("Beta", 3000, 18));
    const std::string busy = "dravix: " + cal + ": is in use by another Dravix process\n";
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        fs::remove(cal);
        ASSERT_EQ(run({"new", cal, "Work"}).code, 0);
        // The second as a job without the desktop's runtime folder would start.
        const process_t pa = start({"import", cal, a}, path("a.out"), path("a.err"));
        const process_t pb = start({"import", cal, b}, path("b.out"), path("b.err"), environment_with({}));
        const int code_a = finish(pa);
        const int code_b = finish(pb);
        for (const auto& [code, p] : {std::pair{code_a, pa}, std::pair{code_b, pb}}) {
            if (code == 0) {
                EXPECT_EQ(file_bytes(p.out), "Added 3000 appointments.\nIgnored 0 appointments.\n");
            } else {
                EXPECT_EQ(code, 1);
                EXPECT_EQ(file_bytes(p.err), busy);
            }
        }
        calendar_c book(false);
        ASSERT_EQ(read_book_file(cal, book), 0) << book.error_text();
        EXPECT_EQ(count_of(book, "Alpha"), code_a == 0 ? 3000u : 0u);
        EXPECT_EQ(count_of(book, "Beta"), code_b == 0 ? 3000u : 0u);
    }
}

// The window's environment and that of a cron or systemd job (no
// XDG_RUNTIME_DIR, a /tmp of its own) find one lock: while it is held each
// import is turned away, and one after the other both sets are kept.
TEST_F(CliWriters, ImportsFromEveryEnvironmentShareOneLock)
{
    const std::string cal = path("cal.dvx");
    fs::create_directory(path("run"));
    fs::permissions(path("run"), fs::perms::owner_all);
    const struct {
        const char* name;
        std::vector<std::string> env;
        std::string input;
        const char* who;
    } writers[] = {
        {"desktop", environment_with({"XDG_RUNTIME_DIR=" + path("run"), "TMPDIR=" + path("tmp-desktop")}),
         write_file("a.txt", own_text("Alpha", 300, 8)), "Alpha"},
        {"job", environment_with({"TMPDIR=" + path("tmp-job")}), write_file("b.txt", own_text("Beta", 300, 18)),
         "Beta"},
    };
    ASSERT_EQ(run({"new", cal, "Work"}).code, 0);
    const std::string before = file_bytes(cal);
    {
        lock_failure_t failure;
        const auto held = calendar_lock_c::acquire(cal, std::chrono::milliseconds{0}, failure);
        ASSERT_TRUE(held);
        for (const auto& w : writers) {
            SCOPED_TRACE(w.name);
            const process_t p = start({"import", cal, w.input}, path("out"), path("err"), w.env);
            EXPECT_EQ(finish(p), 1);
            EXPECT_EQ(file_bytes(p.err), "dravix: " + cal + ": is in use by another Dravix process\n");
            EXPECT_EQ(file_bytes(cal), before);
        }
    }
    for (const auto& w : writers) {
        SCOPED_TRACE(w.name);
        const process_t p = start({"import", cal, w.input}, path("out"), path("err"), w.env);
        EXPECT_EQ(finish(p), 0) << file_bytes(p.err);
    }
    calendar_c book(false);
    ASSERT_EQ(read_book_file(cal, book), 0) << book.error_text();
    EXPECT_EQ(count_of(book, "Alpha"), 300u);
    EXPECT_EQ(count_of(book, "Beta"), 300u);
}

// While another Dravix holds the calendar (here a second lock of this
// process), nothing that would write it runs, and nothing changes.
TEST_F(CliWriters, ACalendarInUseIsNotWritten)
{
    const std::string cal = path("cal.dvx");
    const std::string input = write_file("in.txt", "tomorrow 10:00 Dentist\n");
    ASSERT_EQ(run({"new", cal, "Work"}).code, 0);
    const std::string before = file_bytes(cal);
    lock_failure_t failure;
    auto held = calendar_lock_c::acquire(cal, std::chrono::milliseconds{0}, failure);
    ASSERT_TRUE(held);

    const std::string fresh = path("fresh.dvx");
    auto held_fresh = calendar_lock_c::acquire(fresh, std::chrono::milliseconds{0}, failure);
    ASSERT_TRUE(held_fresh);
    ASSERT_EQ(run({"new", path("other.dvx")}).code, 0);
    struct refused_case {
        std::vector<std::string> args;
        std::string file;  // the file in use
    };
    const refused_case cases[] = {
        {{"import", cal, input}, cal},
        {{"new", fresh}, fresh},
        {{"export", path("other.dvx"), cal}, cal},  // text over a calendar in use
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        const auto r = run(c.args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "dravix: " + c.file + ": is in use by another Dravix process\n");
    }
    EXPECT_EQ(file_bytes(cal), before);
    EXPECT_FALSE(fs::exists(backup_name(cal)));
    EXPECT_FALSE(fs::exists(fresh));

    // Reading it is free: list, and export to another file.
    EXPECT_EQ(run({"list", cal}).code, 0);
    EXPECT_EQ(run({"export", cal, path("cal.txt")}).code, 0);

    held.reset();
    const auto r = run({"import", cal, input});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "Added 1 appointments.\nIgnored 0 appointments.\n");
}

// An import whose text includes the calendar itself, or a calendar that
// includes it, would write a calendar that no longer opens: refused, and
// the calendar reads as before.
TEST_F(CliWriters, AnImportThatIncludesTheCalendarIsRefused)
{
    const std::string cal = path("cal.dvx");
    ASSERT_EQ(run({"new", cal, "Work"}).code, 0);
    ASSERT_EQ(run({"import", cal, write_file("one.txt", "tomorrow 10:00 Dentist\n")}).code, 0);
    calendar_c other("Other", false);
    other.includes.put_front(path("cal"), std::make_unique<calendar_c>(true));
    write_file("other.dvx", encode_book(other));
    const std::string before = file_bytes(cal);
    const std::string list_before = run({"list", cal, "--from", "1995/03/20"}).out;
    ASSERT_NE(list_before, "");

    for (const std::string& name : {path("cal"), dir_.string() + "//cal", path("other")}) {
        SCOPED_TRACE(name);
        const auto r = run({"import", cal, write_file("self.txt", own_head + name + "\n" + own_empty_tail)});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "");
        const std::string reached = name == path("other") ? path("cal") + ".dvx" : name + ".dvx";
        EXPECT_EQ(r.err, "dravix: " + reached +
                             ": calendar includes itself\n"
                             "Calendar includes itself.\nError reading calendar at line 6\n");
        EXPECT_EQ(file_bytes(cal), before);
        const auto list = run({"list", cal, "--from", "1995/03/20"});
        EXPECT_EQ(list.code, 0) << list.err;
        EXPECT_EQ(list.out, list_before);
    }
}

// A save under the lock removes the temporary files that stopped saves of
// the same calendar left, and only those.
TEST_F(CliWriters, TheNextSaveRemovesStaleTemporaryFiles)
{
    const std::string cal = path("cal.dvx");
    ASSERT_EQ(run({"new", cal, "Work"}).code, 0);
    const std::string names[] = {"cal.dvx.~Ab12Cd", "cal.dvx.~Ef34Gh", "cal.dvx.~Young1", "cal.dvx.backup",
                                 "out.txt.~Ij56Kl"};
    for (const auto& n : names) {
        write_file(n, "partial");
        set_age(path(n), n == "cal.dvx.~Young1" ? 0 : 3600);
    }
    ASSERT_EQ(run({"import", cal, write_file("in.txt", "tomorrow 10:00 Dentist\n")}).code, 0);
    EXPECT_FALSE(fs::exists(path("cal.dvx.~Ab12Cd")));
    EXPECT_FALSE(fs::exists(path("cal.dvx.~Ef34Gh")));
    EXPECT_TRUE(fs::exists(path("cal.dvx.~Young1")));  // a save could be writing it
    EXPECT_TRUE(fs::exists(path("cal.dvx.backup")));
    EXPECT_TRUE(fs::exists(path("out.txt.~Ij56Kl")));

    // Export holds the lock of the file it writes and cleans up after it.
    ASSERT_EQ(run({"export", cal, path("out.txt")}).code, 0);
    EXPECT_FALSE(fs::exists(path("out.txt.~Ij56Kl")));
}

// `new` stopped before it writes leaves no file, so the name is free for
// the next `new`; and a file that appears while it writes is kept.
TEST_F(CliWriters, NewLeavesAWholeCalendarOrNothing)
{
    const std::string cal = path("cal.dvx");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        set_replace_hook([](replace_point p) {
            if (p == replace_point::write_temp)
                ::_exit(0);
            return 0;
        });
        run({"new", cal, "Work"});
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(fs::exists(cal));
    auto r = run({"new", cal, "Work"});
    EXPECT_EQ(r.code, 0) << r.err;
    calendar_c book(false);
    ASSERT_EQ(read_book_file(cal, book), 0) << book.error_text();
    EXPECT_EQ(book.title, "Work");

    const std::string other = path("other.dvx");
    {
        const hook_guard guard([&](replace_point p) {
            if (p == replace_point::place_target)
                std::ofstream(other) << "another program's file";
            return 0;
        });
        r = run({"new", other, "Work"});
    }
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "dravix new: " + other + " exists already\n");
    EXPECT_EQ(file_bytes(other), "another program's file");
}

// A save that fails says which file holds what; read errors give their
// cause. Each first line names the file.
TEST_F(CliWriters, FailuresNameTheFileAndTheCause)
{
    const std::string cal = path("cal.dvx");
    const std::string backup = backup_name(cal);
    const std::string input = write_file("in.txt", "tomorrow 10:00 Dentist\n");
    ASSERT_EQ(run({"new", cal, "Work"}).code, 0);
    const std::string before = file_bytes(cal);
    {
        const hook_guard guard([](replace_point p) { return p == replace_point::rename_target ? EIO : 0; });
        const auto r = run({"import", cal, input});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, "dravix: " + cal +
                             ": Input/output error\n"
                             "Cannot replace file " +
                             cal + ": Input/output error\n" + cal + " is unchanged, and " + backup +
                             " holds a copy of it.\n");
    }
    EXPECT_EQ(file_bytes(cal), before);
    EXPECT_EQ(file_bytes(backup), before);

    fs::remove(backup);
    fs::create_directories(backup + "/inside");
    auto r = run({"import", cal, input});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "dravix: " + backup +
                         ": Is a directory\n"
                         "Cannot make backup " +
                         backup + ": Is a directory\n" + cal + " is unchanged.\n");
    EXPECT_EQ(file_bytes(cal), before);
    fs::remove_all(backup);

    // A file whose reading fails (the system answers this one with EIO).
    const std::string broken = "/proc/self/mem";
    r = run({"list", broken});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "dravix: /proc/self/mem: Input/output error\nCannot read calendar\n");
    r = run({"import", cal, broken});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "dravix: /proc/self/mem: Input/output error\nCannot read line 1.\n");
    r = run({"import", cal + "/", input});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "dravix: " + cal + "/: Not a directory\nCannot open calendar " + cal + "/.\nNot a directory\n");
    EXPECT_EQ(file_bytes(cal), before);
}
