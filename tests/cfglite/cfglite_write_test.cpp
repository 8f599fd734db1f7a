// Writing settings files: creating, unchanged values, in-place writes,
// rewrites through the temporary file, deletions, and failures that must
// leave the file as it was.
#include "cfglite.h"
#include "settings_files.h"
#include "sync_steps.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

using namespace std::string_literals;
using settingsfiles::AgeFile;
using settingsfiles::ChildLimits;
using settingsfiles::InChild;
using settingsfiles::Exists;
using settingsfiles::FileIdentity;
using settingsfiles::Identify;
using settingsfiles::ReadFile;
using settingsfiles::SameTime;
using settingsfiles::TempFolder;
using settingsfiles::Visible;
using settingsfiles::WriteFile;

namespace {

// Checks how cfglite_PutString writes settings files, using real files in a temporary folder of
// each test's own. Most tests write a file, make one call and compare the exact bytes, the inode
// (kept for an in-place write, new when the file is replaced by rename) and the folder listing (no
// temporary file left behind). The failure tests run the call in a child process with limits, such
// as an unprivileged user or a file size cap, and then check that the old bytes are still there.
// The durability tests run a separate put program with a sync probe preloaded, which records the
// order of fsync and rename. The WriteTest fixture holds the folder and a settings.ini path in it,
// and FailingRewrite and DurableWrite build on it.
class WriteTest : public ::testing::Test
{
protected:
    // Reads a value back through cfglite_GetString. A key that is absent comes back as the text
    // "<missing>", so a test can tell it apart from an empty value.
    std::string Get(const char* section, const char* key)
    {
        char buffer[INI_BUFFERSIZE];
        cfglite_GetString(section, key, "<missing>", buffer, sizeof buffer,
                          path.c_str());
        return buffer;
    }

    // Only the settings file is left in the folder: no temporary file.
    void ExpectNoLeftovers()
    {
        EXPECT_EQ(settingsfiles::Listing(folder.Path()),
                  std::vector<std::string>{"settings.ini"});
    }

