// Reading settings files: syntax, quoting, matching, long lines, numbers,
// and the shared string routines.
#include "cfglite.h"
#include "settings_files.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace std::string_literals;
using settingsfiles::TempFolder;
using settingsfiles::Visible;
using settingsfiles::WriteFile;

namespace {

// The default passed to every read in the table; no file holds this text, so getting it back means
// the key was not found.
const char kMissing[] = "<missing>";

struct ReadCase
{
    const char* what;
    std::string file;
    const char* section; // nullptr: the nameless section
    const char* key;
    const char* expected; // kMissing: the default comes back
};

// GoogleTest finds this overload in the same namespace and prints the row's description for a
// failing parameter, instead of its raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.what; }

class ReadTable : public ::testing::TestWithParam<ReadCase>
{
protected:
    TempFolder folder;
};

// Every row writes its own file and reads it with a buffer of INI_BUFFERSIZE; the returned length
// must equal the bytes of the expected text without the NUL, and this holds for the default too.
TEST_P(ReadTable, GetStringFindsTheValue)
{
    const ReadCase& c = GetParam();
    const std::string path = folder.File("settings.ini");
    WriteFile(path, c.file);

    char buffer[INI_BUFFERSIZE];
    const int length = cfglite_GetString(c.section, c.key, kMissing, buffer,
                                         sizeof buffer, path.c_str());
    EXPECT_EQ(std::string(buffer), std::string(c.expected))
        << "file: " << Visible(c.file);
    EXPECT_EQ(length, static_cast<int>(std::strlen(c.expected)));
}

// These 511 bytes are the most that one read of a line takes in the LongLines rows: the rest of a
// longer line is read as a line of its own.
const std::string kLongPiece = "c=" + std::string(509, 'x'); // 511 bytes

// Section names match without case for ASCII letters only and compare other bytes exactly; blanks
// inside the brackets are part of the name. Only the first of two sections that match is searched,
// so j in the second one is not found. Any line starting with [ ends the section, even without a
// closing bracket.
INSTANTIATE_TEST_SUITE_P(
    Headers, ReadTable,
    ::testing::Values(
        ReadCase{"case-insensitive section", "[settings]\r\nx=1\r\n", "Settings", "x", "1"},
        ReadCase{"blanks inside brackets are part of the name", "[ Settings ]\nx=1\n", "Settings", "x", kMissing},
        ReadCase{"name with blanks found as spelled", "[ Settings ]\nx=1\n", " Settings ", "x", "1"},
        ReadCase{"text after the bracket ignored", "[Settings] ; note\nx=1\n", "Settings", "x", "1"},
        ReadCase{"header with leading blanks", "  \t[S]\nx=1\n", "S", "x", "1"},
        ReadCase{"only the first of two equal sections", "[S]\nk=1\n[s]\nk=2\nj=3\n", "S", "j", kMissing},
        ReadCase{"first of two equal sections wins", "[S]\nk=1\n[s]\nk=2\n", "S", "k", "1"},
        ReadCase{"non-ASCII letters are not case-folded", "[\xC3\x89t\xC3\xA9]\nk=1\n", "\xC3\xA9t\xC3\xA9", "k", kMissing},
        ReadCase{"non-ASCII section name", "[\xC3\xA9t\xC3\xA9]\nk=1\n", "\xC3\xA9t\xC3\xA9", "k", "1"},
        ReadCase{"unclosed bracket ends the section", "[S]\n[abc\nk=1\n", "S", "k", kMissing},
        ReadCase{"missing section", "[A]\nk=1\n", "B", "k", kMissing}));

// Keys before the first header belong to the nameless section, which a null or an empty section
// name both ask for.
INSTANTIATE_TEST_SUITE_P(
    NamelessSection, ReadTable,
    ::testing::Values(
        ReadCase{"first line, null section", "k=first\n[S]\nk=second\n", nullptr, "k", "first"},
        ReadCase{"first line, empty section", "k=first\n[S]\nk=second\n", "", "k", "first"},
        ReadCase{"named section still separate", "k=first\n[S]\nk=second\n", "S", "k", "second"},
        ReadCase{"key of a named section is not nameless", "[S]\nk=1\n", nullptr, "k", kMissing},
        ReadCase{"a bare bracket ends the nameless section", "x=0\n[\nk=1\n", nullptr, "k", kMissing}));

// The key ends at the first =, or at a colon when there is no =; lines without either, and lines
// whose first non-blank is ; or #, are passed over. The std::string literal suffix keeps the
// embedded NUL in the file text, so the line after it is really there to be read.
INSTANTIATE_TEST_SUITE_P(
    KeyLines, ReadTable,
    ::testing::Values(
        ReadCase{"blanks around the separator", "key = value\n", nullptr, "key", "value"},
        ReadCase{"tabs and control bytes are blanks", "\t\x01x\t=\t1\x02\t\r\n", nullptr, "x", "1"},
        ReadCase{"first = wins over an earlier colon", "a:b=c\n", nullptr, "a:b", "c"},
        ReadCase{"key before the colon is not there", "a:b=c\n", nullptr, "a", kMissing},
        ReadCase{"colon when there is no =", "a:b\n", nullptr, "a", "b"},
        ReadCase{"line without separator passed over", "toolbar\nx=1\n", nullptr, "toolbar", kMissing},
        ReadCase{"semicolon comment line", ";x=1\n#x=2\nx=3\n", nullptr, "x", "3"},
        ReadCase{"comment line with blanks before it", "  ;x=1\nx=3\n", nullptr, "x", "3"},
        ReadCase{"comment line is no key line", ";x=1\n#y=2\n", nullptr, ";x", kMissing},
        ReadCase{"key matched without case", "KeY=v\n", nullptr, "kEy", "v"},
        ReadCase{"longer key is another key", "keys=v\n", nullptr, "key", kMissing},
        ReadCase{"first of two lines of a key", "k=1\nk=2\n", nullptr, "k", "1"},
        ReadCase{"empty key never matches", "=1\n", nullptr, "", kMissing},
        ReadCase{"empty value is not the default", "k=\r\n", nullptr, "k", ""},
        ReadCase{"last line without line end", "a=1\nk=last", nullptr, "k", "last"},
        ReadCase{"NUL ends the text of a line", "x=1\0junk\ny=2\n"s, nullptr, "x", "1"},
        ReadCase{"line after a NUL is read", "x=1\0junk\ny=2\n"s, nullptr, "y", "2"}));

// An unquoted value is cut at the first ; or #, even with no blank before it. Inside quotes, both
// \" and "" stand for one quote. A quote that is never paired stops all cutting, so only trailing
// blanks go. Bytes above 127 are not blanks, whatever the signedness of char.
INSTANTIATE_TEST_SUITE_P(
    Values, ReadTable,
    ::testing::Values(
        ReadCase{"comment after blank", "x=1 ; note\n", nullptr, "x", "1"},
        ReadCase{"comment right after", "x=1#note\n", nullptr, "x", "1"},
        ReadCase{"quoted value keeps ; and #", "x=\"a;b#c\"  ; c\n", nullptr, "x", "a;b#c"},
        ReadCase{"quote pairs inside quotes", "x=\"a\\\"b\"\"c\"\n", nullptr, "x", "a\"b\"c"},
        ReadCase{"single quote reads as empty", "x=\"\n", nullptr, "x", ""},
        ReadCase{"empty quotes", "x=\"\" ; c\n", nullptr, "x", ""},
        ReadCase{"unquoted backslash-quote stays", "x=a\\\"b\n", nullptr, "x", "a\\\"b"},
        ReadCase{"quotes in the middle protect ;", "x=say \"hi;there\" now ; c\n", nullptr, "x", "say \"hi;there\" now"},
        ReadCase{"unpaired quote is never cut", "x=ab\"c ; d #e \t\r\n", nullptr, "x", "ab\"c ; d #e"},
        ReadCase{"pair does not open quotes", "x=a\"\"b;c\n", nullptr, "x", "a\"\"b"},
        ReadCase{"blanks inside quotes kept", "x=\"  a  \"\n", nullptr, "x", "  a  "},
        ReadCase{"non-ASCII first and last", "x=\xC3\xA9t\xC3\xA9\n", nullptr, "x", "\xC3\xA9t\xC3\xA9"},
        ReadCase{"non-ASCII is not a blank", "x= \xA0v\xA0 \n", nullptr, "x", "\xA0v\xA0"}));

// The first row expects the 509 bytes after "c=", and the "tail" piece is passed over as a line
// without a separator. The last two rows show that a second piece beginning with [ is read as a
// header.
INSTANTIATE_TEST_SUITE_P(
    LongLines, ReadTable,
    ::testing::Values(
        ReadCase{"value of a long line is its first piece", kLongPiece + "tail\nk=1\n", nullptr, "c", kLongPiece.c_str() + 2},
        ReadCase{"second piece is a line of its own", kLongPiece + "y=2\n", nullptr, "y", "2"},
        ReadCase{"second piece beginning with [ ends the section", "[S]\n" + kLongPiece + "[T\nk=1\n", "S", "k", kMissing},
        ReadCase{"second piece without [ does not", "[S]\n" + kLongPiece + "T]\nk=1\n", "S", "k", "1"}));

// The value and the default are both cut to the buffer size less one byte for the NUL, and the
// returned length counts the bytes kept: "hello" in 2 bytes is "h", length 1, and "default" in 4
// bytes is "def", length 3.
TEST(GetString, CutsValueAndDefaultToTheBuffer)
{
    TempFolder folder;
    const std::string path = folder.File("settings.ini");
    WriteFile(path, "x=hello\n");

    char two[2];
    EXPECT_EQ(cfglite_GetString(nullptr, "x", "d", two, sizeof two, path.c_str()), 1);
    EXPECT_STREQ(two, "h");

    char four[4];
    EXPECT_EQ(cfglite_GetString(nullptr, "y", "default", four, sizeof four, path.c_str()), 3);
    EXPECT_STREQ(four, "def");
}

TEST(GetString, LargeBufferIsNoOverlap)
{
    // The caller's 4096-byte buffer lies on the stack just above the line
    // that the value is read into; only the bytes read count as overlap.
    TempFolder folder;
    const std::string path = folder.File("settings.ini");
    WriteFile(path, "[S]\nx=\"quoted\"\ny=plain\n");
    char buffer[4096];
    // The returned 6 is the length without the quotes that were removed.
    EXPECT_EQ(cfglite_GetString("S", "x", "d", buffer, sizeof buffer, path.c_str()), 6);
    EXPECT_STREQ(buffer, "quoted");
    EXPECT_EQ(cfglite_GetString("S", "y", "d", buffer, sizeof buffer, path.c_str()), 5);
    EXPECT_STREQ(buffer, "plain");
    EXPECT_EQ(cfglite_GetString("S", "z", "dflt", buffer, sizeof buffer, path.c_str()), 4);
    EXPECT_STREQ(buffer, "dflt");
}

// The destination lies within maxlen bytes after the source, but past the four bytes a copy of
// "abc" reads. For every option the copy must not take this for overlap.
TEST(CopyString, DestinationAfterAShortSourceIsNoOverlap)
{
    for (int option : {CFG_NOQUOTES, CFG_ADDQUOTES, CFG_STRIPQUOTES})
    {
        char area[8192] = "abc";
        char* dest = area + 100; // inside maxlen bytes from the source, but
                                 // after everything the copy reads
        cfglite_CopyString(dest, area, 4096, option);
        EXPECT_STREQ(dest, option == CFG_ADDQUOTES ? "\"abc\"" : "abc") << option;
    }
}

// A destination that starts inside the source bytes still to be read stops the program in debug
// builds with a message containing "dest <= source"; EXPECT_DEBUG_DEATH only runs the call in
// builds without debug checks.
TEST(CopyStringDeathTest, RealOverlapIsAProgrammingError)
{
    char area[64] = "abcdef";
    EXPECT_DEBUG_DEATH(cfglite_CopyString(area + 2, area, 10, CFG_NOQUOTES),
                       "dest <= source");
}

// A missing file gives the default, with its length returned.
TEST(GetString, MissingFileGivesTheDefault)
{
    TempFolder folder;
    char buffer[16];
    EXPECT_EQ(cfglite_GetString("S", "x", "dflt", buffer, sizeof buffer,
                                folder.File("none.ini").c_str()),
              4);
    EXPECT_STREQ(buffer, "dflt");
}

// The null section stands for the nameless one, so the first zero comes from the null key; neither
// call writes to the buffer.
TEST(GetString, AbsentBufferOrKeyReturnsZeroUntouched)
{
    TempFolder folder;
    const std::string path = folder.File("settings.ini");
    WriteFile(path, "x=1\n");
    char buffer[8] = "keep";
    EXPECT_EQ(cfglite_GetString(nullptr, nullptr, "d", buffer, sizeof buffer, path.c_str()), 0);
    EXPECT_STREQ(buffer, "keep");
    EXPECT_EQ(cfglite_GetString(nullptr, "x", "d", nullptr, 8, path.c_str()), 0);
}

// --- numbers -------------------------------------------------------------

struct LongCase
{
    const char* line; // nullptr: the key is missing
    cfglite_long expected;
};

// The base is 16 when the second byte is x or X, else 10, and reading stops at the first byte that
// is not a digit of that base. For example, "9x" is read in base 16 and stops at x, giving 9.
// "-0x10" is read in base 10 as "-0" and gives 0. Text with no digits gives 0, not the default.
// Results outside 32 bits saturate, so 0xFFFFFFFF gives INT32_MAX.
TEST(GetLong, BaseRuleAndSaturation)
{
    const cfglite_long kDefault = -77;
    const LongCase cases[] = {
        {"0x1F", 31},
        {"0X10", 16},
        {"1F", 1},
        {"12abc", 12},
        {"-5", -5},
        {"abc", 0},
        {"", kDefault},
        {nullptr, kDefault},
        {"9x", 9},           // base 16 by its second byte
        {"-0x10", 0},        // base 10: "-0" then "x"
        {"\"42\"", 42},      // quotes are removed before converting
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"2147483648", INT32_MAX},
        {"-2147483649", INT32_MIN},
        {"0xFFFFFFFF", INT32_MAX},
        {"99999999999999999999999999", INT32_MAX},
        {"-99999999999999999999999999", INT32_MIN},
    };
    TempFolder folder;
    const std::string path = folder.File("settings.ini");
    for (const LongCase& c : cases)
    {
        // A null line writes only the [N] header, so the key is missing and the default is
        // expected.
        WriteFile(path, c.line ? "[N]\r\nn=" + std::string(c.line) + "\r\n" : "[N]\r\n");
        EXPECT_EQ(cfglite_GetLong("N", "n", kDefault, path.c_str()), c.expected)
            << (c.line ? c.line : "(missing)");
    }
    EXPECT_EQ(cfglite_GetLong("N", "n", 5, folder.File("none.ini").c_str()), 5);
}

