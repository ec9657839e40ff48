#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "fileio/safe_file.h"

namespace fs = std::filesystem;

namespace {

class SafeFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs that run at the same time apart, and the test name
        // keeps tests within one program apart.
        dir = fs::temp_directory_path() / ("dravix-safe-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids come round again, so a crashed run may have left a folder of this name; its
        // files would upset the entry counts.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    static std::string read(const fs::path& p)
    {
        // A missing file reads as an empty string, since a stream that did not open yields no
        // characters. Comparisons with non-empty text then fail normally instead of throwing.
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static auto writer(std::string text)
    {
        // The text is captured by value because the parameter is gone once writer returns. The
        // stream's state becomes the result, so a failed write is reported as false.
        return [text](std::ostream& out) { return static_cast<bool>(out << text); };
    }
    std::size_t entries() const
    {
        // Counts direct children only, hidden ones included; a subfolder or a link is one entry
        // whatever lies behind it.
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
    }

    fs::path dir;
    std::string error;
};

}  // namespace

TEST(BackupName, ReplacesTheLastCharacter)
{
    EXPECT_EQ(backup_name("data/work.dvx"), "data/work.dv~");
    EXPECT_EQ(backup_name("Dravix.ini"), "Dravix.in~");
    EXPECT_EQ(backup_name(""), "");
}

TEST_F(SafeFile, NewFileThenReplacementKeepsThePreviousAsBackup)
{
    const std::string path = (dir / "work.dvx").string();
    ASSERT_EQ(replace_file(path, writer("one"), true, error), 0) << error;
    EXPECT_EQ(read(path), "one");
    // The first save has no earlier file to keep, so asking for a backup makes none.
    EXPECT_FALSE(fs::exists(backup_name(path)));

    ASSERT_EQ(replace_file(path, writer("two"), true, error), 0) << error;
    EXPECT_EQ(read(path), "two");
    EXPECT_EQ(read(backup_name(path)), "one");

    // Without a backup requested the existing one is left alone: it still holds "one", not the
    // "two" that was just replaced.
    ASSERT_EQ(replace_file(path, writer("three"), false, error), 0) << error;
    EXPECT_EQ(read(path), "three");
    EXPECT_EQ(read(backup_name(path)), "one");
    EXPECT_EQ(entries(), 2u);  // no temporary file left
}

TEST_F(SafeFile, AbandonedWriteLeavesEverythingAsItWas)
{
    const std::string path = (dir / "work.dvx").string();
    ASSERT_EQ(replace_file(path, writer("old"), true, error), 0);
    // Puts out some bytes before it reports failure, so there is partial output that must not
    // reach the target.
    auto failing = [](std::ostream& out) {
        out << "half";
        return false;
    };
    replace_failure_t failure;
    EXPECT_EQ(replace_file(path, failing, true, error, &failure), -1);
    EXPECT_FALSE(error.empty());
    // The step compose marks a writer that gave up; a failing system write is reported as the step
    // write.
    EXPECT_EQ(failure.step, replace_step::compose);
    EXPECT_EQ(read(path), "old");
    EXPECT_FALSE(fs::exists(backup_name(path)));
    // Only the target is left: the partial file is gone, and no backup was made for a save that
    // never got that far.
    EXPECT_EQ(entries(), 1u);
}

TEST_F(SafeFile, MissingFolderFailsWithAMessage)
{
    const std::string path = (dir / "no-such-folder" / "work.dvx").string();
    replace_failure_t failure;
    EXPECT_EQ(replace_file(path, writer("x"), true, error, &failure), -1);
    EXPECT_NE(error.find("Cannot create file"), std::string::npos);
    EXPECT_EQ(failure.step, replace_step::create);
    EXPECT_FALSE(failure.system_text.empty());
}

TEST_F(SafeFile, KeepsThePermissionsOfTheReplacedFile)
{
    const std::string path = (dir / "shared.dvx").string();
    ASSERT_EQ(replace_file(path, writer("a"), true, error), 0);
    ::chmod(path.c_str(), 0640);
    // The save puts another file under the name, so the mode 0640 survives only if it is carried
    // over from the old one.
    ASSERT_EQ(replace_file(path, writer("b"), true, error), 0);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits: a regular file's 0100640 becomes 0640.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// The super-user may write to a file whatever its mode, so asking the system for access would give
// another answer when the tests run as root. The mode bits answer alike for everyone.
TEST_F(SafeFile, WriteProtectionIsTheFilesOwnPermissionBits)
{
    const std::string path = (dir / "locked.dvx").string();
    EXPECT_FALSE(is_write_protected(path));  // no file: nothing protects it
    ASSERT_EQ(replace_file(path, writer("a"), false, error), 0);
    EXPECT_FALSE(is_write_protected(path));
    ::chmod(path.c_str(), 0444);
    EXPECT_TRUE(is_write_protected(path));  // also for the super-user
}

TEST_F(SafeFile, ASymbolicLinkStaysALinkAndItsTargetIsReplaced)
{
    fs::create_directories(dir / "real");
    const fs::path real = dir / "real" / "work.dvx";
    const fs::path link = dir / "link.dvx";
    ASSERT_EQ(replace_file(real.string(), writer("old"), false, error), 0) << error;
    // The link's text is relative to the folder that holds the link, not to the current directory.
    fs::create_symlink("real/work.dvx", link);

    ASSERT_EQ(replace_file(link.string(), writer("new"), true, error), 0) << error;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), "real/work.dvx");
    EXPECT_EQ(read(real), "new");
    EXPECT_EQ(read(backup_name(real.string())), "old");  // the backup lies beside the target
    // symlink_status does not follow links, so even a dangling link under the backup's name would
    // be noticed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(backup_name(link.string()))));
    // The two are the folder "real" and the link; a temporary file or backup made beside the link
    // would be a third.
    EXPECT_EQ(entries(), 2u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "real"), fs::directory_iterator()), 2);

    // A link whose target is missing is not turned into a file.
    fs::create_symlink("real/gone.dvx", dir / "dangling.dvx");
    replace_failure_t failure;
    EXPECT_EQ(replace_file((dir / "dangling.dvx").string(), writer("x"), true, error, &failure), -1);
    EXPECT_EQ(failure.step, replace_step::create);
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.dvx"));
    EXPECT_FALSE(fs::exists(dir / "real" / "gone.dvx"));
}