    TempFolder folder;
    // Declared after folder so that folder is built first and File can name a path inside it. The
    // file itself does not exist until a test writes it.
    const std::string path = folder.File("settings.ini");
};

// --- creating a file -----------------------------------------------------

TEST_F(WriteTest, PutIntoMissingFileCreatesIt)
{
    // A missing file is created with the section header and the key, each line ending in CRLF.
    EXPECT_EQ(cfglite_PutString("Settings", "x", "1", path.c_str()), 1);
    EXPECT_EQ(ReadFile(path), "[Settings]\r\nx=1\r\n");
    ExpectNoLeftovers();

    // An empty section name writes the key with no header at all.
    const std::string nameless = folder.File("nameless.ini");
    EXPECT_EQ(cfglite_PutString("", "x", "1", nameless.c_str()), 1);
    EXPECT_EQ(ReadFile(nameless), "x=1\r\n");
}

TEST_F(WriteTest, DeletingFromMissingFileCreatesNothing)
{
    // A null value deletes a key and a null key deletes the section. On a missing file both report
    // success (1) and neither creates the file.
    EXPECT_EQ(cfglite_PutString("S", "x", nullptr, path.c_str()), 1);
    EXPECT_EQ(cfglite_PutString("S", nullptr, nullptr, path.c_str()), 1);
    EXPECT_FALSE(Exists(path));
}

TEST_F(WriteTest, FileInMissingFolderFails)
{
    const std::string inMissing = folder.File("no/such/settings.ini");
    // No folders are made along the path, so the call returns 0.
    EXPECT_EQ(cfglite_PutString("S", "x", "1", inMissing.c_str()), 0);
}

// --- unchanged values and in-place writes --------------------------------

struct UnchangedCase
{
    const char* line;
    const char* key;
    const char* value;
};

TEST_F(WriteTest, UnchangedValueLeavesFileUntouched)
{
    // Each line must be recognised as already holding the value, including a key spelled in
    // another case, a colon separator, leading blanks, a trailing comment, quotes and an empty
    // value.
    const UnchangedCase cases[] = {
        {"x=1\r\n", "x", "1"},
        {"x=\"a;b\" ; comment\r\n", "x", "a;b"},
        {"  X : 1 # note\n", "x", "1"},
        {"x=\r\n", "x", ""},
        {"x=\"tail \"\n", "x", "tail "},
    };
    for (const UnchangedCase& c : cases)
    {
        // The head comment and the [T] section after the line make the whole file part of the
        // comparison, not just the key line.
        const std::string before = "; head\r\n[S]\r\n"s + c.line + "[T]\r\n";
        WriteFile(path, before);
        AgeFile(path);
        const FileIdentity old = Identify(path);

        EXPECT_EQ(cfglite_PutString("S", c.key, c.value, path.c_str()), 1) << c.line;
        EXPECT_EQ(ReadFile(path), before);
        const FileIdentity now = Identify(path);
        // The same inode and the same modification time together show that nothing was written at
        // all: no replacement through a new file, and no in-place write of the same bytes.
        EXPECT_EQ(now.inode, old.inode);
        EXPECT_TRUE(SameTime(now.modified, old.modified)) << c.line;
        ExpectNoLeftovers();
    }
}

struct InPlaceCase
{
    const char* what;
    const char* before;
    const char* key;
    const char* value;
    const char* after;
};

TEST_F(WriteTest, SameLengthLineIsWrittenInPlace)
{
    // In each case the old and new lines have the same byte count. For example "  x=1\n" and
    // "x=22\r\n" are both 6 bytes, as are "x=1234" and "x=12\r\n". The new line gets CRLF and the
    // key as the caller spells it.
    const InPlaceCase cases[] = {
        {"digits", "[S]\r\nx=10\r\ny=2\r\n", "x", "12", "[S]\r\nx=12\r\ny=2\r\n"},
        {"leading blanks and LF count", "[S]\n  x=1\nz\n", "x", "22", "[S]\nx=22\r\nz\n"},
        {"key respelled", "[S]\r\nX=ab\r\n", "x", "cd", "[S]\r\nx=cd\r\n"},
        {"last line without end", "[S]\r\nx=1234", "x", "12", "[S]\r\nx=12\r\n"},
    };
    for (const InPlaceCase& c : cases)
    {
        WriteFile(path, c.before);
        const FileIdentity old = Identify(path);

        // The same inode shows the file was not replaced.
        EXPECT_EQ(cfglite_PutString("S", c.key, c.value, path.c_str()), 1) << c.what;
        EXPECT_EQ(Visible(ReadFile(path)), Visible(c.after)) << c.what;
        EXPECT_EQ(Identify(path).inode, old.inode) << c.what;
        ExpectNoLeftovers();
    }
}

TEST_F(WriteTest, LongerValueRewritesTheFile)
{
    WriteFile(path, "[S]\r\nx=10\r\ny=2\r\n");
    const FileIdentity old = Identify(path);
    // "x=10\r\n" is 6 bytes and "x=100\r\n" is 7, so the line no longer fits in place and a new
    // inode shows that the file was replaced.
    EXPECT_EQ(cfglite_PutString("S", "x", "100", path.c_str()), 1);
    EXPECT_EQ(ReadFile(path), "[S]\r\nx=100\r\ny=2\r\n");
    EXPECT_NE(Identify(path).inode, old.inode);
    ExpectNoLeftovers();
}

// --- rewrites ------------------------------------------------------------

struct RewriteCase
{
    const char* what;
    // before and after are std::string so that cases built with ""s literals can carry NUL bytes
    // that a char pointer would cut off.
    std::string before;
    const char* section;
    const char* key;   // nullptr: delete the section
    const char* value; // nullptr: delete the key
    std::string after;
};

// Lets GoogleTest print a case as its description instead of the raw struct bytes.
void PrintTo(const RewriteCase& c, std::ostream* os) { *os << c.what; }

class RewriteTable : public ::testing::TestWithParam<RewriteCase>
{
protected:
    TempFolder folder;
};

TEST_P(RewriteTable, ProducesTheseBytes)
{
    const RewriteCase& c = GetParam();
    const std::string path = folder.File("settings.ini");
    WriteFile(path, c.before);
    EXPECT_EQ(cfglite_PutString(c.section, c.key, c.value, path.c_str()), 1);
    EXPECT_EQ(Visible(ReadFile(path)), Visible(c.after));
    // This fixture does not derive from WriteTest, so it checks the listing itself rather than
    // calling ExpectNoLeftovers.
    EXPECT_EQ(settingsfiles::Listing(folder.Path()),
              std::vector<std::string>{"settings.ini"});
}

// A changed line is written fresh as key=value with CRLF, so its comment, colon and LF end go.
// Other lines keep their bytes. Only the first matching line in the named section changes, section
// names match regardless of case, and a commented-out ";x=1" is not a match.
INSTANTIATE_TEST_SUITE_P(
    ReplacedKeys, RewriteTable,
    ::testing::Values(
        RewriteCase{"comment of a changed line goes", "[S]\r\nx=1 ; note\r\ny=1\r\n", "S", "x", "2", "[S]\r\nx=2\r\ny=1\r\n"},
        RewriteCase{"colon line becomes =", "[S]\r\nx : 1\r\n", "S", "x", "2", "[S]\r\nx=2\r\n"},
        RewriteCase{"only the first line of the key", "[S]\r\nx=1\r\nx=2\r\n", "S", "x", "333", "[S]\r\nx=333\r\nx=2\r\n"},
        RewriteCase{"key of the right section", "[A]\r\nx=1\r\n[B]\r\nx=1\r\n", "b", "x", "22", "[A]\r\nx=1\r\n[B]\r\nx=22\r\n"},
        RewriteCase{"LF lines keep their ends", "[A]\na=1\nb=2\n", "A", "a", "10", "[A]\na=10\r\nb=2\n"},
        RewriteCase{"comment line that looks like the key", "[S]\r\n;x=1\r\nx=1\r\n", "S", "x", "22", "[S]\r\n;x=1\r\nx=22\r\n"}));

// A new key lands directly before the next header, after any blank lines, or at the end. The
// expected bytes show an extra CRLF before it after a header-only last line, after a last line
// ending in LF alone, and in an empty file. A last line with no line end just gets its CRLF.
INSTANTIATE_TEST_SUITE_P(
    NewKeys, RewriteTable,
    ::testing::Values(
        RewriteCase{"before the next header, after blank lines", "[A]\r\na=1\r\n\r\n[B]\r\nb=1\r\n", "A", "n", "v", "[A]\r\na=1\r\n\r\nn=v\r\n[B]\r\nb=1\r\n"},
        RewriteCase{"at the end of the last section", "[A]\r\na=1\r\n", "A", "n", "v", "[A]\r\na=1\r\nn=v\r\n"},
        RewriteCase{"header is the last line", "[A]\r\n", "A", "n", "v", "[A]\r\n\r\nn=v\r\n"},
        RewriteCase{"last line without line end", "[A]\r\na=1", "A", "n", "v", "[A]\r\na=1\r\nn=v\r\n"},
        RewriteCase{"last line ends with LF alone", "[A]\na=1\n", "A", "n", "v", "[A]\na=1\n\r\nn=v\r\n"},
        RewriteCase{"nameless key before the first header", "; top\r\n[A]\r\na=1\r\n", nullptr, "n", "v", "; top\r\nn=v\r\n[A]\r\na=1\r\n"},
        RewriteCase{"nameless key in an empty file", "", "", "n", "v", "\r\nn=v\r\n"},
        RewriteCase{"new section at the end", "x=1\r\n", "S", "k", "v", "x=1\r\n[S]\r\nk=v\r\n"},
        RewriteCase{"new section in an empty file", "", "S", "k", "v", "\r\n[S]\r\nk=v\r\n"},
        RewriteCase{"new section after a last line without end", "[A]\r\na=1", "S", "k", "v", "[A]\r\na=1\r\n[S]\r\nk=v\r\n"}));

// A value is quoted when it holds ; or #, when it holds a double quote (written as \"), or when it
// ends in a space. A leading space and a backslash are written bare.
INSTANTIATE_TEST_SUITE_P(
    Quoting, RewriteTable,
    ::testing::Values(
        RewriteCase{"semicolon", "", "", "k", "a;b", "\r\nk=\"a;b\"\r\n"},
        RewriteCase{"hash", "", "", "k", "a#b", "\r\nk=\"a#b\"\r\n"},
        RewriteCase{"double quote", "", "", "k", "a\"b", "\r\nk=\"a\\\"b\"\r\n"},
        RewriteCase{"trailing space", "", "", "k", "x ", "\r\nk=\"x \"\r\n"},
        RewriteCase{"leading space stays bare", "", "", "k", " x", "\r\nk= x\r\n"},
        RewriteCase{"backslash stays bare", "", "", "k", "a\\b", "\r\nk=a\\b\r\n"}));

// Deleting a section removes its header and every line up to the next header, comments and blanks
// included; an unclosed "[oops" counts as a header. The nameless section is everything before the
// first header, and a file with no header ends up empty. A missing key or section leaves the bytes
// as they were, even a last line without an end.
INSTANTIATE_TEST_SUITE_P(
    Deletions, RewriteTable,
    ::testing::Values(
        RewriteCase{"key line alone", "[A]\r\nk=1\r\nj=2\r\n[B]\r\nk=3\r\n", "A", "k", nullptr, "[A]\r\nj=2\r\n[B]\r\nk=3\r\n"},
        RewriteCase{"first line of a key only", "[A]\r\nk=1\r\nk=2\r\n", "A", "K", nullptr, "[A]\r\nk=2\r\n"},
        RewriteCase{"section with comments and blanks", "x=0\r\n[A]\r\n; c\r\nk=1\r\n\r\n[B]\r\nk=3\r\n", "a", nullptr, nullptr, "x=0\r\n[B]\r\nk=3\r\n"},
        RewriteCase{"last section", "[A]\r\nk=1\r\n[B]\r\nk=3\r\n", "B", nullptr, nullptr, "[A]\r\nk=1\r\n"},
        RewriteCase{"section up to an unclosed bracket", "[A]\r\nk=1\r\n[oops\r\nz=1\r\n", "A", nullptr, nullptr, "[oops\r\nz=1\r\n"},
        RewriteCase{"missing key: unchanged", "[A]\r\nk=1\r\n", "A", "q", nullptr, "[A]\r\nk=1\r\n"},
        RewriteCase{"missing section: unchanged", "[A]\r\nk=1", "Z", nullptr, nullptr, "[A]\r\nk=1"},
        RewriteCase{"key of a missing section: unchanged", "[A]\nk=1\n", "Z", "k", nullptr, "[A]\nk=1\n"},
        // The nameless section is what stands before the first header.
        RewriteCase{"nameless section", "x=1\r\n; c\r\n\r\n[A]\r\nk=1\r\n", nullptr, nullptr, nullptr, "[A]\r\nk=1\r\n"},
        RewriteCase{"nameless section, empty name", "x=1\n[A]\nk=1\n", "", nullptr, nullptr, "[A]\nk=1\n"},
        RewriteCase{"nameless section when the file starts with a header", "[A]\r\nk=1\r\n", nullptr, nullptr, nullptr, "[A]\r\nk=1\r\n"},
        RewriteCase{"nameless section of a file without headers", "x=1\r\ny=2", nullptr, nullptr, nullptr, ""},
        RewriteCase{"nameless key", "x=1\r\ny=2\r\n[A]\r\nx=3\r\n", "", "x", nullptr, "y=2\r\n[A]\r\nx=3\r\n"}));

// Lines with NUL bytes, long lines and files far larger than the cache all
// reach the new file byte for byte.
INSTANTIATE_TEST_SUITE_P(
    CarriedBytes, RewriteTable,
    ::testing::Values(
        RewriteCase{"lines holding NUL bytes", "[A]\r\nj=a\0b\r\n\0\0\0\n"s + "k=1\r\nz=\0\r\n"s, "A", "k", "22", "[A]\r\nj=a\0b\r\n\0\0\0\n"s + "k=22\r\nz=\0\r\n"s},
        RewriteCase{"NUL bytes at the end without line end", "[A]\r\nk=1\r\n\0\0\0"s, "B", "k", "1", "[A]\r\nk=1\r\n\0\0\0"s + "\r\n[B]\r\nk=1\r\n"},
        RewriteCase{"NUL line ends the cache exactly", std::string(510, '\0') + "\n" + "x=1\n", "", "x", "22", std::string(510, '\0') + "\n" + "x=22\r\n"},
        RewriteCase{"a long line in pieces", "[A]\r\n" + std::string(1500, 'q') + "\r\nk=1\r\n", "A", "k", "22", "[A]\r\n" + std::string(1500, 'q') + "\r\nk=22\r\n"}));

TEST_F(WriteTest, LargeFileIsCopiedWhole)
{
    std::string before;
    // The file mixes CRLF-ended and LF-ended lines, so a changed line end anywhere in the copy
    // would break the byte comparison.
    for (int i = 0; i < 400; ++i)
        before += "[S" + std::to_string(i) + "]\r\n; comment line " +
                  std::to_string(i) + "\nkey=" + std::string(i % 97, 'v') + "\r\n";
    WriteFile(path, before);
    EXPECT_EQ(cfglite_PutString("S200", "key", "changed value", path.c_str()), 1);

    // 200 % 97 is 6, so the old line is "key=vvvvvv". "[S200]" occurs only once, so find locates
    // exactly the block to replace.
    const std::string old200 = "[S200]\r\n; comment line 200\nkey=" +
                               std::string(200 % 97, 'v') + "\r\n";
    const std::string new200 = "[S200]\r\n; comment line 200\nkey=changed value\r\n";
    std::string expected = before;
    expected.replace(expected.find(old200), old200.size(), new200);
    EXPECT_EQ(ReadFile(path), expected);
}

TEST_F(WriteTest, BinaryJunkIsCarriedOverAndDoesNotHang)
{
    // Bytes of every value, in lines of every length, with and without
    // line ends: the file is copied byte for byte and the key appended.
    std::string junk;
    // A fixed seed and a linear congruential step give the same 20000 bytes on every run. Bits 16
    // and up of the state become each byte.
    uint32_t state = 12345;
    for (int i = 0; i < 20000; ++i)
    {
        state = state * 1103515245u + 12345u;
        char c = static_cast<char>(state >> 16);
        if (c == '[')
            c = ']'; // keep the whole file in the nameless section
        junk += c;
    }
    WriteFile(path, junk);
    ASSERT_EQ(cfglite_PutString("New", "k", "v", path.c_str()), 1);
    const std::string after = ReadFile(path);
    // The file must begin with the junk unchanged. The new [New] section follows it, and Get
    // reading k back shows that the result parses.
    ASSERT_GE(after.size(), junk.size());
    EXPECT_EQ(after.substr(0, junk.size()), junk);
    EXPECT_EQ(Get("New", "k"), "v");
}

// --- failures leave the file as it was -----------------------------------

class FailingRewrite : public WriteTest
{
protected:
    // SetUp runs after construction, so both before and the base class's path are set by the time
    // the file is written.
    void SetUp() override { WriteFile(path, before); }

