// Time stamps, SYLT encoding and SYLT decoding into both LRC text forms.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "tagbytes.h"
#include "textbuffer.h"

using namespace tagbytes;

namespace {

// ---------------------------------------------------------------------------
// Time stamps

TEST(ParseTime, ValidStamps)
{
    struct Case {
        const char* stamp;
        int32_t msec;
    } cases[] = {
        {"[01:02.5]", 62500},
        {"<1:2>", 62000},
        {"[00:00.123456]", 123},
        {"[00:01.]", 1000},
        {"[00 : 01 ]", 1000},
        {"[00:01.50 ]", 1500}, // a blank after the fraction
        {"[00:+5]", 5000},
        {"[00:59]", 59000},
        {"[00:60.00]", 60000},
        {"[01:-5.00]", 55000},  // negative seconds, but not a negative time
        {"[01:-60.00]", 0},
        {"[0:]", 0},
        {"[00:01.05]", 1050},
        {"[100:00.00]", 6000000},
        {"[00:01.50]trailing text", 1500},
        {"[35791:23.647]", INT32_MAX},
        {"[000000000000000001:00]", 60000}, // leading zeros are no overflow
        {"[35791:23.64]", INT32_MAX - 7},   // the written form, near the largest time
        {"<000123:04.56>", 7384560},
    };
    for (const Case& c : cases) {
        int32_t msec = -1;
        EXPECT_EQ(sylt_ParseTime(c.stamp, &msec), 1) << c.stamp;
        EXPECT_EQ(msec, c.msec) << c.stamp;
        EXPECT_EQ(sylt_ParseTime(c.stamp, nullptr), 1) << c.stamp;
    }
}

TEST(ParseTime, InvalidStampsStoreNothing)
{
    const char* cases[] = {
        "[00:60]",        "[00:-5]",         "[ 00:01]",       "[00:01. 5]",
        "[00:01.00>",     "[]",              "<>",             "[ab:cd]",
        "00:01",          "[00:01",          "[00;01]",        "",
        "[35791:23.648]",                    // one millisecond past the largest time
        "[99999999999:00]",                  // minutes that do not fit
        "[00:99999999999.00]",               // seconds that do not fit
        "[00:-99999999999.00]",
        "[0:-2147484.00]",                   // a negative time below the smallest
        // a SYLT time is never negative
        "[00:-5.00]",     "<00:-5.00>",      "[00:-1.]",       "[01:-61.00]x",
        "[00 : -5.00 ]",  "[00:-00001.99]",
        "[35791:23.65]",                     // the written form past the largest time
        "[00:01.00>",                        // the written form, wrong closing byte
    };
    for (const char* stamp : cases) {
        int32_t msec = 4242;
        EXPECT_EQ(sylt_ParseTime(stamp, &msec), 0) << stamp;
        EXPECT_EQ(msec, 4242) << stamp;
        EXPECT_EQ(sylt_ParseTime(stamp, nullptr), 0) << stamp;
    }
}

// ---------------------------------------------------------------------------
// Encoding

struct Lrc {
    ID3INFO id3{};
    explicit Lrc(const std::string& text, int flags = 0, int version = 4)
    {
        id3.lrc = strdup(text.c_str());
        id3.flags = uint8_t(flags);
        id3.version = uint8_t(version);
    }
    ~Lrc() { sylt_Close(&id3); }
    Bytes sylt() const { return Bytes(reinterpret_cast<const char*>(id3.sylt), id3.syltsize); }
};

TEST(FromLrc, EntriesOfTheWorkedExamples)
{
    struct Case {
        const char* text;
        std::vector<Entry> entries;
    } cases[] = {
        {"[00:01.00]Hello<00:01.50> world", {{"Hello", 1000}, {" world", 1500}}},
        {"Intro [00:01.00]Hello", {{"Intro Hello", 1000}}},
        {"[00:01.00][]x", {{"", 1000}, {"x", SYLT_NOTIME}}},
        {"[00:01.00]a<>", {{"a", 1000}, {"", SYLT_NOTIME}}},
        {"[]abc", {{"abc", SYLT_NOTIME}}},
        {"[00:01.00]I <3 you", {{"I <3 you", 1000}}},
        {"[00:01.00][chorus]", {{"[chorus]", 1000}}},
        {"", {}},
        {"\n[00:01.00]Hel<00:01.50>lo\n", {{"\nHel", 1000}, {"lo\n", 1500}}},
    };
    for (const Case& c : cases) {
        Lrc lrc(c.text);
        ASSERT_EQ(sylt_FromLrc(&lrc.id3), 1) << c.text;
        EXPECT_EQ(lrc.sylt(), syltData(c.entries)) << c.text;
    }
}

TEST(FromLrc, TimesFollowTheSyncsafeSwitch)
{
    Lrc plain("[00:01.00]x", 0x00);
    ASSERT_EQ(sylt_FromLrc(&plain.id3), 1);
    EXPECT_EQ(plain.sylt().substr(plain.sylt().size() - 4), Bytes("\x00\x00\x03\xE8", 4));
    Lrc safe("[00:01.00]x", 0x80);
    ASSERT_EQ(sylt_FromLrc(&safe.id3), 1);
    EXPECT_EQ(safe.sylt().substr(safe.sylt().size() - 4), Bytes("\x00\x00\x07\x68", 4));
}

TEST(FromLrc, EncodingByteDeclaresUtf8WhereVersion4AllowsIt)
{
    struct Case {
        const char* text;
        int version;
        char encoding;
    } cases[] = {
        {"[00:01.00]plain ascii", 4, 0},
        {"[00:01.00]Caf\xC3\xA9", 4, 3},
        {"[00:01.00]Caf\xC3\xA9", 0, 3}, // no tag yet: the new tag is version 4
        {"[00:01.00]Caf\xC3\xA9", 3, 0}, // version 3 has no UTF-8 code: Latin-1
        {"[00:01.00]Caf\xC3\xA9", 2, 0},
        {"[00:01.00]\xE2\x99\xAB", 3, 1}, // beyond Latin-1: UTF-16
        {"[00:01.00]\xE2\x99\xAB", 2, 1},
        {"[00:01.00]Caf\xE9", 3, 0},
        {"[00:01.00]Caf\xE9", 4, 0},     // Latin-1 is not UTF-8
        {"[00:01.00]\xC3", 4, 0},        // cut sequence
        {"[00:01.00]\xED\xA0\x80", 4, 0}, // encoded surrogate
        {"[00:01.00]\xF0\x9F\x8E\xB5", 4, 3},
    };
    for (const Case& c : cases) {
        Lrc lrc(c.text, 0, c.version);
        ASSERT_EQ(sylt_FromLrc(&lrc.id3), 1);
        EXPECT_EQ(lrc.id3.sylt[0], c.encoding) << c.text << " v" << c.version;
    }
}

TEST(FromLrc, Version3TextsAreLatin1OrUtf16)
{
    // Readers of a v2.3 tag take encoding 0 as ISO-8859-1 and know no UTF-8:
    // the texts are converted, the descriptor and every syllable alike.
    Lrc latin("[00:01.00]Caf\xC3\xA9<00:02.00> x", 0, 3);
    ASSERT_EQ(sylt_FromLrc(&latin.id3), 1);
    EXPECT_EQ(latin.sylt(), bytes("\x00" "eng" "\x02\x01" "Quillmont Versella\x00"
                                  "Caf\xE9\x00" "\x00\x00\x03\xE8"
                                  " x\x00" "\x00\x00\x07\xD0"));

    Lrc wide("[00:01.00]\xE2\x99\xAB<00:02.00>", 0, 3);
    ASSERT_EQ(sylt_FromLrc(&wide.id3), 1);
    EXPECT_EQ(wide.sylt(), bytes("\x01" "eng" "\x02\x01") +
                               utf16(u"Quillmont Versella", false, true) + z16() +
                               utf16(u"\u266B", false, true) + z16() + plain32(1000) +
                               utf16(u"", false, true) + z16() + plain32(2000));

    // a character outside the basic plane takes a surrogate pair
    struct Pair {
        const char* utf8;
        Bytes utf16;
    } pairs[] = {
        {"\xF0\x9F\x8E\xB5", Bytes("\xFF\xFE\x3C\xD8\xB5\xDF\x00\x00", 8)}, // U+1F3B5
        {"\xF0\x9F\x8F\xBF", Bytes("\xFF\xFE\x3C\xD8\xFF\xDF\x00\x00", 8)}, // U+1F3FF
    };
    for (const Pair& p : pairs) {
        Lrc pair(std::string("[00:01.00]") + p.utf8, 0, 2);
        ASSERT_EQ(sylt_FromLrc(&pair.id3), 1);
        EXPECT_EQ(pair.sylt().substr(6 + 40, 8), p.utf16) << p.utf8;
    }
}

template <typename Text>
Text repeated(const Text& piece, int times)
{
    Text text;
    for (int i = 0; i < times; i++)
        text += piece;
    return text;
}

TEST(FromLrc, LongTextsAreConvertedWhole)
{
    // Converted text is written in pieces; characters on either side of a
    // piece's end must arrive whole and in order.
    const std::string note = "\xF0\x9F\x8E\xB5";
    const std::u16string note16 = u"\U0001F3B5"; // a surrogate pair
    struct Case {
        const char* what;
        std::string text;
        Bytes converted; // the syllable's text in the frame, terminator included
    } cases[] = {
        {"pair after 126 units", std::string(126, 'a') + note + "b",
         utf16(std::u16string(126, u'a') + note16 + u"b", false, true) + z16()},
        {"pair after 127 units", std::string(127, 'a') + note + "b",
         utf16(std::u16string(127, u'a') + note16 + u"b", false, true) + z16()},
        {"pairs only", repeated(note, 100), utf16(repeated(note16, 100), false, true) + z16()},
        {"ISO-8859-1", repeated(std::string("\xC3\xA9"), 600), Bytes(600, '\xE9') + '\0'},
    };
    for (const Case& c : cases) {
        Lrc lrc("[00:01.00]" + c.text, 0, 3);
        ASSERT_EQ(sylt_FromLrc(&lrc.id3), 1) << c.what;
        const bool wide = lrc.id3.sylt[0] == 1;
        const Bytes descriptor = wide ? utf16(u"Quillmont Versella", false, true) + z16()
                                      : bytes("Quillmont Versella\x00");
        EXPECT_EQ(lrc.sylt().substr(6), descriptor + c.converted + plain32(1000)) << c.what;
    }
}

// Random LRC texts in the form the decoder writes back: every line starts
// with a line stamp, words carry word stamps, empty stamps mixed in.
std::string randomLrc(std::mt19937& rng)
{
    static const char* words[] = {"la", " la", "-di", "da", " ", "\xC3\xA9t\xC3\xA9", "I <3", "[x]",
                                  "_u", "#h", "a\tb", "\xE2\x99\xAB", "\xF0\x9F\x8E\xB5"};
    std::uniform_int_distribution<int> lines(0, 6), wordsPerLine(1, 5), pick(0, 12),
        time(0, 600000), empty(0, 9);
    std::string text;
    for (int l = lines(rng); l > 0; l--) {
        for (int w = wordsPerLine(rng), first = 1; w > 0; w--, first = 0) {
            char stamp[32];
            int t = time(rng) / 10 * 10;
            if (empty(rng) == 0)
                snprintf(stamp, sizeof stamp, first ? "[]" : "<>");
            else
                snprintf(stamp, sizeof stamp, first ? "[%02d:%02d.%02d]" : "<%02d:%02d.%02d>",
                         t / 60000, t / 1000 % 60, t % 1000 / 10);
            text += stamp;
            text += words[pick(rng)];
        }
        text += "\n";
    }
    return text;
}

TEST(FromLrc, FillsExactlyTheComputedSizeAndDecodesBack)
{
    std::mt19937 rng(20261217);
    for (int i = 0; i < 500; i++) {
        const std::string text = randomLrc(rng);
        for (int flags : {0x00, 0x80}) {
            // versions 2 and 3 convert the text, to Latin-1 or UTF-16
            for (int version : {2, 3}) {
                Lrc other(text, flags, version);
                ASSERT_EQ(sylt_FromLrc(&other.id3), 1);
                ASSERT_EQ(sylt_ToLrc(&other.id3, LRC_FILE), 1) << text;
                EXPECT_EQ(std::string(other.id3.lrc), text) << "version " << version;
            }
            Lrc lrc(text, flags);
            ASSERT_EQ(sylt_FromLrc(&lrc.id3), 1);
            // header, then per syllable its text, a NUL and 4 time bytes
            size_t stamps = 0, textBytes = 0;
            for (const char* p = text.c_str(); *p;) {
                int32_t ms;
                if (sylt_ParseTime(p, &ms)) {
                    stamps++;
                    p = strpbrk(p, "]>") + 1;
                } else if ((p[0] == '[' && p[1] == ']') || (p[0] == '<' && p[1] == '>')) {
                    stamps++;
                    p += 2;
                } else {
                    textBytes++;
                    p++;
                }
            }
            EXPECT_EQ(size_t(lrc.id3.syltsize), 6 + 19 + textBytes + 5 * stamps);

            ASSERT_EQ(sylt_ToLrc(&lrc.id3, LRC_FILE), 1) << text;
            EXPECT_EQ(std::string(lrc.id3.lrc), text) << "flags " << flags;
            EXPECT_EQ(txtbuf_Get(), nullptr);
        }
    }
}

// ---------------------------------------------------------------------------
// Decoding

struct Frame {
    ID3INFO id3{};
    explicit Frame(const Bytes& data, int flags = 0)
    {
        id3.sylt = static_cast<unsigned char*>(malloc(data.size() + 1));
        memcpy(id3.sylt, data.data(), data.size());
        id3.syltsize = int32_t(data.size());
        id3.flags = uint8_t(flags);
    }
    ~Frame() { sylt_Close(&id3); }
    std::string decode(int mode)
    {
        free(id3.lrc);
        id3.lrc = nullptr;
        EXPECT_EQ(sylt_ToLrc(&id3, mode), 1);
        EXPECT_EQ(txtbuf_Get(), nullptr);
        return id3.lrc ? id3.lrc : "(null)";
    }
};

TEST(ToLrc, PrintedTimesRoundToHundredths)
{
    struct Case {
        int32_t msec;
        const char* printed;
    } cases[] = {
        {994, "00:00.99"},     {995, "00:01.00"},        {1999, "00:02.00"},
        {59995, "01:00.00"},   {61005, "01:01.01"},      {6000000, "100:00.00"},
        {-5000, "00:-5.00"},   {0, "00:00.00"},          {INT32_MAX - 1, "35791:23.65"},
        // negative times print each field with its own sign, as "%02d" does
        {-61005, "-1:-1.00"},  {-994, "00:00.-98"},      {-16, "00:00.-1"},
        {-3600000, "-60:00.00"}, {INT32_MIN, "-35791:-23.-64"},
    };
    for (const Case& c : cases) {
        Frame f(syltData({{"x", c.msec}}));
        EXPECT_EQ(f.decode(LRC_ROWS), std::string("[") + c.printed + "]x") << c.msec;
    }
}

TEST(ToLrc, WorkedExamples)
{
    // as the editor's save writes a frame: line breaks lead the syllables
    // (and lrcmerge now): line breaks lead the syllables. The file form
    // moves the first one to the end, so that the LRC file's lines end with
    // their line feeds, as they did in the file that was merged.
    Frame editor(syltData({{"\nHel", 1000}, {"lo", 1500}, {" world", 2000}, {"\nNext", 3000}}));
    EXPECT_EQ(editor.decode(LRC_FILE), "[00:01.00]Hel<00:01.50>lo<00:02.00> world\n[00:03.00]Next\n");
    EXPECT_EQ(editor.decode(LRC_ROWS),
              "\n[00:01.00]Hel\n[00:01.50]_lo\n[00:02.00] world\n[00:03.00]Next");
    // as lrcmerge used to write one: the line break ends the last syllable
    Frame merge(syltData({{"Hel", 1000}, {"lo", 1500}, {" world\n", 2000}, {"Next", 3000}}));
    EXPECT_EQ(merge.decode(LRC_FILE), "[00:01.00]Hel<00:01.50>lo<00:02.00> world\n[00:03.00]Next");
    EXPECT_EQ(merge.decode(LRC_ROWS),
              "[00:01.00]Hel\n[00:01.50]_lo\n[00:02.00] world\n[00:03.00]Next");
}

TEST(ToLrc, LineStartsAndMarkers)
{
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        const char* file;
        const char* rows;
    } cases[] = {
        {"empty stamps", {{"a", SYLT_NOTIME}, {"b", SYLT_NOTIME}}, "[]a<>b", "[]a\n[]_b"},
        {"empty text never ends a line", {{"a\n", 1000}, {"", 1500}, {"b", 2000}},
         "[00:01.00]a\n[00:01.50]<00:02.00>b", "[00:01.00]a\n[00:01.50]#\n[00:02.00]_b"},
        {"CR LF ends a line, lone CR does not", {{"a\r\n", 0}, {"b\r", 10}, {"c", 20}},
         "[00:00.00]a\r\n[00:00.01]b\r<00:00.02>c", "[00:00.00]a\r\n[00:00.01]b\r\n[00:00.02]_c"},
        {"underscore continuation gets the marker", {{"a", 0}, {"_x", 1500}},
         "[00:00.00]a<00:01.50>_x", "[00:00.00]a\n[00:01.50]__x"},
        {"blank and dash continuations get none", {{"a", 0}, {" b", 10}, {"-c", 20}},
         "[00:00.00]a<00:00.01> b<00:00.02>-c", "[00:00.00]a\n[00:00.01] b\n[00:00.02]-c"},
        {"a continuation beginning with a tab, another control byte or a hash",
         {{"Hel", 0}, {"lo", 10}, {"\tworld", 20}, {"\x01x", 30}, {"#y", 40}},
         "[00:00.00]Hel<00:00.01>lo<00:00.02>\tworld<00:00.03>\x01x<00:00.04>#y",
         "[00:00.00]Hel\n[00:00.01]_lo\n[00:00.02]_\tworld\n[00:00.03]_\x01x\n[00:00.04]_#y"},
        {"an empty continuation gets none", {{"a", 0}, {"", 10}, {"", SYLT_NOTIME}},
         "[00:00.00]a<00:00.01><>", "[00:00.00]a\n[00:00.01]\n[]"},
        {"a line start beginning with a hash", {{"#1 ", 0}, {"hit", 10}, {"\n#2", 20}},
         "[00:00.00]#1 <00:00.01>hit\n[00:00.02]#2",
         "[00:00.00]##1 \n[00:00.01]_hit\n[00:00.02]##2"},
        {"a line that holds only a time", {{"\nA", 0}, {"\n", 11000}, {"\nEnd", 12000}},
         "[00:00.00]A\n[00:11.00]\n[00:12.00]End\n",
         "\n[00:00.00]A\n[00:11.00]#\n[00:12.00]End"},
        // as the editor and lrcmerge write [00:01.00]<00:01.50>y
        {"a line feed alone starts a line that goes on",
         {{"\nA", 0}, {"\n", 1000}, {"y", 1500}, {"\nEnd", 2000}},
         "[00:00.00]A\n[00:01.00]<00:01.50>y\n[00:02.00]End\n",
         "\n[00:00.00]A\n[00:01.00]#\n[00:01.50]_y\n[00:02.00]End"},
        {"the first syllable a line feed alone", {{"\n", 0}, {"y", 10}},
         "[00:00.00]<00:00.01>y\n", "\n[00:00.00]#\n[00:00.01]_y"},
        {"empty line starts: the first syllable, and one after a line's end",
         {{"", 0}, {"x\n", 10}, {"", 20}},
         "[00:00.00]<00:00.01>x\n[00:00.02]", "[00:00.00]#\n[00:00.01]_x\n[00:00.02]#"},
        {"a line start beginning with a tab needs no mark", {{"\n\tx", 0}},
         "[00:00.00]\tx\n", "\n[00:00.00]\tx"},
        {"inner line break splits a row", {{"a\nb", 0}}, "[00:00.00]a\nb", "[00:00.00]a\nb"},
        {"line start with a leading blank", {{" x", 0}, {"\n-y", 10}, {"\n_z", 20}},
         "[00:00.00] x\n[00:00.01]-y\n[00:00.02]_z", "[00:00.00]# x\n[00:00.01]#-y\n[00:00.02]#_z"},
        {"leading CR and LF each stand alone", {{"x", 0}, {"\r\ny", 10}}, "[00:00.00]x\r\n[00:00.01]y",
         "[00:00.00]x\r\n[00:00.01]y"},
        {"the first line's CR LF moves to the end", {{"\r\nx", 0}}, "[00:00.00]x\n",
         "\r\n[00:00.00]x"},
        {"only the first line feed moves", {{"\n\nx", 0}}, "\n[00:00.00]x\n", "\n\n[00:00.00]x"},
        {"no entries", {}, "", ""},
    };
    for (const Case& c : cases) {
        Frame f(syltData(c.entries));
        EXPECT_EQ(f.decode(LRC_FILE), c.file) << c.what;
        EXPECT_EQ(f.decode(LRC_ROWS), c.rows) << c.what;
    }
}