TEST_F(SafeFile, AnythingButARegularFileIsRefusedUntouched)
{
    fs::create_directories(dir / "outdir");
    // A plain open of a pipe waits for the other end, so a save that opened it would hang here
    // rather than fail.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    fs::create_directory_symlink("outdir", dir / "folder-link");
    const std::string paths[] = {
        (dir / "outdir").string(),   (dir / "outdir").string() + "/",
        (dir / "d2").string() + "/",  // missing, but named as a folder
        (dir / "pipe").string(),     (dir / "folder-link").string(),
    };
    for (const auto& path : paths) {
        replace_failure_t failure;
        // The refusal has to come before the writer is called, so merely calling it fails the
        // test.
        auto never = [](std::ostream&) -> bool {
            ADD_FAILURE() << "nothing is composed for a refused path";
            return false;
        };
        EXPECT_EQ(replace_file(path, never, true, error, &failure), -1) << path;
        EXPECT_EQ(failure.step, replace_step::create) << path;
        EXPECT_FALSE(failure.system_text.empty()) << path;
        // With start position 0, rfind can match only at the beginning, which makes this a test
        // for the prefix.
        EXPECT_EQ(error.rfind("Cannot create file", 0), 0u) << error;
    }
    EXPECT_TRUE(fs::is_directory(dir / "outdir"));
    EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
    EXPECT_TRUE(fs::is_symlink(dir / "folder-link"));
    EXPECT_TRUE(fs::is_empty(dir / "outdir"));
    EXPECT_EQ(entries(), 3u);  // no backup, no temporary file, no d2
}

