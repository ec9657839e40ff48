#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "fileio/safe_file.h"

namespace fs = std::filesystem;

namespace {

class SafeFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() /
              ("dravix-safe-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    static std::string read(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static auto writer(std::string text)
    {
        return [text](std::ostream& out) { return static_cast<bool>(out << text); };
    }
    std::size_t entries() const
    {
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
    EXPECT_FALSE(fs::exists(backup_name(path)));

    ASSERT_EQ(replace_file(path, writer("two"), true, error), 0) << error;
    EXPECT_EQ(read(path), "two");
    EXPECT_EQ(read(backup_name(path)), "one");

    ASSERT_EQ(replace_file(path, writer("three"), false, error), 0) << error;
    EXPECT_EQ(read(path), "three");
    EXPECT_EQ(read(backup_name(path)), "one");
    EXPECT_EQ(entries(), 2u);  // no temporary file left
}

TEST_F(SafeFile, AbandonedWriteLeavesEverythingAsItWas)
{
    const std::string path = (dir / "work.dvx").string();
    ASSERT_EQ(replace_file(path, writer("old"), true, error), 0);
    auto failing = [](std::ostream& out) {
        out << "half";
        return false;
    };
    replace_failure_t failure;
    EXPECT_EQ(replace_file(path, failing, true, error, &failure), -1);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(failure.step, replace_step::compose);
    EXPECT_EQ(read(path), "old");
    EXPECT_FALSE(fs::exists(backup_name(path)));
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
    ASSERT_EQ(replace_file(path, writer("b"), true, error), 0);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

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
    fs::create_symlink("real/work.dvx", link);

    ASSERT_EQ(replace_file(link.string(), writer("new"), true, error), 0) << error;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), "real/work.dvx");
    EXPECT_EQ(read(real), "new");
    EXPECT_EQ(read(backup_name(real.string())), "old");  // the backup lies beside the target
    EXPECT_FALSE(fs::exists(fs::symlink_status(backup_name(link.string()))));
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
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    fs::create_directory_symlink("outdir", dir / "folder-link");
    const std::string paths[] = {
        (dir / "outdir").string(),
        (dir / "outdir").string() + "/",
        (dir / "d2").string() + "/",  // missing, but named as a folder
        (dir / "pipe").string(),
        (dir / "folder-link").string(),
    };
    for (const auto& path : paths) {
        replace_failure_t failure;
        auto never = [](std::ostream&) -> bool {
            ADD_FAILURE() << "nothing is composed for a refused path";
            return false;
        };
        EXPECT_EQ(replace_file(path, never, true, error, &failure), -1) << path;
        EXPECT_EQ(failure.step, replace_step::create) << path;
        EXPECT_FALSE(failure.system_text.empty()) << path;
        EXPECT_EQ(error.rfind("Cannot create file", 0), 0u) << error;
    }
    EXPECT_TRUE(fs::is_directory(dir / "outdir"));
    EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
    EXPECT_TRUE(fs::is_symlink(dir / "folder-link"));
    EXPECT_TRUE(fs::is_empty(dir / "outdir"));
    EXPECT_EQ(entries(), 3u);  // no backup, no temporary file, no d2
}