TEST(ToLrc, SyncsafeTimesAndEmptyStampsSurviveTheSwitch)
{
    Frame f(syltData({}) + "a" + Bytes(1, '\0') + Bytes("\x00\x00\x07\x68", 4) + Bytes(1, '\0') +
                Bytes("\x7F\x7F\x7F\x7F", 4),
            0x80);
    EXPECT_EQ(f.decode(LRC_FILE), "[00:01.00]a<>");

    // and through the encoder: an empty stamp comes back as an empty stamp
    Lrc lrc("[00:01.00]a<>b", 0x80);
    ASSERT_EQ(sylt_FromLrc(&lrc.id3), 1);
    ASSERT_EQ(sylt_ToLrc(&lrc.id3, LRC_FILE), 1);
    EXPECT_STREQ(lrc.id3.lrc, "[00:01.00]a<>b");
}

TEST(ToLrc, InvalidFramesLeaveLrcAndBufferAlone)
{
    const Bytes good = syltData({{"abc", 1000}});
    const Bytes cases[] = {
        Bytes("\x00" "eng\x02\x01", 6),                  // 6 bytes or less
        Bytes("\x00" "eng\x02\x01" "Quillmont", 15),     // descriptor without terminator
        good.substr(0, good.size() - 1),                 // last time byte missing
        good.substr(0, good.size() - 5),                 // text without terminator
        Bytes("\x01" "eng\x02\x01" "\xFF\xFE\x41", 9),   // UTF-16 descriptor unterminated
        syltData({}, false, 1, Bytes("\xFF\xFE", 2) + Bytes(1, '\0')) + "\x41" + Bytes(1, '\0') +
            "\x00\x00\x00\x01", // UTF-16 entry whose terminator is a single byte
    };
    for (const Bytes& data : cases) {
        Frame f(data);
        f.id3.lrc = strdup("kept");
        EXPECT_EQ(sylt_ToLrc(&f.id3, LRC_FILE), 0);
        EXPECT_STREQ(f.id3.lrc, "kept");
        EXPECT_EQ(txtbuf_Get(), nullptr);
    }
    // a frame that ends right after the descriptor is valid and empty
    Frame empty(syltData({}));
    EXPECT_EQ(empty.decode(LRC_FILE), "");
}

