#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fileio/calendar_lock.h"
#include "fileio/safe_file.h"

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::milliseconds no_wait{0};

// A folder for calendars and a home folder of the test's for the locks.
class CalendarLock : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("dravix-lock-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "cal");
        fs::create_directories(dir / "home");
        calendar_lock_c::set_home((dir / "home").string());
        locks = dir / "home" / ".local" / "state" / "dravix" / "locks";
        calendar = (dir / "cal" / "work.dvx").string();
        std::ofstream(calendar) << "calendar";
    }
    void TearDown() override
    {
        calendar_lock_c::set_home({});
        calendar_lock_c::set_opened_hook({});
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            const auto& [name, value] = *it;
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
        }
        fs::remove_all(dir);
    }
    // Sets (or with nullopt unsets) an environment variable until the end
    // of the test.
    void keep(const std::string& name, const std::optional<std::string>& value)
    {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    }
    std::unique_ptr<calendar_lock_c> take(const std::string& path)
    {
        return calendar_lock_c::acquire(path, no_wait, failure);
    }
    static std::size_t entries(const fs::path& p)
    {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(p), fs::directory_iterator()));
    }

    fs::path dir;
    fs::path locks;  // the lock folder in the test's home folder
    std::string calendar;
    lock_failure_t failure;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace

// Every spelling of the calendar's name is one lock, and it stays with the
// name when the calendar is replaced.
TEST_F(CalendarLock, OneWriterForEveryNameOfTheCalendar)
{
    fs::create_symlink("cal/work.dvx", dir / "link.dvx");
    auto held = take(calendar);
    ASSERT_TRUE(held) << failure.system_text;
    EXPECT_EQ(held->calendar(), fs::canonical(calendar).string());
    EXPECT_EQ(fs::path(held->lock_file()).parent_path(), locks);

    const fs::path old_dir = fs::current_path();
    fs::current_path(dir);
    const std::string names[] = {calendar, "cal/work.dvx", "./cal//work.dvx", "cal/../cal/work.dvx", "link.dvx"};
    for (const auto& name : names) {
        EXPECT_FALSE(take(name)) << name;
        EXPECT_EQ(failure.kind, lock_failure::busy) << name;
    }
    fs::current_path(old_dir);

    std::string error;
    ASSERT_EQ(replace_file(
                  calendar, [](std::ostream& o) { return static_cast<bool>(o << "new"); }, true, error),
              0);
    EXPECT_FALSE(take(calendar));
    EXPECT_TRUE(take((dir / "cal" / "other.dvx").string()));  // another calendar

    // Released: the next writer gets it, and no lock file stays.
    held.reset();
    EXPECT_EQ(entries(locks), 0u);
    EXPECT_TRUE(take((dir / "link.dvx").string()));
    EXPECT_EQ(entries(dir / "cal"), 2u);  // the calendar and its backup, nothing beside them
}

TEST_F(CalendarLock, ACalendarNotYetWrittenHasTheLockItWillHave)
{
    const std::string fresh = (dir / "cal" / "fresh.dvx").string();
    auto before = take(fresh);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->calendar(), fs::canonical(dir / "cal").string() + "/fresh.dvx");
    std::ofstream(fresh) << "now it exists";
    EXPECT_FALSE(take(fresh));
}

// The system releases the lock of a killed process; its lock file is taken
// over.
TEST_F(CalendarLock, AKilledHoldersLockIsFree)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        lock_failure_t f;
        auto lock = calendar_lock_c::acquire(calendar, no_wait, f);
        ::_exit(lock ? 0 : 1);  // no destructor: the file stays as after a kill
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(entries(locks), 1u);
    auto lock = take(calendar);
    ASSERT_TRUE(lock) << failure.system_text;
    lock.reset();
    EXPECT_EQ(entries(locks), 0u);
}

