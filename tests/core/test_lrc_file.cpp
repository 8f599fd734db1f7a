// Reading and writing LRC files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tagbytes.h"
#include "textbuffer.h"

using namespace tagbytes;

namespace {

struct Read {
    ID3INFO id3{};
    int result = -1;
    Read(const std::string& file, int expand, const char* previousLrc = nullptr)
    {
        if (previousLrc)
            id3.lrc = strdup(previousLrc);
        FILE* fp = openBytes(file);
        result = sylt_ReadLrc(fp, &id3, expand);
        fclose(fp);
        EXPECT_EQ(txtbuf_Get(), nullptr);
    }
    ~Read() { sylt_Close(&id3); }
    std::string lrc() const { return id3.lrc ? id3.lrc : "(null)"; }
};

TEST(ReadLrc, TagLines)
{
    struct Case {
        const char* file;
        const char* title;
    } cases[] = {
        {"[ti:My Song]\n", "My Song"},
        {"[TI:X]\n", "X"},
        {"[Ti:X]\n", "X"},
        {"[ti:]\n", ""},
        {"[ti:a]b]\n", "a"},
        {"  [ti:indented]\n", "indented"},
        {"[ti:first]\n[ti:last]\n", "last"},
        {"[ti:Windows]\r\n", "Windows"},
        {"[ti :x]\n", nullptr},
        {"[length:03:20]\n", nullptr},
        {"[re:x]\n", nullptr},
        {"[ti:no bracket\n", nullptr},
    };
    for (const Case& c : cases) {
        Read r(c.file, 0);
        EXPECT_EQ(r.result, 1);
        if (c.title)
            EXPECT_STREQ(r.id3.title, c.title) << c.file;
        else
            EXPECT_EQ(r.id3.title, nullptr) << c.file;
        EXPECT_EQ(r.id3.lrc, nullptr) << c.file;
    }
    Read all("[ar:Artist]\n[al:Album]\n[ti:Title]\n", 1);
    EXPECT_STREQ(all.id3.artist, "Artist");
    EXPECT_STREQ(all.id3.album, "Album");
    EXPECT_STREQ(all.id3.title, "Title");
}

TEST(ReadLrc, TimedLinesKeptAsTheyStand)
{
    struct Case {
        const char* file;
        const char* lrc;
    } cases[] = {
        {"  [00:01.00]x\n", "[00:01.00]x\n"},
        {"[0:]\n", "[0:]\n"},
        {"[0:]", "(null)"}, // four bytes without a line feed are too short
        {"[00:01.00][00:15.00]Chorus\n", "[00:01.00][00:15.00]Chorus\n"},
        {"[00:01.00]Hel<00:01.50>lo <00:02.00>world\n", "[00:01.00]Hel<00:01.50>lo <00:02.00>world\n"},
        {"noise\n[00:01.00]a\r\n[00:02.00]b\rc\r\n", "[00:01.00]a\n[00:02.00]b\rc\n"},
        {"[ti:t]\n[00:01.00]a", "[00:01.00]a"},
    };
    for (const Case& c : cases) {
        Read r(c.file, 0);
        EXPECT_EQ(r.result, 1);
        EXPECT_EQ(r.lrc(), c.lrc) << c.file;
    }
}

TEST(ReadLrc, FileWithoutTimedLinesKeepsLrc)
{
    Read r("[ti:x]\njust words\n", 0, "previous");
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.lrc(), "previous");
}