TEST(ToLrc, Utf16Frames)
{
    // a mark on every entry (little-endian), as many taggers write them
    const Bytes le = Bytes("\x01" "eng\x02\x01", 6) + utf16(u"", false, true) + z16() +
                     utf16(u"Caf\u00E9", false, true) + z16() + plain32(1000) +
                     utf16(u" \u266B\nx", false, true) + z16() + plain32(1500) +
                     utf16(u"\U0001F3B5", false, true) + z16() + plain32(2000);
    Frame marked(le);
    EXPECT_EQ(marked.decode(LRC_FILE),
              "[00:01.00]Caf\xC3\xA9<00:01.50> \xE2\x99\xAB\nx<00:02.00>\xF0\x9F\x8E\xB5");
    EXPECT_EQ(marked.decode(LRC_ROWS),
              "[00:01.00]Caf\xC3\xA9\n[00:01.50] \xE2\x99\xAB\nx\n[00:02.00]_\xF0\x9F\x8E\xB5");

    // a mark on the descriptor only: the entries follow its order
    const Bytes descriptorOnly = Bytes("\x01" "eng\x02\x01", 6) + utf16(u"desc", false, true) +
                                 z16() + utf16(u"Hi", false, false) + z16() + plain32(1000) +
                                 utf16(u"\nYo", false, false) + z16() + plain32(2000);
    Frame unmarked(descriptorOnly);
    EXPECT_EQ(unmarked.decode(LRC_FILE), "[00:01.00]Hi\n[00:02.00]Yo");

    // encoding byte 2: big-endian without marks; an unpaired surrogate
    const std::u16string broken = {u'a', char16_t(0xD800), u'b'};
    const Bytes be = Bytes("\x02" "eng\x02\x01", 6) + z16() + utf16(broken, true, false) + z16() +
                     plain32(0);
    Frame bigEndian(be);
    EXPECT_EQ(bigEndian.decode(LRC_ROWS), "[00:00.00]a\xEF\xBF\xBD" "b");
}

