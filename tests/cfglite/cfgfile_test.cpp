// The settings file object: typed gets and puts, and UTF-8 text.
#include "CfgFile.h"
#include "settings_files.h"

#include <climits>
#include <string>

#include <wx/string.h>

#include <gtest/gtest.h>

using settingsfiles::Exists;
using settingsfiles::ReadFile;
using settingsfiles::TempFolder;
using settingsfiles::WriteFile;

namespace {

class CfgFileTest : public ::testing::Test
{
protected:
    TempFolder folder;
    const std::string path = folder.File("versella.ini");
    CfgFile settings{wxString::FromUTF8(path.c_str())};
};

// Each case is run with both defaults, so a reader that just returned the default would fail one
// of the two runs for every case that has an answer. Leading blanks are passed over, since " y"
// reads as true, and a value that is not a known answer gives the default, as do an empty value
// and a missing key.
TEST_F(CfgFileTest, GetBoolReadsTheFirstCharacter)
{
    const struct
    {
        const char* value; // nullptr: the key is missing
        int expected;      // -1: the default
    } cases[] = {
        {"yes", 1}, {"True", 1}, {"1", 1}, {" y", 1}, {"no", 0},
        {"false", 0}, {"0", 0}, {"F", 0}, {"maybe", -1}, {"", -1},
        {nullptr, -1},
    };
    // The file is rewritten whole for each case; a null value writes only the header, so the key
    // is missing.
    for (const auto& c : cases)
    {
        WriteFile(path, c.value ? "[Settings]\nb=" + std::string(c.value) + "\n"
                                : "[Settings]\n");
        for (bool defaultValue : {false, true})
        {
            // A negative expectation means the default comes back; for example "maybe" with the
            // default true expects true.
            const bool expected = c.expected < 0 ? defaultValue : c.expected == 1;
            EXPECT_EQ(settings.GetBool("Settings", "b", defaultValue), expected)
                << (c.value ? c.value : "(missing)") << " default " << defaultValue;
        }
    }
}

// Puts write CR LF line ends and add a section after those already there, in the order of the
// first put, with booleans stored as the digits 1 and 0.
TEST_F(CfgFileTest, PutsWriteNumbersAsDecimalText)
{
    EXPECT_TRUE(settings.PutBool("Settings", "tips", true));
    EXPECT_TRUE(settings.PutLong("Position", "x", -5));
    EXPECT_EQ(ReadFile(path), "[Settings]\r\ntips=1\r\n[Position]\r\nx=-5\r\n");
    EXPECT_TRUE(settings.GetBool("Settings", "tips", false));
    EXPECT_EQ(settings.GetLong("Position", "x", 0), -5);

    EXPECT_TRUE(settings.PutBool("Settings", "tips", false));
    EXPECT_FALSE(settings.GetBool("Settings", "tips", true));
    // GetString on a boolean key returns the stored text, which shows that PutBool wrote the digit
    // 0 and not a word.
    EXPECT_EQ(settings.GetString("Settings", "tips", "d"), "0");
}

TEST_F(CfgFileTest, NumbersAreThirtyTwoBits)
{
    // The minimum is spelled as -2147483647L - 1 so that the expression is a long holding the
    // 32-bit minimum whatever the width of long.
    EXPECT_TRUE(settings.PutLong("N", "min", -2147483647L - 1));
    EXPECT_EQ(settings.GetLong("N", "min", 0), -2147483647L - 1);
    // A wider long is saturated, as the file's numbers are 32 bits.
    EXPECT_TRUE(settings.PutLong("N", "big", LONG_MAX));
    // Reading the text, not the number, shows what was really stored: the saturated 32-bit
    // maximum.
    EXPECT_EQ(settings.GetString("N", "big", ""), "2147483647");
    EXPECT_TRUE(settings.PutLong("N", "small", LONG_MIN));
    EXPECT_EQ(settings.GetLong("N", "small", 0), -2147483647L - 1);
}

// "0x10" reads as 16, so a hex prefix is honoured; an empty value gives GetLong its default, but
// GetString returns it as an empty string, since only a missing key takes the default.
TEST_F(CfgFileTest, GetLongAndGetStringDefaults)
{
    WriteFile(path, "[S]\nhex=0x10\nempty=\n");
    EXPECT_EQ(settings.GetLong("S", "hex", 0), 16);
    EXPECT_EQ(settings.GetLong("S", "empty", 42), 42);
    EXPECT_EQ(settings.GetLong("S", "missing", 43), 43);
    EXPECT_EQ(settings.GetString("S", "empty", "default"), "");
    EXPECT_EQ(settings.GetString("S", "missing", "default"), "default");

    CfgFile none(wxString::FromUTF8(folder.File("none.ini").c_str()));
    EXPECT_EQ(none.GetString("S", "k", "default"), "default");
    EXPECT_EQ(none.GetLong("S", "k", 7), 7);
    EXPECT_TRUE(none.GetBool("S", "k", true));
    // Reading through a CfgFile whose file does not exist gives the defaults and does not create
    // the file.
    EXPECT_FALSE(Exists(folder.File("none.ini")));
}

TEST_F(CfgFileTest, TextOutsideAsciiIsStoredAsUtf8)
{
    const wxString values[] = {
        wxString::FromUTF8("Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93"),
        wxString::FromUTF8("\xC3\xA9t\xC3\xA9"),             // first and last
        wxString::FromUTF8("\xF0\x9F\x8E\xB5 DejaVu Sans"), // outside the BMP
    };
    for (const wxString& value : values)
    {
        ASSERT_TRUE(settings.PutString("Settings", "font", value));
        EXPECT_EQ(settings.GetString("Settings", "font", ""), value);
        // The wxString's UTF-8 bytes are looked for in the raw file, with the CR LF line end after
        // them.
        const std::string utf8(value.utf8_str().data());
        EXPECT_NE(ReadFile(path).find("font=" + utf8 + "\r\n"), std::string::npos);
    }
}

TEST_F(CfgFileTest, InvalidUtf8ReadsAsEmpty)
{
    WriteFile(path, "[S]\nlatin1=caf\xE9\n");
    // Bytes that are not valid UTF-8 read back as an empty string, not as the default.
    EXPECT_EQ(settings.GetString("S", "latin1", "default"), "");

    // A value cut inside a multi-byte character when it is written.
    const wxString value = wxString(506, 'a') + wxString::FromUTF8("\xC3\xA9");
    EXPECT_TRUE(settings.PutString("S", "k", value));
    // Cut inside a character, the stored value is no longer valid UTF-8, so it reads back as empty
    // by the rule above.
    EXPECT_EQ(settings.GetString("S", "k", "default"), "");
}

TEST_F(CfgFileTest, PathOutsideAscii)
{
    // The file is created under the UTF-8 bytes of its name, so ReadFile with the same bytes finds
    // it.
    const std::string utf8Path = folder.File("r\xC3\xA9glages.ini");
    CfgFile accented(wxString::FromUTF8(utf8Path.c_str()));
    EXPECT_TRUE(accented.PutString("S", "k", "v"));
    EXPECT_EQ(ReadFile(utf8Path), "[S]\r\nk=v\r\n");
    EXPECT_EQ(accented.GetString("S", "k", ""), "v");
}

TEST_F(CfgFileTest, PutsReportFailure)
{
    // The folder "no" does not exist, so each put fails and returns false instead of reporting
    // success.
    CfgFile unreachable(wxString::FromUTF8(folder.File("no/such.ini").c_str()));
    EXPECT_FALSE(unreachable.PutString("S", "k", "v"));
    EXPECT_FALSE(unreachable.PutLong("S", "k", 1));
    EXPECT_FALSE(unreachable.PutBool("S", "k", true));
}

} // namespace