TEST(ReadLrc, WordStampsBecomeRows)
{
    struct Case {
        const char* line;
        const char* rows;
    } cases[] = {
        {"[00:01.00]Hel<00:01.50>lo <00:02.00>world\n",
         "[00:01.00]Hel\n[00:01.50]_lo\n[00:02.00] world\n"},
        {"[00:01.00][00:15.00]Chorus\n", "[00:01.00][00:15.00]Chorus\n"},
        {"[00:01.00]I <3 you\n", "[00:01.00]I <3 you\n"},
        {"[00:01.00]a <00:02.00> b\n", "[00:01.00]a\n[00:02.00]  b\n"},
        {"[00:01.00]<00:01.50>x\n", "[00:01.00]\n[00:01.50]_x\n"},
        {"[00:01.00]a<00:01.50>-b\n", "[00:01.00]a\n[00:01.50]-b\n"},
        {"[00:01.00]a<00:01.50><00:02.00>b", "[00:01.00]a\n[00:01.50]_\n[00:02.00]_b"},
        {"[00:01.00]a<00:01.50>", "[00:01.00]a\n[00:01.50]"},
        // a first syllable that would read as a continuation is marked
        {"[00:01.00] lead\n", "[00:01.00]# lead\n"},
        {"[00:01.00]-dash<00:02.00>x\n", "[00:01.00]#-dash\n[00:02.00]_x\n"},
        {"[00:01.00]_under\n", "[00:01.00]#_under\n"},
        {"[00:01.00] <00:02.00>x\n", "[00:01.00]\n[00:02.00] x\n"},
        // a line stamp right after a word stamp is text of the next row
        {"[00:01.00]<00:01.00>[00:02.00]x\n", "[00:01.00]\n[00:01.00]_[00:02.00]x\n"},
        {"[00:01.00]a<00:02.00>[00:03.00]\n", "[00:01.00]a\n[00:02.00]_[00:03.00]\n"},
    };
    for (const Case& c : cases) {
        Read r(c.line, 1);
        EXPECT_EQ(r.result, 1);
        EXPECT_EQ(r.lrc(), c.rows) << c.line;
    }
}

TEST(ReadLrc, LongLinesAreReadInPieces)
{
    // 600 bytes: a piece of 511 and one of 89; only a piece that itself
    // begins with "[" after blanks is used
    const std::string text(600 - 10 - 1, 'a');
    Read plain("[00:01.00]" + text + "\n", 0);
    EXPECT_EQ(plain.lrc(), "[00:01.00]" + text.substr(0, 501));

    const std::string second = "[00:02.00]tail\n";
    const std::string head = "[00:01.00]" + std::string(511 - 10, 'b');
    Read split(head + second, 0);
    EXPECT_EQ(split.lrc(), head + second);

    // expanded, with word stamps up to the piece's very end
    std::string stamps = "[00:01.00]";
    while (stamps.size() + 10 <= 511)
        stamps += "<00:01.00>";
    stamps += "<00:0"; // a stamp cut by the piece's end is text
    Read expanded(stamps + "1.00>x\n", 1);
    EXPECT_EQ(expanded.result, 1);
    const std::string rows = expanded.lrc();
    EXPECT_EQ(rows.substr(rows.size() - 13), "\n[00:01.00]_<");
}

std::string written(ID3INFO* id3)
{
    FILE* fp = tmpfile();
    EXPECT_EQ(sylt_WriteLrc(fp, id3), 1);
    std::string out = readAll(fp);
    fclose(fp);
    return out;
}

TEST(WriteLrc, TagLinesReLineAndText)
{
    ID3INFO id3{};
    EXPECT_EQ(written(&id3), "[re:Quillmont Versella]\n");
    id3.lrc = strdup("[00:01.00]x");
    EXPECT_EQ(written(&id3), "[re:Quillmont Versella]\n[00:01.00]x");
    id3.title = strdup("T");
    id3.album = strdup("Al");
    EXPECT_EQ(written(&id3), "[ti:T]\n[al:Al]\n[re:Quillmont Versella]\n[00:01.00]x");
    id3.artist = strdup("Ar");
    free(id3.lrc);
    id3.lrc = nullptr;
    EXPECT_EQ(written(&id3), "[ti:T]\n[ar:Ar]\n[al:Al]\n[re:Quillmont Versella]\n");
    sylt_Close(&id3);
}

TEST(WriteLrc, FullDiskIsReported)
{
    FILE* fp = fopen("/dev/full", "w");
    if (fp == nullptr)
        GTEST_SKIP() << "no /dev/full";
    setvbuf(fp, nullptr, _IONBF, 0);
    ID3INFO id3{};
    EXPECT_EQ(sylt_WriteLrc(fp, &id3), 0);
    fclose(fp);
}

} // namespace