TEST(ToLrc, TextComesOutAsUtf8)
{
    struct Case {
        const char* what;
        Bytes data;
        const char* file;
    } cases[] = {
        {"UTF-8 declared", syltData({{"Caf\xC3\xA9", 1000}}, false, 3), "[00:01.00]Caf\xC3\xA9"},
        // this system's earlier frames: UTF-8 under encoding 0
        {"UTF-8 under encoding 0", syltData({{"Caf\xC3\xA9", 1000}}, false, 0),
         "[00:01.00]Caf\xC3\xA9"},
        {"ISO-8859-1", syltData({{"Caf\xE9", 1000}, {" \xFC", 2000}}, false, 0),
         "[00:01.00]Caf\xC3\xA9<00:02.00> \xC3\xBC"},
        // ASCII texts before the first ISO-8859-1 text read the same either way
        {"ASCII, then ISO-8859-1", syltData({{"Hi", 1000}, {" \xFC", 2000}}, false, 0),
         "[00:01.00]Hi<00:02.00> \xC3\xBC"},
        // read again as ISO-8859-1 from the first text, whose line feed
        // still moves to the end of the lyrics
        {"mixed, line feed first",
         syltData({{"\n\xC3\xA9", 1000}, {"\xE9", 2000}, {"\nx", 3000}}, false, 0),
         "[00:01.00]\xC3\x83\xC2\xA9<00:02.00>\xC3\xA9\n[00:03.00]x\n"},
        // decided once for the frame: one Latin-1 text makes all of them
        // Latin-1, although the first alone would pass as UTF-8
        {"mixed", syltData({{"\xC3\xA9", 1000}, {"\xE9", 2000}}, false, 0),
         "[00:01.00]\xC3\x83\xC2\xA9<00:02.00>\xC3\xA9"},
        // U+1F3FF: the low surrogate DFFF ends its range
        {"UTF-16 pair D83C DFFF",
         Bytes("\x01" "eng\x02\x01", 6) + utf16(u"", false, true) + z16() +
             utf16(u"\U0001F3FF", false, true) + z16() + plain32(1000),
         "[00:01.00]\xF0\x9F\x8F\xBF"},
        // big-endian without marks: an empty syllable, then one letter
        {"UTF-16 without a mark, an empty syllable",
         Bytes("\x02" "eng\x02\x01", 6) + z16() + z16() + plain32(1000) + utf16(u"x", true, false) +
             z16() + plain32(2000),
         "[00:01.00]<00:02.00>x"},
    };
    for (const Case& c : cases) {
        Frame f(c.data);
        EXPECT_EQ(f.decode(LRC_FILE), c.file) << c.what;
    }
}

} // namespace
