// Reading and writing LRC files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sylt_internal.h" // LRC_READ_BLOCK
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

TEST(ReadLrc, TimedLinesKeptAsTheyStandWithTheirLineFeedAfterTheStamp)
{
    // the line feed follows the line stamp, so that in the frame every
    // lyric line's first syllable begins with it and no syllable ends with
    // one
    struct Case {
        const char* file;
        const char* lrc;
    } cases[] = {
        {"  [00:01.00]x\n", "[00:01.00]\nx"},
        {"[0:]\n", "[0:]\n"},
        {"[0:]", "(null)"}, // four bytes without a line feed are too short
        {"[00:01.00][00:15.00]Chorus\n", "[00:01.00]\n[00:15.00]Chorus"},
        {"[00:01.00]Hel<00:01.50>lo <00:02.00>world\n", "[00:01.00]\nHel<00:01.50>lo <00:02.00>world"},
        {"noise\n[00:01.00]a\r\n[00:02.00]b\rc\r\n", "[00:01.00]\na[00:02.00]\nb\rc"},
        {"[ti:t]\n[00:01.00]a", "[00:01.00]\na"},
        // a negative time is no stamp: the line is passed over
        {"[00:01.00]a\n[00:-5.00]minus\n[00:02.00]b\n", "[00:01.00]\na[00:02.00]\nb"},
        {"[00:-5.00]minus\n", "(null)"},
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
        {"[00:01.00]a <00:-5.00>b\n", "[00:01.00]a <00:-5.00>b\n"},
        {"[00:01.00]a <00:02.00> b\n", "[00:01.00]a\n[00:02.00]  b\n"},
        {"[00:01.00]<00:01.50>x\n", "[00:01.00]#\n[00:01.50]_x\n"},
        {"[00:01.00]a<00:01.50>-b\n", "[00:01.00]a\n[00:01.50]-b\n"},
        {"[00:01.00]a<00:01.50><00:02.00>b", "[00:01.00]a\n[00:01.50]_\n[00:02.00]_b"},
        {"[00:01.00]a<00:01.50>", "[00:01.00]a\n[00:01.50]"},
        // a first syllable that would read as a continuation is marked
        {"[00:01.00] lead\n", "[00:01.00]# lead\n"},
        {"[00:01.00]-dash<00:02.00>x\n", "[00:01.00]#-dash\n[00:02.00]_x\n"},
        {"[00:01.00]_under\n", "[00:01.00]#_under\n"},
        {"[00:01.00]#1 hit\n", "[00:01.00]##1 hit\n"},
        // a line that holds only a time starts a line of its own
        {"[00:05.00]\n", "[00:05.00]#\n"},
        {"[00:05.00]", "[00:05.00]#"},
        // a word whose text would start a line, or lose its own "_"
        {"[00:01.00]Hel<00:01.50>lo<00:02.00>\tworld\n",
         "[00:01.00]Hel\n[00:01.50]_lo\n[00:02.00]_\tworld\n"},
        {"[00:01.00]a<00:02.00>#b<00:03.00>_c\n", "[00:01.00]a\n[00:02.00]_#b\n[00:03.00]__c\n"},
        // a word stamp at the line's end has no text and no mark
        {"[00:01.00]a<00:02.00>\n", "[00:01.00]a\n[00:02.00]\n"},
        {"[00:01.00] <00:02.00>x\n", "[00:01.00]#\n[00:02.00] x\n"},
        // a line stamp right after a word stamp is text of the next row
        {"[00:01.00]<00:01.00>[00:02.00]x\n", "[00:01.00]#\n[00:01.00]_[00:02.00]x\n"},
        {"[00:01.00]a<00:02.00>[00:03.00]\n", "[00:01.00]a\n[00:02.00]_[00:03.00]\n"},
    };
    for (const Case& c : cases) {
        Read r(c.line, 1);
        EXPECT_EQ(r.result, 1);
        EXPECT_EQ(r.lrc(), c.rows) << c.line;
    }
}