TEST(GetLong, ReadsOnlyTheFirst63Bytes)
{
    TempFolder folder;
    const std::string path = folder.File("settings.ini");
    // 63 zeros, then a digit that a longer buffer would have read.
    WriteFile(path, "n=" + std::string(63, '0') + "7\n");
    // Only the 63 zeros are read, so the trailing 7 is never seen and the result is 0.
    EXPECT_EQ(cfglite_GetLong(nullptr, "n", -1, path.c_str()), 0);
}

// --- FindKey -------------------------------------------------------------

TEST(FindKey, ReportsTheLineStartAndLeavesTheStreamAfterTheLine)
{
    TempFolder folder;
    const std::string path = folder.File("settings.ini");
    // "a=1\r\n" and "[S]\r\n" take 5 bytes each and ";c\r\n" takes 4, so the key line starts at
    // byte 14. The key line is 12 bytes long, so the stream should stand at 26, with the 5 bytes
    // of "next\n" left.
    WriteFile(path, "a=1\r\n[S]\r\n;c\r\n  key = v \r\nnext\n");
    // Binary mode keeps each CR, so ftell offsets equal the byte counts above.
    FILE* fp = std::fopen(path.c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    char buffer[INI_BUFFERSIZE];
    long linePos = -1;
    // Section and key are both found without case, the return value is 1, and the value is trimmed
    // to "v".
    ASSERT_EQ(cfglite_FindKey(fp, "s", "KEY", buffer, sizeof buffer, &linePos), 1);
    EXPECT_STREQ(buffer, "v");
    EXPECT_EQ(linePos, 14);
    EXPECT_EQ(std::ftell(fp), 14 + 12);
    char rest[8] = {};
    EXPECT_EQ(std::fread(rest, 1, sizeof rest - 1, fp), 5u);
    EXPECT_STREQ(rest, "next\n");
    std::fclose(fp);
}

// --- string routines -----------------------------------------------------

struct CopyCase
{
    const char* source;
    size_t maxlen;
    int option;
    const char* expected;
};

// maxlen counts the NUL. CFG_STRIPQUOTES turns \" and "" into one quote and keeps a lone
// backslash. CFG_ADDQUOTES escapes only quotes and always keeps the closing quote, so a cut drops
// whole characters. For "ab\"c" with 7 bytes, the quoted, escaped "ab\"" takes 6 bytes plus the
// NUL, while 6 bytes leave no room for the escape. When maxlen is 2, too short to quote, the text
// is copied plain.
TEST(CopyString, QuoteOptionsAndCuts)
{
    const CopyCase cases[] = {
        {"abc", 10, CFG_NOQUOTES, "abc"},
        {"abcdef", 4, CFG_NOQUOTES, "abc"},
        {"abc", 1, CFG_NOQUOTES, ""},
        {"a\\\"b\"\"c", 20, CFG_STRIPQUOTES, "a\"b\"c"},
        {"a\\b", 20, CFG_STRIPQUOTES, "a\\b"},
        {"\\\"\\\"\\\"", 3, CFG_STRIPQUOTES, "\"\""},
        {"abc", 10, CFG_ADDQUOTES, "\"abc\""},
        {"", 10, CFG_ADDQUOTES, "\"\""},
        {"a\"b", 10, CFG_ADDQUOTES, "\"a\\\"b\""},
        {"a\\b", 10, CFG_ADDQUOTES, "\"a\\b\""},
        {"abcdef", 5, CFG_ADDQUOTES, "\"ab\""},
        {"ab\"c", 6, CFG_ADDQUOTES, "\"ab\""},     // no room for \" : stop
        {"ab\"c", 7, CFG_ADDQUOTES, "\"ab\\\"\""}, // room for \" exactly
        {"abc", 2, CFG_ADDQUOTES, "a"},            // too short to quote
    };
    for (const CopyCase& c : cases)
    {
        char dest[32];
        // The '*' fill shows that no byte past maxlen was written, and the length check shows that
        // the NUL fitted.
        std::memset(dest, '*', sizeof dest);
        EXPECT_EQ(cfglite_CopyString(dest, c.source, c.maxlen, c.option), dest);
        EXPECT_STREQ(dest, c.expected) << c.source << " maxlen " << c.maxlen;
        EXPECT_LT(std::strlen(dest), c.maxlen);
        // Nothing is written past maxlen bytes.
        EXPECT_EQ(dest[c.maxlen], '*') << c.source;
    }
}

TEST(CopyString, CopiesInPlace)
{
    char text[] = "a\\\"b";
    // Stripping only shortens the text, so copying onto the same buffer never writes ahead of what
    // is still to be read.
    cfglite_CopyString(text, text, sizeof text, CFG_STRIPQUOTES);
    EXPECT_STREQ(text, "a\"b");
}

// A row for cfglite_CleanValue: quotes is the copy option it reports, CFG_STRIPQUOTES for a quoted
// value and CFG_NOQUOTES otherwise.
struct CleanCase
{
    const char* value;
    const char* expected; // the text the caller then copies
    int quotes;
};

// For a quoted value, CleanValue returns the text between the first and the last quote with
// escapes still in place, such as a""b, and leaves unescaping to the copy. Outside quotes a
// backslash does not protect ;, so "a\";b" is cut to a\".
TEST(CleanValue, CutsTrimsAndUnquotes)
{
    const CleanCase cases[] = {
        {"1 ; note", "1", CFG_NOQUOTES},
        {"x\t \r\n", "x", CFG_NOQUOTES},
        {"\"a;b\" ; c", "a;b", CFG_STRIPQUOTES},
        {"\"", "", CFG_STRIPQUOTES},
        {"\"\"", "", CFG_STRIPQUOTES},
        {"\"a\"\"b\";c", "a\"\"b", CFG_STRIPQUOTES},
        {"ab\"c;d ", "ab\"c;d", CFG_NOQUOTES},
        {"a\\\";b", "a\\\"", CFG_NOQUOTES},
        {"\"a\" b \"c\"", "a\" b \"c", CFG_STRIPQUOTES},
        {"", "", CFG_NOQUOTES},
        {"#", "", CFG_NOQUOTES},
    };
    for (const CleanCase& c : cases)
    {
        // CleanValue takes a non-const pointer, so each case gets a writable copy with its NUL,
        // and quotes starts at -1 so that a call which never set it fails.
        std::vector<char> text(c.value, c.value + std::strlen(c.value) + 1);
        int quotes = -1;
        const char* result = cfglite_CleanValue(text.data(), &quotes);
        EXPECT_STREQ(result, c.expected) << Visible(c.value);
        EXPECT_EQ(quotes, c.quotes) << Visible(c.value);
    }
}

TEST(SkipBlanks, StopAtNonBlankBytesAndBounds)
{
    // Byte by byte the text is space, tab, 0x01, 'a', 0xA0, space, tab, CR, LF: the leading blanks
    // end at index 3, and skipping back from the end stops just after 0xA0, at index 5.
    const char text[] = " \t\x01" "a\xA0 \t\r\n";
    EXPECT_EQ(cfglite_SkipLeading(text), text + 3);
    const char* end = text + std::strlen(text);
    EXPECT_EQ(cfglite_SkipTrailing(end, text), text + 5);
    const char blanks[] = "  ";
    // On text that is all blanks, SkipLeading reaches the end and SkipTrailing reaches the start.
    EXPECT_EQ(cfglite_SkipLeading(blanks), blanks + 2);
    EXPECT_EQ(cfglite_SkipTrailing(blanks + 2, blanks), blanks);
}

} // namespace
