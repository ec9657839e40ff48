/*
 * Checks that a file is replaced as a whole or left untouched. The tests that touch files work in
 * a temporary folder of their own: they let replace_file() write through a callback, then look at
 * the file, its backup and the number of folder entries. The callback's return value decides
 * whether the new content takes the old file's place. Backup names and write protection are
 * checked alongside.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "model/safe_file.h"

namespace fs = std::filesystem;

namespace {

class SafeFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process id and test name keep tests that run at the same time apart; leftovers under the
        // same name are removed before the start.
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
    // The text is captured by value, since the returned callback outlives the parameter. Its
    // result is the state of the stream after the write.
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

// The last character is replaced whatever it is, with no regard to an extension; an empty name has
// none and stays empty.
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
    // With no backup asked for, the earlier one is neither renewed nor removed, so it still holds
    // the first text and not the second.
    EXPECT_EQ(read(backup_name(path)), "one");
    EXPECT_EQ(entries(), 2u);  // no temporary file left
}

TEST_F(SafeFile, AbandonedWriteLeavesEverythingAsItWas)
{
    const std::string path = (dir / "work.dvx").string();
    ASSERT_EQ(replace_file(path, writer("old"), true, error), 0);
    // Half the text is already written when the callback gives up. It must not reach the file, and
    // as nothing is replaced, no backup appears either.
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
    // A new file would get its bits from the umask; the replacement has to take over 0640 from the
    // file it replaces.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(SafeFile, WriteProtectionIsTheFilesOwnPermissionBits)
{
    const std::string path = (dir / "locked.dvx").string();
    EXPECT_FALSE(is_write_protected(path));  // no file: nothing protects it
    ASSERT_EQ(replace_file(path, writer("a"), false, error), 0);
    EXPECT_FALSE(is_write_protected(path));
    ::chmod(path.c_str(), 0444);
    // The answer rests on the permission bits and not on a trial write, which the super-user could
    // make in spite of them.
    EXPECT_TRUE(is_write_protected(path));  // also for the super-user
}
