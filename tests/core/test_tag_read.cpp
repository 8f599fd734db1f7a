// Reading the ID3v2 tag: the header, the frame walk, the size coding of
// version 3 and 4 tags, texts in every encoding, and broken tags.
#include <gtest/gtest.h>

#include <cstring>

#include "tagbytes.h"

using namespace tagbytes;

namespace {

const Bytes kAudio = Bytes("\xFF\xFB\x90\x64", 4) + Bytes(400, '\x55');

// ---------------------------------------------------------------------------
// Number codes

TEST(TagNumbers, GetSizeReadsBothCodes)
{
    struct Case {
        const char* bytes;
        int syncsafe;
        int32_t expected;
    } cases[] = {
        {"\x00\x00\x02\x01", 1, 257},
        {"\x00\x00\x02\x01", 0, 513},
        {"\x7F\x7F\x7F\x7F", 1, 0x0FFFFFFF},
        {"\xFF\xFF\xFF\xFF", 1, 0x0FFFFFFF}, // bit 7 of each byte ignored
        {"\xFF\xFF\xFF\xFF", 0, -1},
        {"\x80\x00\x00\x00", 0, INT32_MIN},
        {"\x00\x00\x03\xE8", 0, 1000},
        {"\x00\x00\x07\x68", 1, 1000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sylt_GetSize(reinterpret_cast<const unsigned char*>(c.bytes), c.syncsafe),
                  c.expected)
            << c.syncsafe << " " << c.expected;
}

TEST(TagNumbers, PutSizeWritesBothCodes)
{
    struct Case {
        int32_t value;
        int syncsafe;
        Bytes expected;
    } cases[] = {
        {1000, 0, Bytes("\x00\x00\x03\xE8", 4)},
        {1000, 1, Bytes("\x00\x00\x07\x68", 4)},
        {0x10000000, 1, Bytes("\x00\x00\x00\x00", 4)}, // bits 28 and up are lost
        {SYLT_NOTIME, 1, Bytes("\x7F\x7F\x7F\x7F", 4)},
        {-5000, 0, Bytes("\xFF\xFF\xEC\x78", 4)},
    };
    for (const Case& c : cases) {
        unsigned char out[4];
        sylt_PutSize(out, c.value, c.syncsafe);
        EXPECT_EQ(Bytes(reinterpret_cast<char*>(out), 4), c.expected) << c.value;
    }
}

TEST(TagNumbers, GetInt24)
{
    EXPECT_EQ(sylt_GetInt24(reinterpret_cast<const unsigned char*>("\x01\x02\x03")), 0x010203);
    EXPECT_EQ(sylt_GetInt24(reinterpret_cast<const unsigned char*>("\xFF\xFF\xFF")), 0xFFFFFF);
}

// ---------------------------------------------------------------------------
// The tag header

TEST(OpenTag, TracksWithoutASupportedTag)
{
    const Bytes cases[] = {
        kAudio,                                                // MPEG frame first
        Bytes("ID3\x05\x00\x00\x00\x00\x01\x00", 10) + kAudio, // version 5
        tag(3, 0, Bytes()) + kAudio,                           // size 0
        Bytes("ID", 2),                                        // shorter than a header
        Bytes("id3\x03\x00\x00\x00\x00\x01\x00", 10),          // "ID3" compared with case
    };
    for (const Bytes& bytes : cases) {
        Track t(bytes);
        EXPECT_EQ(t.opened, 0);
        EXPECT_EQ(t.id3.fp, t.fp);
        EXPECT_EQ(t.id3.version, 0);
        EXPECT_EQ(t.id3.flags, 0);
        EXPECT_EQ(t.id3.size, 0);
        EXPECT_EQ(t.id3.title, nullptr);
        EXPECT_EQ(t.id3.sylt, nullptr);
        EXPECT_EQ(t.id3.lrc, nullptr);
    }
}

TEST(OpenTag, NullStreamGivesNoTag)
{
    ID3INFO id3;
    memset(&id3, 0x5A, sizeof id3);
    EXPECT_EQ(sylt_OpenTag(nullptr, &id3), 0);
    EXPECT_EQ(id3.fp, nullptr);
    EXPECT_EQ(id3.version, 0);
    EXPECT_EQ(id3.title, nullptr);
}

TEST(OpenTag, ReadsHeaderAndStopsAtFirstFrame)
{
    Track t(tag(3, 0x00, frame("TIT2", text("T"), false)) + kAudio);
    ASSERT_EQ(t.opened, 1);
    EXPECT_EQ(t.id3.version, 3);
    EXPECT_EQ(t.id3.size, 12);
    EXPECT_EQ(ftell(t.fp), 10);
}

TEST(OpenTag, ExtendedHeaderIsSkipped)
{
    // Version 4 counts the length's own 4 bytes in, version 3 does not;
    // a version 3 header that counts them in is found by its first frame.
    const Bytes frames = frame("TIT2", text("Title"), false) + frame("TPE1", text("Artist"), false) +
                         frame("SYLT", syltData({{"Hi", 1000}}), false);
    struct Case {
        const char* what;
        int version;
        Bytes extended;
    } cases[] = {
        {"version 4, length 6", 4, plain32(6) + Bytes("\x01\x00", 2)},
        {"version 3, size 6", 3, version3ExtendedHeader(false)},
        {"version 3, size 10 with a CRC", 3, version3ExtendedHeader(true)},
        {"version 3, size 10 with its own 4 bytes", 3, plain32(10) + Bytes(6, '\0')},
        {"version 3, size 14 with a CRC and its own 4 bytes", 3, countedInExtendedHeader(true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Track t(tag(c.version, 0x40, c.extended + frames, 40) + kAudio);
        ASSERT_EQ(t.opened, 1);
        EXPECT_EQ(t.id3.damaged, 0);
        EXPECT_EQ(ftell(t.fp), long(10 + c.extended.size()));
        ASSERT_EQ(sylt_FindFrame(&t.id3), 1);
        EXPECT_STREQ(t.id3.title, "Title");
        EXPECT_STREQ(t.id3.artist, "Artist");
        EXPECT_EQ(t.syltBytes(), syltData({{"Hi", 1000}}));
    }
}

TEST(OpenTag, Version3ExtendedHeaderOfNoKnownSizeIsDamaged)
{
    // Neither form of the header has these sizes: the frames are looked
    // for behind the standard's measure, and a rewrite must leave the tag.
    const Bytes frames = frame("TIT2", text("Title"), false) + frame("SYLT", syltData({{"Hi", 1000}}), false);
    for (uint32_t size : {0u, 1u, 4u, 8u, 14u, 18u}) {
        SCOPED_TRACE(size);
        Track t(tag(3, 0x40, plain32(size) + Bytes(size, '\0') + frames, 20) + kAudio);
        ASSERT_EQ(t.opened, 1);
        EXPECT_EQ(t.id3.damaged, 1);
        EXPECT_EQ(ftell(t.fp), long(10 + 4 + size));
    }
}

TEST(OpenTag, UnsynchronisationIsToldByTheFlagAndTheBytes)
{
    const Bytes frames = framesToUnsynchronise();
    const Bytes clean = frame("TIT2", text("Title"), false) + frame("SYLT", syltData({{"Hi", 1000}}), false);
    struct Case {
        const char* what;
        Bytes track;
        int unsynchronised;
    } cases[] = {
        {"version 3, flag and pairs", tag(3, 0x80, unsynchronised(frames)) + kAudio, 1},
        {"version 4, flag and pairs", tag(4, 0x80, unsynchronised(frames)) + kAudio, 1},
        {"version 2, flag and pairs",
         tag(2, 0x80, unsynchronised(frame2("TT2", Bytes("\x01\xFF\xFEH\0i\0", 7)))) + kAudio, 1},
        {"the flag without a pair", tag(3, 0x80, clean, 30) + kAudio, 0},
        {"a pair without the flag", tag(3, 0x00, frames) + kAudio, 0},
        {"a pair only in the audio", tag(3, 0x80, clean) + Bytes("\xFF\x00", 2) + kAudio, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Track t(c.track);
        ASSERT_EQ(t.opened, 1);
        EXPECT_EQ(t.id3.unsynchronised, c.unsynchronised);
        EXPECT_EQ(t.id3.damaged, c.unsynchronised);
    }
    // a tag with the flag but no pair reads as it always did
    Track t(tag(3, 0x80, clean, 30) + kAudio);
    EXPECT_EQ(t.id3.damaged, 0);
    ASSERT_EQ(sylt_FindFrame(&t.id3), 1);
    EXPECT_STREQ(t.id3.title, "Title");
}

// ---------------------------------------------------------------------------
// The frame walk

TEST(FindFrame, LoadsTextsAndSyltData)
{
    const Bytes sylt = syltData({{"Hello", 1000}, {" world", 1500}});
    const Bytes body = frame("TIT2", text("My Song"), false) +
                       frame("TPE1", text("The Band"), false) +
                       frame("TALB", text("Album"), false) + frame("SYLT", sylt, false) +
                       frame("TIT3", text("after"), false);
    Track t(tag(3, 0, body) + kAudio);
    ASSERT_EQ(t.opened, 1);
    ASSERT_EQ(sylt_FindFrame(&t.id3), 1);
    EXPECT_STREQ(t.id3.title, "My Song");
    EXPECT_STREQ(t.id3.artist, "The Band");
    EXPECT_STREQ(t.id3.album, "Album");
    EXPECT_EQ(t.syltBytes(), sylt);
    EXPECT_EQ(t.id3.syltsize, int32_t(sylt.size()));
    // the stream stands right after the SYLT data
    EXPECT_EQ(ftell(t.fp), long(10 + body.size() - 10 - 6));
}

TEST(FindFrame, FramesAfterTheSyltFrameStayUnloaded)
{
    const Bytes body = frame("SYLT", syltData({{"x", 0}}), false) +
                       frame("TALB", text("Late"), false);
    Track t(tag(3, 0, body) + kAudio);
    ASSERT_EQ(sylt_FindFrame(&t.id3), 1);
    EXPECT_EQ(t.id3.album, nullptr);
}

TEST(FindFrame, WalkEndsAtPaddingOrTagEnd)
{
    // padding after the frames
    {
        Track t(tag(3, 0, frame("TIT2", text("T"), false) + Bytes(200, '\0')) + kAudio);
        EXPECT_EQ(sylt_FindFrame(&t.id3), 0);
        EXPECT_STREQ(t.id3.title, "T");
        EXPECT_EQ(t.id3.sylt, nullptr);
    }
    // no padding: the last frame ends at the tag's end and the audio that
    // follows looks like a SYLT frame; it must not be read as one
    {
        const Bytes fakeFrame = frame("SYLT", syltData({{"audio", 0}}), false);
        Track t(tag(3, 0, frame("TIT2", text("T"), false)) + fakeFrame + kAudio);
        EXPECT_EQ(sylt_FindFrame(&t.id3), 0);
        EXPECT_EQ(t.id3.sylt, nullptr);
    }
}

TEST(FindFrame, VersionTwoFrames)
{
    const Bytes sylt = syltData({{"Hi", 1000}});
    const Bytes body = frame2("TT2", text("Old")) + frame2("TP1", text("Art")) +
                       frame2("SLT", sylt) + Bytes(10, '\0');
    Track t(tag(2, 0, body) + kAudio);
    ASSERT_EQ(t.opened, 1);
    ASSERT_EQ(sylt_FindFrame(&t.id3), 1);
    EXPECT_STREQ(t.id3.title, "Old");
    EXPECT_STREQ(t.id3.artist, "Art");
    EXPECT_EQ(t.syltBytes(), sylt);
}

TEST(FindFrame, TextFrameEdgeCases)
{
    // only the encoding byte, an empty frame, and a later TIT2 replacing an
    // earlier one
    const Bytes body = frame("TPE1", Bytes(1, '\0'), false) + frame("TALB", Bytes(), false) +
                       frame("TIT2", text("first"), false) + frame("TIT2", text("second"), false);
    Track t(tag(3, 0, body) + kAudio);
    EXPECT_EQ(sylt_FindFrame(&t.id3), 0);
    EXPECT_STREQ(t.id3.artist, "");
    EXPECT_STREQ(t.id3.album, "");
    EXPECT_STREQ(t.id3.title, "second");
}

TEST(FindFrame, FrameSizeCodeFollowsFlag0x80WhenTheTagSaysSo)
{
    // a frame of 257 data bytes coded 00 00 02 01 syncsafe (flag set), and
    // one of 513 bytes coded 00 00 02 01 plain (flag clear, version 4 too)
    struct Case {
        int version;
        int flags;
        size_t dataSize;
        bool syncsafe;
    } cases[] = {{3, 0x80, 257, true}, {4, 0x80, 257, true}, {3, 0x00, 513, false},
                 {4, 0x00, 513, false}};
    for (const Case& c : cases) {
        const Bytes big = frame("COMM", Bytes(c.dataSize, 'c'), c.syncsafe);
        ASSERT_EQ(big.substr(4, 4), Bytes("\x00\x00\x02\x01", 4));
        const Bytes sylt = syltData({{"x", 1}}, c.syncsafe);
        Track t(tag(c.version, c.flags, big + frame("SYLT", sylt, c.syncsafe)) + kAudio);
        ASSERT_EQ(sylt_FindFrame(&t.id3), 1) << c.version << " " << c.flags;
        EXPECT_EQ(t.syltBytes(), sylt);
        EXPECT_EQ(t.id3.framesync != 0, c.syncsafe);
    }
}

// ---------------------------------------------------------------------------
// Size coding of tags written by other taggers

TEST(FrameSizeCoding, StandardVersion4TagWithLargeFrames)
{
    // ID3v2.4 as the standard has it: flag 0x80 clear, syncsafe frame sizes,
    // a 20 KB picture before the lyrics, and padding
    const Bytes picture = Bytes("\x00image/jpeg\x00\x03\x00", 14) + Bytes(20 * 1024, '\x99');
    const Bytes sylt = syltData({{"Hello", 1000}, {" world", 1500}});
    const Bytes body = frame("TIT2", text("Song"), true) + frame("APIC", picture, true) +
                       frame("SYLT", sylt, true) + frame("TALB", text("Album"), true) +
                       Bytes(1024, '\0');
    Track t(tag(4, 0x00, body) + kAudio);
    ASSERT_EQ(t.opened, 1);
    EXPECT_EQ(t.id3.framesync, 1);
    EXPECT_EQ(ftell(t.fp), 10); // the decision leaves the stream at the first frame
    ASSERT_EQ(sylt_FindFrame(&t.id3), 1);
    EXPECT_STREQ(t.id3.title, "Song");
    EXPECT_EQ(t.syltBytes(), sylt);
}

TEST(FrameSizeCoding, Version3UnsynchronisedTagKeepsPlainSizes)
{
    // flag 0x80 set by another tagger meaning unsynchronisation; version 3
    // frame sizes are plain
    const Bytes sylt = syltData({{"Hi", 1000}});
    const Bytes body = frame("COMM", Bytes(300, 'c'), false) + frame("SYLT", sylt, false);
    Track t(tag(3, 0x80, body) + kAudio);
    EXPECT_EQ(t.id3.framesync, 0);
    ASSERT_EQ(sylt_FindFrame(&t.id3), 1);
    EXPECT_EQ(t.syltBytes(), sylt);
}

TEST(FrameSizeCoding, TheStandardsCodingComesFirst)
{
    const Bytes sylt = syltData({{"Hello", 1000}, {" world", 1500}});
    struct Case {
        const char* what;
        Bytes track;
        int framesync;
    } cases[] = {
        // A 300-byte frame with a syncsafe size (00 00 02 2C) read plain is
        // 556 bytes long and lands in the zero padding: both walks are clean,
        // and the standard's coding wins.
        {"v2.4, syncsafe sizes, one big frame and 1 KB of padding",
         tag(4, 0x00, frame("COMM", patternBytes(300, 1), true) + frame("SYLT", sylt, true), 1024) +
             kAudio,
         1},
        // how this system used to write version 4 tags
        {"v2.4 with plain sizes and no padding",
         tag(4, 0x00, frame("TIT2", text("T"), false) + frame("SYLT", syltData({{Bytes(300, 'a'), 1}}), false)) +
             kAudio,
         0},
        {"v2.4 flag 0x80, plain sizes",
         tag(4, 0x80, frame("COMM", patternBytes(300, 2), false) + frame("SYLT", sylt, false)) + kAudio,
         0},
        {"v2.3 flag 0x80 (unsynchronisation), plain sizes",
         tag(3, 0x80, frame("COMM", patternBytes(300, 3), false) + frame("SYLT", sylt, false)) + kAudio,
         0},
        {"v2.3, syncsafe sizes with a big frame",
         tag(3, 0x00, frame("COMM", patternBytes(300, 4), true) + frame("SYLT", sylt, true)) + kAudio,
         1},
        // small frames read the same both ways: the standard decides
        {"v2.4 small frames, flag clear", tag(4, 0x00, frame("TIT2", text("x"), true), 20) + kAudio, 1},
        {"v2.4 small frames, flag 0x80", tag(4, 0x80, frame("TIT2", text("x"), true), 20) + kAudio, 1},
        {"v2.3 small frames, flag 0x80", tag(3, 0x80, frame("TIT2", text("x"), false), 20) + kAudio, 0},
        // both walks break at the first header: the standard's on a tie
        {"v2.4 tie", tag(4, 0x00, Bytes("bad!", 4) + Bytes(30, 'x')) + kAudio, 1},
        {"v2.3 tie", tag(3, 0x80, Bytes("bad!", 4) + Bytes(30, 'x')) + kAudio, 0},
        // read syncsafe, the comment ends at a header of believable size
        // whose identifier is no frame identifier: that walk is not clean
        {"v2.4 plain sizes, a header inside a comment",
         tag(4, 0x00, commentHidingAHeader() + frame("SYLT", sylt, false)) + kAudio, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Track t(c.track);
        ASSERT_EQ(t.opened, 1);
        EXPECT_EQ(t.id3.framesync, c.framesync);
    }
}

TEST(FrameSizeCoding, PaddedStandardTagReadsTheFrameAfterABigOne)
{
    // what TagLib-based editors and mutagen write into a v2.4 tag without a
    // picture: a read by plain sizes would land in the padding and miss it
    const Bytes sylt = syltData({{"Hello", 1000}, {" world", 1500}});
    const Bytes body = frame("COMM", patternBytes(300, 5), true) + frame("SYLT", sylt, true);
    Track t(tag(4, 0x00, body, 1024) + kAudio);
    ASSERT_EQ(sylt_FindFrame(&t.id3), 1);
    EXPECT_EQ(t.syltBytes(), sylt);
}

// ---------------------------------------------------------------------------
// Texts in UTF-16

TEST(TextFrames, Utf16TextsAreConvertedToUtf8)
{
    const std::u16string title = u"T\u00EBst \u266B";
    const Bytes body =
        frame("TIT2", Bytes(1, '\x01') + utf16(title, false, true) + z16(), false) +
        frame("TPE1", Bytes(1, '\x02') + utf16(u"Band", true, false), false) +
        frame("TALB", Bytes(1, '\x01') + utf16(u"Alb", true, true) + z16() + utf16(u"x", true, false),
              false);
    Track t(tag(3, 0, body) + kAudio);
    EXPECT_EQ(sylt_FindFrame(&t.id3), 0);
    EXPECT_STREQ(t.id3.title, "T\xC3\xABst \xE2\x99\xAB");
    EXPECT_STREQ(t.id3.artist, "Band");
    EXPECT_STREQ(t.id3.album, "Alb"); // ends at the first zero unit
}

TEST(TextFrames, Latin1IsConvertedAndUtf8Kept)
{
    const Bytes body = frame("TIT2", Bytes(1, '\x03') + "Caf\xC3\xA9", false) +
                       frame("TPE1", Bytes(1, '\x00') + "Caf\xE9", false) +
                       frame("TALB", Bytes(1, '\x00') + "Caf\xC3\xA9", false); // this system's own
    Track t(tag(4, 0, body) + kAudio);
    sylt_FindFrame(&t.id3);
    EXPECT_STREQ(t.id3.title, "Caf\xC3\xA9");
    EXPECT_STREQ(t.id3.artist, "Caf\xC3\xA9");
    EXPECT_STREQ(t.id3.album, "Caf\xC3\xA9");
}

TEST(TextFrames, Utf16FrameWithOnlyItsEncodingByte)
{
    const Bytes body = frame("TIT2", Bytes(1, '\x01'), false) + frame("TPE1", Bytes(2, '\x01'), false);
    Track t(tag(3, 0, body) + kAudio);
    sylt_FindFrame(&t.id3);
    EXPECT_STREQ(t.id3.title, "");
    EXPECT_STREQ(t.id3.artist, "");
}

// ---------------------------------------------------------------------------
// Broken tags: the walk ends, nothing is allocated for data that is not there

TEST(BrokenTags, ImpossibleFrameSizesEndTheWalk)
{
    const Bytes sylt = syltData({{"x", 1}});
    struct Case {
        const char* what;
        Bytes track;
    } cases[] = {
        {"negative size",
         tag(3, 0, Bytes("TIT2\xFF\xFF\xFF\xF0\x00\x00", 10) + Bytes(20, 'a')) + kAudio},
        {"size past the tag's end",
         tag(3, 0, Bytes("SYLT", 4) + plain32(5000) + Bytes(2, '\0') + sylt) + kAudio},
        {"size past the file's end",
         Bytes("ID3\x03\x00\x00\x00\x01\x00\x00", 10) + Bytes("SYLT", 4) + plain32(10000) +
             Bytes(2, '\0') + sylt},
        {"huge size",
         tag(4, 0, Bytes("SYLT\x7F\xFF\xFF\xF0\x00\x00", 10) + Bytes(30, 'a')) + kAudio},
        {"file ends inside the tag", tag(3, 0, frame("TIT2", text("T"), false) + sylt).substr(0, 25)},
        {"file ends inside a header", tag(3, 0, frame("TIT2", text("T"), false)).substr(0, 14)},
    };
    for (const Case& c : cases) {
        Track t(c.track);
        if (!t.opened)
            continue;
        EXPECT_EQ(sylt_FindFrame(&t.id3), 0) << c.what;
        EXPECT_EQ(t.id3.sylt, nullptr) << c.what;
    }
}

TEST(BrokenTags, DamagedTagsAreMarkedForRewriting)
{
    const Bytes sylt = syltData({{"x", 1}});
    const Bytes title = frame("TIT2", text("T"), false);
    struct Case {
        const char* what;
        Bytes track;
        int damaged;
    } cases[] = {
        {"a tag that walks cleanly", tag(3, 0, title + frame("SYLT", sylt, false), 50) + kAudio, 0},
        {"no tag", kAudio, 0},
        {"a frame whose size runs past the tag",
         tag(3, 0, title + Bytes("APIC", 4) + plain32(5000) + Bytes(2, '\x00') + Bytes(40, 'p')) + kAudio,
         1},
        {"a frame whose size runs past the file",
         Bytes("ID3\x03\x00\x00\x00\x00\x00\x40", 10) + title + Bytes("APIC", 4) + plain32(100000) +
             Bytes(2, '\x00') + Bytes(40, 'p'),
         1},
        {"a negative frame size",
         tag(3, 0, title + Bytes("TALB\xC3\xBF\xC3\xBF\xC3\xBF\xC3\xB0\x00\x00", 10) + Bytes(20, 'a')) + kAudio, 1},
        {"a file that ends inside the tag", tag(3, 0, title + frame("SYLT", sylt, false)).substr(0, 25), 1},
        {"an unsupported version that claims more than the file",
         Bytes("ID3\x05\x00\x00\x00\x00\x10\x00", 10) + kAudio, 1},
        {"an extended header larger than the tag",
         tag(3, 0x40, plain32(100000) + frame("SYLT", sylt, false)) + kAudio, 1},
        // a frame that only the standard's coding cannot walk, where the
        // other coding reads a frame header too
        {"a version 3 frame size with its top bit set", version3AlbumSizeWithTopBitSet() + kAudio, 1},
        // bytes that are no frame header: kept as audio by a rewrite
        {"version 4 plain sizes, junk after the frames",
         tag(4, 0, version4PlainSizesFrames() + version4PlainSizesJunk()) + kAudio, 0},
        {"junk after the frames", tag(3, 0, title + Bytes("\xFF\xFB\x90\x64" "junk", 8)) + kAudio, 0},
        {"non-zero bytes inside the padding",
         tag(3, 0, title + Bytes(10, '\x00') + Bytes("\x01\x02", 2) + Bytes(10, '\x00')) + kAudio, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Track t(c.track);
        EXPECT_EQ(t.id3.damaged, c.damaged);
    }
}

TEST(BrokenTags, TextFramePastTheEndIsNotLoaded)
{
    const Bytes body = frame("TIT2", text("ok"), false) + Bytes("TPE1", 4) + plain32(900) +
                       Bytes(2, '\0') + text("cut");
    Track t(tag(3, 0, body) + kAudio);
    EXPECT_EQ(sylt_FindFrame(&t.id3), 0);
    EXPECT_STREQ(t.id3.title, "ok");
    EXPECT_EQ(t.id3.artist, nullptr);
}

TEST(BrokenTags, ExtendedHeaderLargerThanTheTag)
{
    const Bytes body = plain32(100000) + frame("SYLT", syltData({{"x", 1}}), false);
    Track t(tag(3, 0x40, body) + kAudio);
    ASSERT_EQ(t.opened, 1);
    EXPECT_EQ(sylt_FindFrame(&t.id3), 0);
}

// ---------------------------------------------------------------------------
// Releasing the record

TEST(Close, FreesEverythingOnceAndKeepsTheRest)
{
    Track t(tag(3, 0, frame("TIT2", text("T"), false) + frame("SYLT", syltData({{"x", 1}}), false)) +
            kAudio);
    ASSERT_EQ(sylt_FindFrame(&t.id3), 1);
    t.id3.lrc = static_cast<char*>(malloc(4));
    sylt_Close(&t.id3);
    EXPECT_EQ(t.id3.sylt, nullptr);
    EXPECT_EQ(t.id3.lrc, nullptr);
    EXPECT_EQ(t.id3.title, nullptr);
    EXPECT_EQ(t.id3.fp, t.fp);
    EXPECT_EQ(t.id3.version, 3);
    EXPECT_GT(t.id3.syltsize, 0);
    sylt_Close(&t.id3); // a second call frees nothing more

    ID3INFO fresh;
    sylt_OpenTag(nullptr, &fresh);
    sylt_Close(&fresh);
}

} // namespace