namespace {

// The seam set for one test: each point answers from a table, by default 0.
struct hook_guard {
    explicit hook_guard(replace_hook_t h) { set_replace_hook(std::move(h)); }
    // Runs also when an ASSERT leaves the test early, so no hook reaches the next test. It clears
    // the hook rather than restoring an earlier one, so guards must not be nested.
    ~hook_guard() { set_replace_hook({}); }
    hook_guard(const hook_guard&) = delete;
    hook_guard& operator=(const hook_guard&) = delete;
};

constexpr replace_point all_points[] = {
    replace_point::create_temp, replace_point::write_temp,    replace_point::sync_temp,     replace_point::link_backup,
    replace_point::copy_backup, replace_point::rename_backup, replace_point::rename_target, replace_point::sync_folder,
};

const char* name_of(replace_point p)
{
    static const char* const names[] = {"create_temp",  "write_temp",    "sync_temp",     "link_backup",
                                        "copy_backup",  "rename_backup", "rename_target", "sync_folder",
                                        "place_target", "link_target",   "create_target"};
    return names[static_cast<int>(p)];
}

// The exit code of a child process that runs `save` and ends at the seam's
// point `at` (0), or after `save` when that passed `at` by (3); elsewhere
// the seam answers `otherwise`.
int exit_code_killed_at(replace_point at, const std::function<int(replace_point)>& otherwise,
                        const std::function<void()>& save)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        set_replace_hook([&](replace_point p) {
            if (p == at)
                ::_exit(0);
            return otherwise(p);
        });
        save();
        ::_exit(3);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The three ways a new file takes its name, by what the file system offers.
struct placing_t {
    const char* name;
    int no_rename;  // the errno of a rename that does not replace, or 0
    int no_link;    // the errno of link(), or 0
    std::vector<replace_point> steps;
};
const placing_t placings[] = {
    {"rename",
     0,
     0,
     {replace_point::create_temp, replace_point::write_temp, replace_point::sync_temp, replace_point::place_target,
      replace_point::sync_folder}},
    {"link",
     EINVAL,
     0,
     {replace_point::create_temp, replace_point::write_temp, replace_point::sync_temp, replace_point::place_target,
      replace_point::link_target, replace_point::sync_folder}},
    {"empty file first",
     EINVAL,
     EPERM,
     {replace_point::create_temp, replace_point::write_temp, replace_point::sync_temp, replace_point::place_target,
      replace_point::link_target, replace_point::create_target, replace_point::rename_target,
      replace_point::sync_folder}},
};

// What the file system lacks in `way`, as the seam's answer at p.
int lacking(const placing_t& way, replace_point p)
{
    if (p == replace_point::place_target)
        return way.no_rename;
    return p == replace_point::link_target ? way.no_link : 0;
}

}  // namespace