TEST(ReadLrc, LongLinesAreReadWhole)
{
    // Karaoke lines with a stamp on every word run past 511 bytes; a 100 KB
    // line too. Each is read whole, and the next line stays a line of its
    // own, in both modes.
    std::string karaoke = "[00:01.00]w0";
    std::string karaokeRows = "[00:01.00]w0";
    for (int i = 1; i < 40; i++) {
        char stamp[16];
        snprintf(stamp, sizeof stamp, "<00:%02d.00>", i + 1);
        karaoke += std::string(stamp) + " word" + std::to_string(i);
        karaokeRows += "\n[" + std::string(stamp + 1, 8) + "] word" + std::to_string(i);
    }
    ASSERT_GT(karaoke.size(), 511u);
    const std::string huge = "[00:01.00]" + std::string(100 * 1024, 'h');
    const std::string next = "[00:59.00]next";
    struct Case {
        const char* what;
        std::string line;
        std::string rows;
    } cases[] = {
        {"40 word stamps", karaoke, karaokeRows},
        {"100 KB", huge, huge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Read plain(c.line + "\n" + next + "\n", 0);
        EXPECT_EQ(plain.lrc(), "[00:01.00]\n" + c.line.substr(10) + "[00:59.00]\nnext");
        Read expanded(c.line + "\n" + next + "\n", 1);
        EXPECT_EQ(expanded.lrc(), c.rows + "\n" + next + "\n");
    }
}

TEST(ReadLrc, ByteOrderMarks)
{
    // Text editors often begin a file with a mark. UTF-8 reads on after it;
    // UTF-16 is turned into UTF-8 before the lines are read. The first line
    // is a timed one, and the text holds letters of two bytes, of three, and
    // of four (a surrogate pair in UTF-16).
    const std::u16string text = u"[00:01.00]Gr\u00FC\u00DFe <00:02.00>\u266B\r\n"
                                u"[ti:Caf\u00E9]\n"
                                u"[00:03.00]\U0001F3FF\n";
    const std::string utf8Text = "[00:01.00]Gr\xC3\xBC\xC3\x9F" "e <00:02.00>\xE2\x99\xAB\r\n"
                                 "[ti:Caf\xC3\xA9]\n"
                                 "[00:03.00]\xF0\x9F\x8F\xBF\n";
    const char* plain = "[00:01.00]\nGr\xC3\xBC\xC3\x9F" "e <00:02.00>\xE2\x99\xAB"
                        "[00:03.00]\n\xF0\x9F\x8F\xBF";
    const char* rows = "[00:01.00]Gr\xC3\xBC\xC3\x9F" "e\n[00:02.00] \xE2\x99\xAB\n"
                       "[00:03.00]\xF0\x9F\x8F\xBF\n";
    struct Case {
        const char* what;
        std::string file;
    } cases[] = {
        {"UTF-8", "\xEF\xBB\xBF" + utf8Text},
        {"UTF-16 little-endian", utf16(text, false, true)},
        {"UTF-16 big-endian", utf16(text, true, true)},
        // a lone last byte is no character
        {"UTF-16 of an odd length", utf16(text, false, true) + "["},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Read kept(c.file, 0);
        EXPECT_EQ(kept.result, 1);
        EXPECT_EQ(kept.lrc(), plain);
        EXPECT_STREQ(kept.id3.title, "Caf\xC3\xA9");
        Read expanded(c.file, 1);
        EXPECT_EQ(expanded.lrc(), rows);
    }

    // Broken UTF-16: a surrogate without its partner is U+FFFD, a zero
    // unit is dropped as a NUL byte is, and a lone CR stays.
    const std::u16string broken = {u'[', u'0', u':', u']', 0xD83C, u'a', 0xDFFF, 0, u'\r', u'b', u'\n'};
    Read damaged(utf16(broken, true, true), 0);
    EXPECT_EQ(damaged.lrc(), "[0:]\n\xEF\xBF\xBD" "a\xEF\xBF\xBD" "\rb");
    // the marks count only at the start; after the text they are text
    Read late("[00:01.00]a\xEF\xBB\xBF\n\xFF\xFE[00:02.00]b\n", 0);
    EXPECT_EQ(late.lrc(), "[00:01.00]\na\xEF\xBB\xBF");
}

TEST(ReadLrc, WhatStraddlesTwoReadingBlocksArrivesWhole)
{
    // The reader takes its file in blocks of LRC_READ_BLOCK bytes. Each
    // tail below follows a timed line of filler "a"s, whose length puts the
    // end of the first block at every place in the tail in turn: a CR LF
    // pair, a line, a NUL byte, a letter of several bytes, a UTF-16 unit or
    // surrogate pair split there reads as it would in one piece.
    const std::string filled = "[00:01.00]";
    struct ByteCase {
        const char* what;
        std::string tail;
        std::string lrc; // what follows the filler in the kept text
    } byteCases[] = {
        {"CR LF", "\r\n[00:02.00]b\n", "[00:02.00]\nb"},
        {"lone CRs", "\r\r\n[00:02.00]b\r", "\r[00:02.00]\nb\r"},
        {"NUL bytes", std::string("\r\0\n[00:02.00]\0b\n", 16), "\r[00:02.00]\nb"},
        {"letters", "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x8F\xBF\n[00:02.00]b\n",
         "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x8F\xBF[00:02.00]\nb"},
    };
    for (const std::string mark : {"", "\xEF\xBB\xBF"}) {
        for (const ByteCase& c : byteCases) {
            for (size_t split = 0; split <= c.tail.size(); split++) {
                SCOPED_TRACE(std::string(c.what) + (mark.empty() ? "" : ", UTF-8 mark") +
                             ", block ends after tail byte " + std::to_string(split));
                const std::string filler(LRC_READ_BLOCK - mark.size() - filled.size() - split, 'a');
                Read r(mark + filled + filler + c.tail, 0);
                EXPECT_EQ(r.result, 1);
                EXPECT_EQ(r.lrc(), "[00:01.00]\n" + filler + c.lrc);
            }
        }
    }

    struct Utf16Case {
        const char* what;
        std::u16string tail;
        std::string lrc;
    } utf16Cases[] = {
        {"CR LF", u"\r\n[00:02.00]b\n", "[00:02.00]\nb"},
        {"letters", u"Gr\u00FC\u00DFe \U0001F3FF\r\n[00:02.00]\u266B\n",
         "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x8F\xBF[00:02.00]\n\xE2\x99\xAB"},
        // high surrogates without their partner: one before "x", one last
        {"lone surrogates", {0xD83C, u'x', u'\r', 0, u'\n', u'[', u'0', u':', u']', u'b', 0xD83C},
         "\xEF\xBF\xBD" "x\r[0:]\nb\xEF\xBF\xBD"},
    };
    for (const bool bigEndian : {false, true}) {
        for (const Utf16Case& c : utf16Cases) {
            for (size_t split = 0; split <= c.tail.size(); split++) {
                SCOPED_TRACE(std::string(c.what) + (bigEndian ? ", big-endian" : ", little-endian") +
                             ", block ends after tail unit " + std::to_string(split));
                const std::u16string filler((LRC_READ_BLOCK - 2) / 2 - filled.size() - split, u'a');
                const std::u16string text = u"[00:01.00]" + filler + c.tail;
                Read r(utf16(text, bigEndian, true), 0);
                EXPECT_EQ(r.result, 1);
                EXPECT_EQ(r.lrc(), "[00:01.00]\n" + std::string(filler.size(), 'a') + c.lrc);
            }
        }
    }
}

TEST(ReadLrc, NulBytesNeverJoinLines)
{
    const std::string file = std::string("[00:01.00]a\0b\n[00:02.00]c\n", 26);
    Read plain(file, 0);
    EXPECT_EQ(plain.lrc(), "[00:01.00]\nab[00:02.00]\nc");
    Read expanded(file, 1);
    EXPECT_EQ(expanded.lrc(), "[00:01.00]ab\n[00:02.00]c\n");
}

TEST(ReadLrc, TextLargerThanAFrameCanHoldIsRefused)
{
    // a file that never ends, as a link to /dev/zero is: the reading stops
    // once the line is longer than any SYLT frame can be
    FILE* zero = fopen("/dev/zero", "r");
    if (zero == nullptr)
        GTEST_SKIP() << "no /dev/zero";
    ID3INFO id3{};
    EXPECT_EQ(sylt_ReadLrc(zero, &id3, 0), 0);
    EXPECT_EQ(id3.lrc, nullptr);
    EXPECT_EQ(txtbuf_Get(), nullptr);
    fclose(zero);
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