// Cron, ssh and systemd jobs run without the desktop's variables, or with
// a /tmp of their own: every environment finds the one lock of a calendar,
// in the home folder the user database names.
TEST_F(CalendarLock, EveryEnvironmentFindsTheSameLock)
{
    calendar_lock_c::set_home({});
    fs::create_directories(dir / "run");
    fs::permissions(dir / "run", fs::perms::owner_all);
    const struct {
        const char* name;
        std::optional<std::string> runtime, tmp, home;
    } environments[] = {
        {"desktop", (dir / "run").string(), std::nullopt, std::nullopt},
        {"cron", std::nullopt, std::nullopt, std::nullopt},
        {"private tmp", std::nullopt, (dir / "tmp").string(), std::nullopt},
        {"other HOME", std::nullopt, std::nullopt, (dir / "home").string()},
    };
    std::string lock_file;
    for (const auto& holder : environments) {
        SCOPED_TRACE(holder.name);
        keep("XDG_RUNTIME_DIR", holder.runtime);
        keep("TMPDIR", holder.tmp);
        keep("HOME", holder.home);
        auto held = take(calendar);
        ASSERT_TRUE(held) << failure.where << ": " << failure.system_text;
        if (lock_file.empty())
            lock_file = held->lock_file();
        EXPECT_EQ(held->lock_file(), lock_file);
        EXPECT_FALSE(lock_file.starts_with(dir.string()));
        for (const auto& other : environments) {
            SCOPED_TRACE(other.name);
            keep("XDG_RUNTIME_DIR", other.runtime);
            keep("TMPDIR", other.tmp);
            keep("HOME", other.home);
            EXPECT_FALSE(take(calendar));
            EXPECT_EQ(failure.kind, lock_failure::busy);
        }
    }
    EXPECT_EQ(fs::path(lock_file).parent_path().filename(), "locks");
}

// The lock folder is made for the user alone; one that others may enter,
// or a link, is refused, as is a home folder that is not there.
TEST_F(CalendarLock, TheLockFolderIsTheUsersOwn)
{
    {
        auto lock = take(calendar);
        ASSERT_TRUE(lock) << failure.system_text;
        EXPECT_EQ(fs::path(lock->lock_file()).parent_path(), locks);
        EXPECT_EQ(fs::status(locks).permissions(), fs::perms::owner_all);
    }

    fs::permissions(locks, fs::perms::all);
    EXPECT_FALSE(take(calendar));
    EXPECT_EQ(failure.kind, lock_failure::folder);
    EXPECT_EQ(failure.where, locks.string());
    fs::remove(locks);
    fs::create_directory_symlink(dir / "cal", locks);
    EXPECT_FALSE(take(calendar));
    EXPECT_EQ(failure.kind, lock_failure::folder);
    EXPECT_EQ(entries(dir / "cal"), 1u);

    calendar_lock_c::set_home((dir / "gone").string());
    EXPECT_FALSE(take(calendar));
    EXPECT_EQ(failure.kind, lock_failure::folder);
    EXPECT_EQ(failure.where, (dir / "gone" / ".local").string());
    EXPECT_FALSE(fs::exists(dir / "gone"));
}

// A holder that lets go between another's open and lock of the lock file
// removes the file first; a lock taken on that file is no lock, and the
// taker locks the file now under the name instead.
TEST_F(CalendarLock, ALockLetGoWhileAnotherOpensItIsTakenAnew)
{
    auto first = take(calendar);
    ASSERT_TRUE(first);
    int opened = 0;
    calendar_lock_c::set_opened_hook([&] {
        if (++opened == 1)
            first.reset();
    });
    auto second = take(calendar);
    calendar_lock_c::set_opened_hook({});
    ASSERT_TRUE(second) << failure.system_text;
    EXPECT_EQ(opened, 2);
    EXPECT_TRUE(fs::exists(second->lock_file()));
    EXPECT_FALSE(take(calendar));  // a third writer still finds it held
    EXPECT_EQ(failure.kind, lock_failure::busy);
}

// The holder of the lock removes what stopped saves left, but not what is
// younger than the lock nor anything of another calendar.
TEST_F(CalendarLock, TheHolderRemovesStaleTemporaryFiles)
{
    const std::time_t now = std::time(nullptr);
    const struct {
        const char* name;
        std::time_t age;
        bool removed;
    } files[] = {
        {"work.dvx.~Ab12Cd", 3600, true},   {"work.dvx.~Ef34Gh", 120, true},
        {"work.dvx.~Ij56Kl", 5, false},  // as young as a save that runs
        {"other.dvx.~Mn78Op", 3600, false}, {"work.dvx.backup", 3600, false},
    };
    for (const auto& f : files) {
        const fs::path p = dir / "cal" / f.name;
        std::ofstream(p) << "partial";
        const timespec times[2] = {{now - f.age, 0}, {now - f.age, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
    }
    auto lock = take(calendar);
    ASSERT_TRUE(lock);
    EXPECT_EQ(lock->remove_stale_temporaries(), 2);
    for (const auto& f : files)
        EXPECT_EQ(fs::exists(dir / "cal" / f.name), !f.removed) << f.name;
}