    void ExpectUnchanged()
    {
        // symlink_status does not follow links, so a link or folder left at the path counts as a
        // replacement instead of being read through.
        if (!std::filesystem::is_regular_file(
                std::filesystem::symlink_status(path)))
        {
            ADD_FAILURE() << "the settings file was replaced by something else";
            return;
        }
        EXPECT_EQ(ReadFile(path), before);
    }

    const std::string before = "; settings\r\n[S]\r\nx=1\r\n";
};

// Setting 0755 and then removing owner_write leaves 0555. Nothing can be created or renamed in the
// folder, yet the settings file itself stays writable.
TEST_F(FailingRewrite, TemporaryFileCannotBeCreated)
{
    // A folder the user may read but not write in.
    std::filesystem::permissions(folder.Path(), std::filesystem::perms::owner_all |
                                                    std::filesystem::perms::group_read |
                                                    std::filesystem::perms::group_exec |
                                                    std::filesystem::perms::others_read |
                                                    std::filesystem::perms::others_exec);
    std::filesystem::permissions(folder.Path(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    // The file itself is the user's own, and writable.
    if (geteuid() == 0)
    {
        ASSERT_EQ(chown(path.c_str(), UNPRIVILEGED_USER, UNPRIVILEGED_GROUP), 0);
    }
    // Each call needs a new file in the folder: "changed" is longer than "1", a deletion rewrites
    // the file, and new.ini does not exist yet. Each must return 0.
    ChildLimits limits;
    limits.unprivileged = true;
    EXPECT_EQ(InChild(limits, [&] { return cfglite_PutString("S", "x", "changed", path.c_str()); }), 0);
    EXPECT_EQ(InChild(limits, [&] { return cfglite_PutString("S", "x", nullptr, path.c_str()); }), 0);
    EXPECT_EQ(InChild(limits, [&] { return cfglite_PutString("S", "new", "1", folder.File("new.ini").c_str()); }), 0);
    // The owner gets write access to the folder back before the checks, so the folder can be used
    // again.
    std::filesystem::permissions(folder.Path(), std::filesystem::perms::owner_all);
    ExpectUnchanged();
    ExpectNoLeftovers();
}

TEST_F(FailingRewrite, ReadOnlyFileIsNeverReplaced)
{
    // The user's own file, made read-only, in the user's own folder: the
    // rename would go through, so only the file's own bits can stop a
    // change, in place or through the temporary file, also through a link.
    // A writable file beside it is changed by the same user. Bits that let
    // no one write the file stop root as well: the calls are made as the
    // user running the tests, root included, then as an unprivileged user.
    const std::string link = folder.File("link.ini");
    const std::string writable = folder.File("writable.ini");
    WriteFile(writable, before);
    ASSERT_EQ(symlink("settings.ini", link.c_str()), 0);
    // 0444 lets no one write the file, while the folder stays writable, so a rename over the file
    // would otherwise go through.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    const struct
    {
        const char* section;
        const char* key;
        const char* value;
    } changes[] = {
        {"S", "x", "2"},          // same length: in place
        {"S", "x", "changed"},    // rewritten
        {"T", "new", "section"},  // appended
        {"S", "x", nullptr},      // key deleted
        {"S", nullptr, nullptr},  // section deleted
    };
    for (const bool unprivileged : {false, true})
    {
        if (unprivileged && geteuid() == 0)
        {
            // lchown changes the link itself, not its target. That way the folder, the file, the
            // link and the writable file all pass to the unprivileged user.
            for (const std::string& name : {folder.Path().string(), path, link, writable})
                ASSERT_EQ(lchown(name.c_str(), UNPRIVILEGED_USER, UNPRIVILEGED_GROUP), 0)
                    << name;
        }
        ChildLimits limits;
        limits.unprivileged = unprivileged;
        for (const auto& change : changes)
        {
            // Each change is tried through the file's own name and through the link, which makes
            // ten calls per round, and every one must return 0.
            for (const std::string& name : {path, link})
            {
                SCOPED_TRACE(name + " " + change.section + " " +
                             (change.key ? change.key : "-") +
                             (unprivileged ? " unprivileged" : ""));
                EXPECT_EQ(InChild(limits, [&] {
                              return cfglite_PutString(change.section, change.key,
                                                       change.value, name.c_str());
                          }),
                          0);
            }
        }
        // Nothing to write: the key holds the value already.
        EXPECT_EQ(InChild(limits, [&] { return cfglite_PutString("S", "x", "1", path.c_str()); }), 1);
        // In the first round this changes writable. In the second round writable already holds
        // "changed", so the 1 needs no write.
        EXPECT_EQ(InChild(limits, [&] { return cfglite_PutString("S", "x", "changed", writable.c_str()); }), 1);
        ExpectUnchanged();
    }

    // The mode is still 0444, so no failed call changed the bits.
    EXPECT_EQ(std::filesystem::status(path).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                  std::filesystem::perms::others_read);
    EXPECT_EQ(ReadFile(writable), "; settings\r\n[S]\r\nx=changed\r\n");
    EXPECT_EQ(settingsfiles::Listing(folder.Path()),
              (std::vector<std::string>{"link.ini", "settings.ini", "writable.ini"}));
}

TEST_F(FailingRewrite, TemporaryFileCannotBeWritten)
{
    // The writes fail for want of space once the temporary file reaches
    // 10 bytes: setting a key, adding a section and deleting one all fail
    // alike, and so does creating a file.
    const struct
    {
        const char* section;
        const char* key;
        const char* value;
    } changes[] = {{"S", "x", "changed"}, {"T", "new", "section"}, {"S", nullptr, nullptr}};
    ChildLimits limits;
    // The file is 22 bytes ("; settings\r\n" is 12, "[S]\r\n" 5, "x=1\r\n" 5). Even after section
    // S is deleted the 12-byte head remains, and the new "[Section]\r\nkey=a value\r\n" would be
    // 24 bytes, so every write passes the 10-byte cap.
    limits.fileSizeLimit = 10;
    for (const auto& change : changes)
    {
        EXPECT_EQ(InChild(limits, [&] {
                      return cfglite_PutString(change.section, change.key, change.value,
                                               path.c_str());
                  }),
                  0);
        // After each failed attempt the file keeps its bytes and no partial temporary file is
        // left.
        ExpectUnchanged();
        ExpectNoLeftovers();
    }
    const std::string created = folder.File("created.ini");
    EXPECT_EQ(InChild(limits, [&] {
                  return cfglite_PutString("Section", "key", "a value", created.c_str());
              }),
              0);
    // created.ini must not appear either, not even partly written.
    ExpectNoLeftovers();
}

TEST_F(FailingRewrite, SettingsPathIsAFolder)
{
    const std::string folderPath = folder.File("folder.ini");
    std::filesystem::create_directory(folderPath);
    // A folder at the path is not replaced by a file. The call returns 0, the folder stays, and
    // nothing new appears beside it.
    EXPECT_EQ(cfglite_PutString("S", "x", "1", folderPath.c_str()), 0);
    EXPECT_TRUE(std::filesystem::is_directory(folderPath));
    EXPECT_EQ(settingsfiles::Listing(folder.Path()),
              (std::vector<std::string>{"folder.ini", "settings.ini"}));
}

TEST_F(WriteTest, AnyNameGetsATemporaryFileOfItsOwn)
{
    // A name ending in "~" and a path longer than a line: the temporary
    // file's unique suffix keeps it apart from the file, and the path is
    // never cut.
    const std::string tilde = folder.File("settings~");
    WriteFile(tilde, "[S]\r\nx=1\r\n");
    // "changed" is longer than "1", so this goes through a temporary file beside "settings~" and
    // must end up under that exact name.
    EXPECT_EQ(cfglite_PutString("S", "x", "changed", tilde.c_str()), 1);
    EXPECT_EQ(ReadFile(tilde), "[S]\r\nx=changed\r\n");

    std::string deep = folder.Path().string();
    // Each pass adds 61 characters ("/" and 60 d's) and creates the folder, so the loop ends with
    // an existing path of at least 600 characters.
    while (deep.size() < 600)
    {
        deep += "/" + std::string(60, 'd');
        std::filesystem::create_directory(deep);
    }
    const std::string longName = deep + "/settings.ini";
    WriteFile(longName, "[S]\r\nx=1\r\n");
    EXPECT_EQ(cfglite_PutString("S", "x", "changed", longName.c_str()), 1);
    // The first call rewrites the line and the second appends a key. The listing of the deepest
    // folder shows no temporary file left from either.
    EXPECT_EQ(cfglite_PutString("S", "y", "1", longName.c_str()), 1);
    EXPECT_EQ(ReadFile(longName), "[S]\r\nx=changed\r\ny=1\r\n");
    EXPECT_EQ(settingsfiles::Listing(deep), std::vector<std::string>{"settings.ini"});
}

TEST_F(FailingRewrite, LineBreaksInNamesOrValuesAreRefused)
{
    // A CR or LF in the value, key or section name would start a new line; here "two\r\n[lines]"
    // would add a [lines] header. Each call returns 0 and nothing is written.
    EXPECT_EQ(cfglite_PutString("S", "x", "two\r\n[lines]", path.c_str()), 0);
    EXPECT_EQ(cfglite_PutString("S", "x\ny", "1", path.c_str()), 0);
    EXPECT_EQ(cfglite_PutString("S\r", "x", "1", path.c_str()), 0);
    ExpectUnchanged();
}

TEST_F(WriteTest, UnreadableExistingFileIsNeverTruncated)
{
    // Root reads every file, so the call runs as an unprivileged user that
    // owns the file and its folder but may only write the file.
    WriteFile(path, "x=1\r\n");
    const uid_t nobody = 65534;
    if (geteuid() == 0)
    {
        ASSERT_EQ(chown(folder.Path().c_str(), nobody, nobody), 0);
        ASSERT_EQ(chown(path.c_str(), nobody, nobody), 0);
    }
    // owner_write alone (0200) lets the owner write the file but not read it.
    std::filesystem::permissions(path, std::filesystem::perms::owner_write);
    ChildLimits limits;
    limits.unprivileged = true;
    // "x=2" is the same length as "x=1" and "y=2" would be appended. Both return 0 and neither
    // goes ahead.
    EXPECT_EQ(InChild(limits, [&] { return cfglite_PutString("S", "x", "2", path.c_str()); }), 0);
    EXPECT_EQ(InChild(limits, [&] { return cfglite_PutString("S", "y", "2", path.c_str()); }), 0);
    // Read access comes back so that ReadFile works when the test itself is not root.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    EXPECT_EQ(ReadFile(path), "x=1\r\n");
    ExpectNoLeftovers();
}

// --- replacing the file safely -------------------------------------------

TEST_F(WriteTest, RewriteKeepsPermissionBits)
{
    // The three modes differ in their group and other bits. "changed" forces a rewrite, and the
    // new file must carry the same bits. The 07777 mask drops the file type bits from st_mode.
    for (const mode_t mode : {0600, 0640, 0604})
    {
        WriteFile(path, "[S]\r\nx=1\r\n");
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        EXPECT_EQ(cfglite_PutString("S", "x", "changed", path.c_str()), 1);
        struct stat info;
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode);
        EXPECT_EQ(ReadFile(path), "[S]\r\nx=changed\r\n");
    }
}

TEST_F(WriteTest, RewriteKeepsOwnerWhenRunByRoot)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can hand a file to another owner";
    WriteFile(path, "[S]\r\nx=1\r\n");
    // After the rewrite through a new file, the owner and group must still be these ids, not
    // root's.
    ASSERT_EQ(chown(path.c_str(), 4321, 8765), 0);
    EXPECT_EQ(cfglite_PutString("S", "x", "changed", path.c_str()), 1);
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 4321u);
    EXPECT_EQ(info.st_gid, 8765u);
}