// A file system without hard links: the backup is a copy, and the calendar
// and its backup read whole as before.
TEST_F(SafeFile, WithoutHardLinksTheBackupIsACopy)
{
    const std::string path = (dir / "work.dvx").string();
    ASSERT_EQ(replace_file(path, writer("one"), true, error), 0) << error;
    ::chmod(path.c_str(), 0640);
    std::vector<replace_point> asked;
    // Installed after the first save, so the list records the second one only. EPERM is what
    // link() gives on a file system without hard links.
    const hook_guard guard([&](replace_point p) {
        asked.push_back(p);
        return p == replace_point::link_backup ? EPERM : 0;
    });
    ASSERT_EQ(replace_file(path, writer("two"), true, error), 0) << error;
    EXPECT_EQ(read(path), "two");
    EXPECT_EQ(read(backup_name(path)), "one");
    struct stat st {};
    ASSERT_EQ(::stat(backup_name(path).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_EQ(entries(), 2u);
    const std::vector<replace_point> order = {replace_point::create_temp,   replace_point::write_temp,
                                              replace_point::sync_temp,     replace_point::link_backup,
                                              replace_point::copy_backup,   replace_point::rename_backup,
                                              replace_point::rename_target, replace_point::sync_folder};
    // The order matters: the new content is synced before any name changes, the backup is in place
    // before the target is renamed, and the folder is synced last. copy_backup is asked here only
    // because the link failed.
    EXPECT_EQ(asked, order);
}

// A failure at each system call, with links and without: the target holds
// its old content and the message says what failed and what each file holds.
TEST_F(SafeFile, AFailureAtAnyStepLeavesTheOldFileAndSaysSo)
{
    struct failure_case {
        replace_point point;
        bool links;              // false: link() fails as without hard links
        replace_step step;       // none: the save succeeds all the same
        std::string first_line;  // what the message begins with
        std::string last_line;
    };
    const std::string path = (dir / "work.dvx").string();
    const std::string backup = backup_name(path);
    const std::string unchanged = path + " is unchanged.";
    // The points after the link appear with and without links where the backup is made in either
    // way. A failing folder sync still counts as success, because the new file already has the
    // target's name by then.
    const failure_case cases[] = {
        {replace_point::create_temp, true, replace_step::create, "Cannot create file: Input/output error", ""},
        {replace_point::write_temp, true, replace_step::write, "Cannot write file: Input/output error", unchanged},
        {replace_point::sync_temp, true, replace_step::write, "Cannot write file: Input/output error", unchanged},
        {replace_point::link_backup, true, replace_step::none, "", ""},  // copied instead
        {replace_point::copy_backup, false, replace_step::backup,
         "Cannot make backup " + backup + ": Input/output error", unchanged},
        {replace_point::rename_backup, true, replace_step::backup,
         "Cannot make backup " + backup + ": Input/output error", unchanged},
        {replace_point::rename_backup, false, replace_step::backup,
         "Cannot make backup " + backup + ": Input/output error", unchanged},
        {replace_point::rename_target, true, replace_step::rename,
         "Cannot replace file " + path + ": Input/output error",
         path + " is unchanged, and " + backup + " holds a copy of it."},
        {replace_point::rename_target, false, replace_step::rename,
         "Cannot replace file " + path + ": Input/output error",
         path + " is unchanged, and " + backup + " holds a copy of it."},
        {replace_point::sync_folder, true, replace_step::none, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(name_of(c.point)) + (c.links ? "" : " without links"));
        // Two saves reset each round to "old" in the target and "older" in the backup, whatever
        // the previous case left.
        ASSERT_EQ(replace_file(path, writer("older"), false, error), 0);
        ASSERT_EQ(replace_file(path, writer("old"), true, error), 0);
        replace_failure_t failure;
        int result = 0;
        {
            // The inner block removes the hook before the next round's preparing saves. The tested
            // point is compared first, so a case for link_backup gets EIO, not EPERM.
            const hook_guard guard([&](replace_point p) {
                if (p == c.point)
                    return EIO;
                return p == replace_point::link_backup && !c.links ? EPERM : 0;
            });
            result = replace_file(path, writer("new"), true, error, &failure);
        }
        EXPECT_EQ(failure.step, c.step);
        EXPECT_EQ(entries(), 2u);  // no temporary file stays
        if (c.step == replace_step::none) {
            EXPECT_EQ(result, 0) << error;
            EXPECT_EQ(read(path), "new");
            EXPECT_EQ(read(backup), "old");
            continue;
        }
        EXPECT_EQ(result, -1);
        EXPECT_EQ(read(path), "old");
        // The backup's name holds the earlier backup or the new one, whole.
        const std::string kept = read(backup);
        // A failure up to rename_backup leaves "older"; at rename_target the new backup is already
        // in place and holds "old".
        EXPECT_TRUE(kept == "older" || kept == "old") << kept;
        EXPECT_EQ(error.substr(0, c.first_line.size()), c.first_line) << error;
        // For a message of one line rfind gives npos, and npos + 1 wraps to 0, so the whole
        // message is taken.
        const std::string last = error.substr(error.rfind('\n') + 1);
        if (!c.last_line.empty()) {
            EXPECT_EQ(last, c.last_line) << error;
        }
    }
}

// The process killed before each system call of a save, with links and
// without: the target always holds a whole file, old or new, and the next
// save removes nothing it should not and works.
TEST_F(SafeFile, AKillBetweenAnyTwoStepsLeavesAWholeFile)
{
    const std::string path = (dir / "work.dvx").string();
    const std::string old_text(100000, 'o');
    const std::string new_text(120000, 'n');
    for (const bool links : {true, false}) {
        for (const replace_point at : all_points) {
            SCOPED_TRACE(std::string(name_of(at)) + (links ? "" : " without links"));
            fs::remove_all(dir);
            fs::create_directories(dir);
            ASSERT_EQ(replace_file(path, writer(old_text), true, error), 0);
            const int code = exit_code_killed_at(
                at, [&](replace_point p) { return p == replace_point::link_backup && !links ? EPERM : 0; },
                [&] {
                    std::string e;
                    replace_file(path, writer(new_text), true, e);
                });
            const bool passed = at == replace_point::copy_backup && links;
            EXPECT_EQ(code, passed ? 3 : 0);
            const std::string now = read(path);
            EXPECT_TRUE(now == old_text || now == new_text) << now.size();
            EXPECT_EQ(now == new_text, at == replace_point::sync_folder || passed);

            // What a killed save left is stale once its writer is gone. A
            // file's time may run a clock tick ahead of time(): two seconds.
            remove_stale_temporaries(path, std::time(nullptr) + 2);
            ASSERT_EQ(replace_file(path, writer("next"), true, error), 0) << error;
            EXPECT_EQ(read(path), "next");
            EXPECT_EQ(read(backup_name(path)), now);
            EXPECT_EQ(entries(), 2u);
        }
    }
}

// A new file takes its name only where nothing holds it: a file there
// before, or put there between the check and the placing, stays as it is,
// in each of the three ways; a free name gets the whole file.
TEST_F(SafeFile, CreatingNeverReplacesAFile)
{
    const std::string path = (dir / "new.dvx").string();
    ::umask(022);
    for (const placing_t& way : placings) {
        SCOPED_TRACE(way.name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::vector<replace_point> asked;
        {
            const hook_guard guard([&](replace_point p) {
                asked.push_back(p);
                return lacking(way, p);
            });
            ASSERT_EQ(create_file(path, writer("whole"), error), 0) << error;
        }
        EXPECT_EQ(asked, way.steps);
        EXPECT_EQ(read(path), "whole");
        EXPECT_EQ(fs::status(path).permissions(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
        EXPECT_EQ(entries(), 1u);

        // There before: refused before anything is written.
        replace_failure_t failure;
        EXPECT_EQ(create_file(path, writer("mine"), error, &failure), -1);
        EXPECT_EQ(failure.step, replace_step::exists);
        EXPECT_EQ(error, "Cannot create file: File exists");
        EXPECT_EQ(read(path), "whole");

        // Put there by another while this one writes: at the last moment
        // at which it can appear, the step that places the file.
        fs::remove(path);
        const replace_point last = way.steps[way.steps.size() - (way.no_link ? 3 : 2)];
        {
            const hook_guard guard([&](replace_point p) {
                if (p == last)
                    std::ofstream(path) << "theirs";
                return lacking(way, p);
            });
            EXPECT_EQ(create_file(path, writer("mine"), error, &failure), -1);
        }
        EXPECT_EQ(failure.step, replace_step::exists);
        EXPECT_EQ(error, "Cannot create file: File exists");
        EXPECT_EQ(read(path), "theirs");
        EXPECT_EQ(entries(), 1u);  // no temporary file stays
    }
    // A dangling link is a name taken too.
    fs::create_symlink(dir / "nowhere", dir / "link.dvx");
    EXPECT_EQ(create_file((dir / "link.dvx").string(), writer("mine"), error), -1);
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

// A creation killed before each of its system calls, or failing there,
// leaves no file under the name, or the whole one; only the last way has a
// moment (after the empty file, before the rename) with an empty file.
TEST_F(SafeFile, ACreationStoppedAtAnyStepLeavesNoFileOrTheWholeOne)
{
    const std::string path = (dir / "new.dvx").string();
    const std::string text(100000, 'n');
    for (const placing_t& way : placings) {
        for (const replace_point at : way.steps) {
            SCOPED_TRACE(std::string(way.name) + " at " + name_of(at));
            fs::remove_all(dir);
            fs::create_directories(dir);
            const int code = exit_code_killed_at(
                at, [&](replace_point p) { return lacking(way, p); },
                [&] {
                    std::string e;
                    create_file(path, writer(text), e);
                });
            EXPECT_EQ(code, 0);
            if (at == replace_point::sync_folder)
                EXPECT_EQ(read(path), text);
            else if (at == replace_point::rename_target)
                EXPECT_EQ(read(path), "");
            else
                EXPECT_FALSE(fs::exists(path));

            // A failure there instead: nothing under the name, nothing left.
            fs::remove_all(dir);
            fs::create_directories(dir);
            replace_failure_t failure;
            int result = 0;
            {
                const hook_guard guard([&](replace_point p) { return p == at ? EIO : lacking(way, p); });
                result = create_file(path, writer(text), error, &failure);
            }
            if (at == replace_point::sync_folder) {
                EXPECT_EQ(result, 0);
                continue;
            }
            EXPECT_EQ(result, -1);
            EXPECT_EQ(entries(), 0u);
            const std::string first = at == replace_point::create_temp ? "Cannot create file: Input/output error"
                                      : at == replace_point::write_temp || at == replace_point::sync_temp
                                          ? "Cannot write file: Input/output error"
                                          : "Cannot create file " + path + ": Input/output error";
            EXPECT_EQ(error.substr(0, error.find('\n')), first);
        }
    }
}

TEST_F(SafeFile, OnlyStaleTemporaryFilesOfTheTargetAreRemoved)
{
    const std::string path = (dir / "cal.dvx").string();
    ASSERT_EQ(replace_file(path, writer("calendar"), false, error), 0);
    const std::time_t now = std::time(nullptr);
    struct name_case {
        std::string name;
        bool removed;
    };
    // The cases pin the rule: the target's full name, ".~" and exactly six letters or digits, on a
    // regular file older than the limit.
    const name_case cases[] = {
        {"cal.dvx.~a1B2c3", true},   {"cal.dvx.~zzzzzz", true},    {"cal.dvx.~a1B2c", false},  // five characters
        {"cal.dvx.~a1B2c3d", false},                                                           // seven
        {"cal.dvx.~a1-2c3", false},  {"cal.dvx.backup", false},                                // a copy the user made
        {"cal.dvx.a1B2c3", false},   {"other.dvx.~a1B2c3", false}, {"xcal.dvx.~a1B2c3", false},
        {"cal.dvx.~fresh1", false},  // written after `before`
        {"cal.dvx.~link12", false},  // a link, not a file
        {"cal.dvx.~fold12", false},  // a folder
    };
    for (const auto& c : cases) {
        const fs::path p = dir / c.name;
        if (c.name == "cal.dvx.~link12")
            fs::create_symlink("cal.dvx", p);
        else if (c.name == "cal.dvx.~fold12")
            fs::create_directory(p);
        else
            std::ofstream(p) << "partial";
        // The limit below is 60 seconds ago: files aged 3600 seconds are past it, the fresh one is
        // not.
        const std::time_t when = c.name == "cal.dvx.~fresh1" ? now : now - 3600;
        const timespec times[2] = {{when, 0}, {when, 0}};
        // Without AT_SYMLINK_NOFOLLOW the calendar would be aged instead of the link, and the link
        // might then be spared for its youth rather than for being a link.
        ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << c.name;
    }
    EXPECT_EQ(remove_stale_temporaries(path, now - 60), 2);
    for (const auto& c : cases)
        EXPECT_EQ(fs::exists(fs::symlink_status(dir / c.name)), !c.removed) << c.name;
    EXPECT_EQ(read(path), "calendar");
}

TEST_F(SafeFile, TheStampTellsAReplacedFile)
{
    const std::string path = (dir / "cal.dvx").string();
    ASSERT_EQ(replace_file(path, writer("one"), false, error), 0);
    file_stamp_t first, again, replaced;
    ASSERT_TRUE(file_stamp_of(path, first));
    ASSERT_TRUE(file_stamp_of(path, again));
    EXPECT_EQ(first, again);
    // Size and perhaps time match the first save. The inode must differ, because the new file is
    // made while the old one still exists.
    ASSERT_EQ(replace_file(path, writer("one"), true, error), 0);  // same bytes, another file
    ASSERT_TRUE(file_stamp_of(path, replaced));
    EXPECT_NE(first, replaced);
    EXPECT_NE(first.inode, replaced.inode);
    EXPECT_EQ(first.size, 3);
    EXPECT_FALSE(file_stamp_of((dir / "missing").string(), replaced));
}