TEST_F(WriteTest, LinkedSettingsFileIsReplacedWhereItLies)
{
    // A relative link into another folder: the link stays a link and the
    // file it leads to gets the change, for a rewrite and for a new file.
    std::filesystem::create_directory(folder.File("real"));
    const std::string target = folder.File("real/settings.ini");
    WriteFile(target, "[S]\r\nx=1\r\n");
    // The link holds a relative path, which resolves from the link's own folder.
    ASSERT_EQ(symlink("real/settings.ini", path.c_str()), 0);
    EXPECT_EQ(cfglite_PutString("S", "x", "changed", path.c_str()), 1);
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_EQ(ReadFile(target), "[S]\r\nx=changed\r\n");
    // real/ holds only the target afterwards, so no temporary file is left there.
    EXPECT_EQ(settingsfiles::Listing(folder.File("real")),
              std::vector<std::string>{"settings.ini"});

    const std::string dangling = folder.File("new.ini");
    // This link leads to a file that is not there yet. The call creates real/new.ini through it,
    // and new.ini stays a link.
    ASSERT_EQ(symlink("real/new.ini", dangling.c_str()), 0);
    EXPECT_EQ(cfglite_PutString("S", "k", "v", dangling.c_str()), 1);
    EXPECT_TRUE(std::filesystem::is_symlink(dangling));
    EXPECT_EQ(ReadFile(folder.File("real/new.ini")), "[S]\r\nk=v\r\n");
}

TEST_F(WriteTest, LoopOfLinksIsNotReplaced)
{
    // Each link leads to the other, so the path never resolves to a file. The call returns 0 and
    // neither link is replaced.
    ASSERT_EQ(symlink("loop.ini", path.c_str()), 0);
    ASSERT_EQ(symlink("settings.ini", folder.File("loop.ini").c_str()), 0);
    EXPECT_EQ(cfglite_PutString("S", "x", "1", path.c_str()), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_EQ(settingsfiles::Listing(folder.Path()),
              (std::vector<std::string>{"loop.ini", "settings.ini"}));
}

TEST_F(WriteTest, PlantedLinkAtTheTemporaryNameIsNeverFollowed)
{
    // "settings.in~" leads to a file that must not be written.
    const std::string victim = folder.File("victim");
    WriteFile(victim, "secret");
    WriteFile(path, "[S]\r\nx=1\r\n");
    // The link sits at "settings.in~", the temporary prefix the sync steps below show without its
    // unique suffix.
    ASSERT_EQ(symlink(victim.c_str(), folder.File("settings.in~").c_str()), 0);
    EXPECT_EQ(cfglite_PutString("S", "x", "changed", path.c_str()), 1);
    EXPECT_EQ(cfglite_PutString("T", "new", "key", path.c_str()), 1);
    EXPECT_EQ(ReadFile(path), "[S]\r\nx=changed\r\n[T]\r\nnew=key\r\n");
    // victim keeps its bytes and the planted link is still there after a rewrite and an append.
    EXPECT_EQ(ReadFile(victim), "secret");
    EXPECT_TRUE(std::filesystem::is_symlink(folder.File("settings.in~")));
    EXPECT_EQ(settingsfiles::Listing(folder.Path()),
              (std::vector<std::string>{"settings.ini", "settings.in~", "victim"}));
}

TEST_F(WriteTest, TwoWritersAtOnceLeaveACompleteFile)
{
    // Each adds a key to a large file; the last rename wins, so a key may
    // be lost, but the file is always one of the complete results.
    std::string before;
    // 3000 comment lines make the file large, so the two children are more likely to overlap while
    // they read and write.
    for (int i = 0; i < 3000; ++i)
        before += "; comment line " + std::to_string(i) + " of the settings file\r\n";
    before += "[S]\r\nx=1\r\n";
    const std::string a = "a=" + std::string(100, 'a') + "\r\n";
    const std::string b = "b=" + std::string(100, 'b') + "\r\n";
    // These are the complete outcomes: either key alone, when one rename overwrote the other's, or
    // both keys in either order, when one child read the file after the other's rename.
    const std::string results[] = {before + a, before + b, before + a + b, before + b + a};

    for (int round = 0; round < 10; ++round)
    {
        WriteFile(path, before);
        const pid_t first = fork();
        if (first == 0)
            _exit(cfglite_PutString("S", "a", std::string(100, 'a').c_str(), path.c_str()));
        const pid_t second = fork();
        if (second == 0)
            _exit(cfglite_PutString("S", "b", std::string(100, 'b').c_str(), path.c_str()));
        for (pid_t child : {first, second})
        {
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            // Each child must exit normally with status 1.
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "round " << round;
        }
        const std::string after = ReadFile(path);
        EXPECT_TRUE(std::find(std::begin(results), std::end(results), after) != std::end(results))
            << "round " << round << ": " << after.size() << " bytes";
        ExpectNoLeftovers();
    }
}

// --- durability: what a sync probe preloaded into one write sees --------

class DurableWrite : public WriteTest
{
protected:
    // The probe file lies outside the test's folder, so it is removed here.
    ~DurableWrite() override { std::remove(probeFile.c_str()); }

    // cfglite_PutString in a process of its own with the probe in `mode`;
    // true when it returned 1.
    bool PutWithProbe(const char* mode, const std::string& file, const char* key,
                      const char* value)
    {
        // Runs CFGLITE_PUT_PATH with the file, section "S" and the key. A null value leaves out
        // the last argument, matching the deletion calls. Success here is exit code 0, unlike
        // PutString's 1.
        std::vector<std::string> argv{CFGLITE_PUT_PATH, file, "S", key};
        if (value != nullptr)
            argv.push_back(value);
        ChildOptions options;
        options.preload.push_back(SYNC_PROBE_PATH);
        // The mode is "fail" or "record", and SYNC_PROBE_FILE names where the recorded steps go.
        options.environment.emplace_back(SYNC_PROBE_MODE, mode);
        options.environment.emplace_back(SYNC_PROBE_FILE, probeFile);
        return RunChild(argv, options).exitCode == 0;
    }

    // Beside the test's folder, so that it never shows in its listing.
    const std::string probeFile = folder.Path().string() + ".probe";
};

TEST_F(DurableWrite, FailedSyncLeavesTheFileAsItWas)
{
    const std::string before = "[S]\r\nx=1\r\n";
    WriteFile(path, before);
    // With sync failing, a change, an addition and a deletion each report failure, and the file
    // keeps its bytes.
    EXPECT_FALSE(PutWithProbe("fail", path, "x", "changed"));
    EXPECT_FALSE(PutWithProbe("fail", path, "y", "added"));
    EXPECT_FALSE(PutWithProbe("fail", path, "x", nullptr));
    EXPECT_EQ(ReadFile(path), before);
    ExpectNoLeftovers();

    // Nor is a new file made that is not on the disk.
    EXPECT_FALSE(PutWithProbe("fail", folder.File("new.ini"), "k", "v"));
    ExpectNoLeftovers();
}

TEST_F(DurableWrite, SyncsTheWholeFileThenRenamesThenSyncsTheFolder)
{
    // A rewrite, and the creation of a missing file, alike.
    const std::string folderName = std::filesystem::canonical(folder.Path()).string();
    const struct
    {
        const char* what;
        const char* before; // nullptr: no file yet
        std::string after;
    } cases[] = {
        {"rewrite", "[S]\r\nx=1\r\n", "[S]\r\nx=1\r\nk=value\r\n"},
        {"new file", nullptr, "[S]\r\nk=value\r\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Removing the file and the probe output first gives each case an empty record, and lets
        // "new file" start with no file.
        std::remove(path.c_str());
        std::remove(probeFile.c_str());
        if (c.before != nullptr)
            WriteFile(path, c.before);
        ASSERT_TRUE(PutWithProbe("record", path, "k", "value"));
        EXPECT_EQ(Visible(ReadFile(path)), Visible(c.after));

        const std::vector<SyncStep> steps = ReadSyncSteps(probeFile);
        ASSERT_EQ(steps.size(), 3u);
        EXPECT_EQ(steps[0].what, "fsync file");
        // The synced file's hash must equal the final content, so every byte was written before
        // the fsync.
        EXPECT_EQ(steps[0].hash, ContentHash(c.after)) << "every write before the sync";
        EXPECT_EQ(steps[1].what, "rename");
        const std::string tempPrefix = folder.File("settings.in~.");
        EXPECT_EQ(steps[1].name.substr(0, tempPrefix.size()), tempPrefix);
        // The temporary name is "settings.in~." followed by a 6-character unique suffix.
        EXPECT_EQ(steps[1].name.size(), tempPrefix.size() + 6);
        EXPECT_EQ(steps[1].to, path);
        // The fsync and the rename name the same temporary file: the part of the rename's name
        // after the folder is joined to the canonical folder.
        EXPECT_EQ(steps[0].name, folderName + "/" + steps[1].name.substr(folder.Path().string().size() + 1));
        EXPECT_EQ(steps[2].what, "fsync folder");
        // The folder is synced last, after the rename has put the new entry in place.
        EXPECT_EQ(steps[2].name, folderName);
        ExpectNoLeftovers();
    }
}

// --- line formats --------------------------------------------------------

TEST(LineFormats, LongNamesAndValuesAreCutToTheLine)
{
    char line[INI_BUFFERSIZE];
    const std::string longKey(600, 'k');
    // The line is capped at 511 bytes. "=\r\n" takes 3, leaving 508 key characters and no room for
    // the value. In the value case "k=" and "\r\n" take 4, leaving 507 v's.
    EXPECT_EQ(cfglite_WriteKey(longKey.c_str(), "value", line, nullptr), 511u);
    EXPECT_EQ(std::string(line), std::string(508, 'k') + "=\r\n");

    const std::string longValue(600, 'v');
    EXPECT_EQ(cfglite_WriteKey("k", longValue.c_str(), line, nullptr), 511u);
    EXPECT_EQ(std::string(line), "k=" + std::string(507, 'v') + "\r\n");

    // Quoted and cut: the closing quote stays and no \" pair is split.
    const std::string quotes(600, '"');
    // "k=\"" and "\"\r\n" take 6 of the 511 bytes, so 505 remain, an odd count. Whole \" pairs
    // fill at most 504 of them, so the length is only bounded, not exact.
    const size_t length = cfglite_WriteKey("k", quotes.c_str(), line, nullptr);
    EXPECT_LE(length, 511u);
    const std::string written(line, length);
    EXPECT_EQ(written.substr(written.size() - 3), "\"\r\n");
    // The value starts with the opening quote and then the first escaped quote.
    EXPECT_EQ(written.substr(0, 5), "k=\"\\\"");

    const std::string longSection(600, 's');
    EXPECT_EQ(cfglite_WriteSection(longSection.c_str(), line, nullptr), 511u);
    // "[" and "]\r\n" take 4 of the 511 bytes, leaving 507 s's. An empty section name writes
    // nothing and returns 0.
    EXPECT_EQ(std::string(line), "[" + std::string(507, 's') + "]\r\n");
    EXPECT_EQ(cfglite_WriteSection("", line, nullptr), 0u);
}

TEST_F(WriteTest, CutQuotedValueReadsBackAsAPrefix)
{
    // 300 letters followed by 300 quotes, each written escaped, so the cut falls inside the quoted
    // run.
    const std::string value = std::string(300, 'a') + std::string(300, '"');
    ASSERT_EQ(cfglite_PutString("S", "k", value.c_str(), path.c_str()), 1);
    const std::string back = Get("S", "k");
    // Getting back more than 300 characters shows some quotes survived. Being a prefix of the
    // value shows none came back altered.
    EXPECT_GT(back.size(), 300u);
    EXPECT_EQ(back, value.substr(0, back.size()));
}

TEST(NeedsQuotes, OnlyQuotesSeparatorsCommentsAndATrailingSpace)
{
    const struct
    {
        const char* value;
        int quoted;
    } cases[] = {
        {"", 0}, {"plain", 0}, {" lead", 0}, {"tab\t", 0}, {"a\\b", 0},
        {"a=b:c", 0}, {"[x]", 0}, {"a;b", 1}, {"a#b", 1}, {"a\"b", 1},
        {"x ", 1},
    };
    // Only ;, #, a double quote and a trailing space call for quotes. The separators = and :,
    // brackets, a leading space, a trailing tab and a backslash do not.
    for (const auto& c : cases)
        EXPECT_EQ(cfglite_NeedsQuotes(c.value), c.quoted) << "'" << c.value << "'";
}

TEST(LongToString, WritesEveryThirtyTwoBitValue)
{
    const struct
    {
        cfglite_long value;
        const char* text;
    } cases[] = {
        {0, "0"}, {7, "7"}, {-1, "-1"}, {10, "10"}, {-10, "-10"},
        {INT32_MAX, "2147483647"}, {INT32_MIN, "-2147483648"},
    };
    for (const auto& c : cases)
    {
        // 12 bytes hold "-2147483648", which is 11 characters, plus its terminator.
        char text[12];
        EXPECT_STREQ(cfglite_LongToString(c.value, text), c.text);
    }
}

TEST_F(WriteTest, NumbersReadBackAtTheLimits)
{
    // The extremes and the values around zero each go through text and back through GetLong. The
    // default 99 is none of them, so a failed read shows as a mismatch.
    const cfglite_long values[] = {INT32_MIN, INT32_MIN + 1, -1, 0, 1, INT32_MAX};
    for (cfglite_long value : values)
    {
        char text[12];
        ASSERT_EQ(cfglite_PutString("N", "n", cfglite_LongToString(value, text),
                                    path.c_str()),
                  1);
        EXPECT_EQ(cfglite_GetLong("N", "n", 99, path.c_str()), value);
    }
}

} // namespace
