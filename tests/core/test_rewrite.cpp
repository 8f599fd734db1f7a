// Writing the new track file: the tag header, the copied frames, the new
// SYLT frame and the audio, and failures of the output.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <unistd.h>

#include "tagbytes.h"

using namespace tagbytes;

namespace {

const Bytes kAudio = Bytes("\xFF\xFB\x90\x64", 4) + Bytes(700, '\x33') + "TAG" + Bytes(125, 'v');

// Rewrites `track` with `lrc` (null: no SYLT data) and returns the new file.
struct Rewrite {
    Bytes output;
    int copyTag = -1, writeFrame = -1, copyAudio = -1;
    ID3INFO id3{};
};

Rewrite rewrite(const Bytes& track, const char* lrc)
{
    Rewrite r;
    FILE* in = openBytes(track);
    FILE* out = tmpfile();
    sylt_OpenTag(in, &r.id3);
    if (lrc != nullptr) {
        r.id3.lrc = strdup(lrc);
        EXPECT_EQ(sylt_FromLrc(&r.id3), 1);
    }
    r.copyTag = sylt_CopyTag(out, &r.id3);
    r.writeFrame = sylt_WriteFrame(out, &r.id3);
    r.copyAudio = sylt_CopyAudio(out, &r.id3);
    r.output = readAll(out);
    sylt_Close(&r.id3);
    fclose(in);
    fclose(out);
    return r;
}

Bytes newSyltFrame(const Bytes& data, bool syncsafeSize)
{
    return frame("SYLT", data, syncsafeSize);
}

Bytes encoded(const char* lrc, int flags = 0, int version = 4)
{
    ID3INFO id3{};
    id3.lrc = strdup(lrc);
    id3.flags = uint8_t(flags);
    id3.version = uint8_t(version);
    sylt_FromLrc(&id3);
    Bytes data(reinterpret_cast<char*>(id3.sylt), id3.syltsize);
    sylt_Close(&id3);
    return data;
}

TEST(Rewrite, TrackWithoutTagGetsANewVersion4Tag)
{
    // 300 bytes of SYLT data: 25 header bytes and a 270-byte syllable
    const std::string lrc = "[00:01.00]" + std::string(270, 'w');
    const Bytes data = encoded(lrc.c_str());
    ASSERT_EQ(data.size(), 300u);
    Rewrite r = rewrite(kAudio, lrc.c_str());
    EXPECT_EQ(r.copyTag, 1);
    EXPECT_EQ(r.writeFrame, 1);
    EXPECT_EQ(r.copyAudio, 1);
    // the frame size syncsafe, as the standard codes it in version 4
    EXPECT_EQ(r.output, Bytes("ID3\x04\x00\x00\x00\x00\x02\x36", 10) +
                            Bytes("SYLT\x00\x00\x02\x2C\x00\x00", 10) + data + kAudio);
}

TEST(Rewrite, LayoutsOfTheNewTag)
{
    const Bytes oldSylt = syltData({{"old", 5}});
    const Bytes title3 = frame("TIT2", text("Title"), false);
    const Bytes artist3 = frame("TPE1", text("Artist"), false);
    const Bytes picture3 = frame("APIC", Bytes("\x00" "image/png\x00" "\x03\x00", 13) + patternBytes(900, 6), false);
    const char* lrc = "[00:01.00]new";
    const std::string longLrc = "[00:01.00]" + std::string(300, 'w');
    struct Case {
        const char* what;
        Bytes track;
        Bytes expectedTag; // the new tag, header included
    } cases[] = {
        {"version 3, padding dropped, flag 0x80 clear",
         tag(3, 0x00, title3 + frame("SYLT", oldSylt, false) + Bytes(500, '\0')),
         tag(3, 0x00, title3 + newSyltFrame(encoded(lrc, 0x00, 3), false))},
        {"version 3 with flag 0x80 set: stamps syncsafe, frame sizes plain",
         tag(3, 0x80, frame("TIT2", text(Bytes(300, 'T')), false) + frame("SYLT", oldSylt, false)),
         tag(3, 0x80, frame("TIT2", text(Bytes(300, 'T')), false) +
                          newSyltFrame(encoded(lrc, 0x80, 3), false))},
        {"version 4 with small frames: the new frame's size is syncsafe",
         tag(4, 0x00, title3 + frame("SYLT", oldSylt, false), 100),
         tag(4, 0x00, title3 + newSyltFrame(encoded(longLrc.c_str()), true))},
        {"version 4 as this system used to write it: plain sizes stay plain",
         tag(4, 0x00, frame("COMM", Bytes(300, 'c'), false) + frame("SYLT", oldSylt, false)),
         tag(4, 0x00, frame("COMM", Bytes(300, 'c'), false) + newSyltFrame(encoded(longLrc.c_str()), false))},
        {"version 2: TT2 kept, SLT replaced",
         tag(2, 0x00, frame2("TT2", text("Old")) + frame2("SLT", oldSylt) + Bytes(30, '\0')),
         tag(2, 0x00, frame2("TT2", text("Old")) + frame2("SLT", encoded(lrc, 0, 2)))},
        {"two SYLT frames in different languages are both dropped",
         tag(4, 0x00, frame("SYLT", oldSylt, false) + title3 +
                          frame("SYLT", Bytes("\x00" "deu\x02\x01", 6) + Bytes(1, '\0'), false)),
         tag(4, 0x00, title3 + newSyltFrame(encoded(lrc), false))},
        {"extended header of length 6 is copied and counted",
         tag(4, 0x40, plain32(6) + Bytes("\x01\x00", 2) + title3),
         tag(4, 0x40, plain32(6) + Bytes("\x01\x00", 2) + title3 + newSyltFrame(encoded(lrc), false))},
        // version 3 measures it without its own 4 bytes
        {"version 3 extended header of size 6",
         tag(3, 0x40, version3ExtendedHeader(false) + title3 + artist3 + frame("SYLT", oldSylt, false) + picture3),
         tag(3, 0x40, version3ExtendedHeader(false) + title3 + artist3 + picture3 +
                          newSyltFrame(encoded(lrc, 0x00, 3), false))},
        {"version 3 extended header of size 10 with a CRC",
         tag(3, 0x40, version3ExtendedHeader(true) + title3 + artist3 + picture3, 64),
         tag(3, 0x40, version3ExtendedHeader(true) + title3 + artist3 + picture3 +
                          newSyltFrame(encoded(lrc, 0x00, 3), false))},
        // padding shorter than a frame header
        {"padding of 1 byte, version 3", tag(3, 0x00, title3 + frame("SYLT", oldSylt, false), 1),
         tag(3, 0x00, title3 + newSyltFrame(encoded(lrc, 0x00, 3), false))},
        {"padding of 3 bytes, version 3", tag(3, 0x00, title3 + frame("SYLT", oldSylt, false), 3),
         tag(3, 0x00, title3 + newSyltFrame(encoded(lrc, 0x00, 3), false))},
        {"padding of 2 bytes, version 4", tag(4, 0x00, title3 + frame("SYLT", oldSylt, false), 2),
         tag(4, 0x00, title3 + newSyltFrame(encoded(lrc), true))},
        {"unsupported version 5: new tag, the old one skipped",
         Bytes("ID3\x05\x00\x00\x00\x00\x00\x14", 10) + Bytes(20, 'o'),
         tag(4, 0x00, newSyltFrame(encoded(lrc), false))},
    };
    for (const Case& c : cases) {
        const bool big = strstr(c.what, "version 4 ") == c.what;
        Rewrite r = rewrite(c.track + kAudio, big ? longLrc.c_str() : lrc);
        EXPECT_EQ(r.copyTag, 1) << c.what;
        EXPECT_EQ(r.writeFrame, 1) << c.what;
        EXPECT_EQ(r.copyAudio, 1) << c.what;
        EXPECT_EQ(r.output, c.expectedTag + kAudio) << c.what;
    }
}

TEST(Rewrite, DamagedTagsAreRefused)
{
    // Frames the walk cannot reach would be dropped without a word: the
    // copy of the tag refuses, and the caller leaves the track alone.
    const Bytes title3 = frame("TIT2", text("Title"), false);
    const Bytes picture = frame("APIC", Bytes(2000, 'p'), false);
    struct Case {
        const char* what;
        Bytes track;
    } cases[] = {
        {"a frame whose size runs past the tag, a picture after it",
         tag(3, 0x00, title3 + Bytes("TPE1", 4) + plain32(5000) + Bytes(2, '\0') + text("cut") + picture) +
             kAudio},
        {"a tag whose size runs past the end of the file",
         tag(3, 0x00, title3 + picture).substr(0, 1000)},
        {"the extended header's length bytes cut off",
         Bytes("ID3\x03\x00\x49\x00\x00\x00\x01", 10) + Bytes(1, '\0')},
        {"an extended header too long for the tag", tag(3, 0x40, plain32(90000) + title3) + kAudio},
        // the other size coding walks further, into junk, and would hide it
        {"version 3: an album frame runs past the tag", version3AlbumPastTheTag() + kAudio},
        {"version 4: an album frame runs past the tag", version4AlbumPastTheTag() + kAudio},
        {"version 3: an album frame size with its top bit set", version3AlbumSizeWithTopBitSet() + kAudio},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FILE* in = openBytes(c.track);
        FILE* out = tmpfile();
        ID3INFO id3;
        sylt_OpenTag(in, &id3);
        EXPECT_EQ(id3.damaged, 1);
        EXPECT_EQ(sylt_CopyTag(out, &id3), 0);
        EXPECT_EQ(readAll(out), Bytes()); // nothing at all was written
        sylt_Close(&id3);
        fclose(in);
        fclose(out);
    }
}

TEST(Rewrite, JunkAfterTheFramesStaysWithTheAudio)
{
    // Bytes inside the tag's declared size that are no frame (here audio
    // that a wrong tag size covers) are not dropped: the audio is copied
    // from where the frames end.
    const Bytes title3 = frame("TIT2", text("Title"), false);
    // 300 bytes, syncsafe: read plain, its size runs past the tag
    const Bytes comment4 = frame("COMM", patternBytes(300, 1), true);
    const char* lrc = "[00:01.00]new";
    struct Case {
        const char* what;
        int version;
        bool syncsafeSizes; // how the tag codes its frame sizes
        Bytes tagBytes;
        Bytes framesOnly;
        Bytes kept;
    } cases[] = {
        {"audio covered by the tag's size", 3, false, tag(3, 0, title3 + kAudio.substr(0, 100)), title3,
         kAudio.substr(0, 100)},
        {"non-zero bytes in the padding", 3, false,
         tag(3, 0, title3 + Bytes(8, '\0') + "xy" + Bytes(8, '\0')), title3,
         Bytes(8, '\0') + "xy" + Bytes(8, '\0')},
        // only the other coding's walk meets a frame that runs past the tag
        {"audio after a big frame of a version 4 tag", 4, true, tag(4, 0, comment4 + kAudio.substr(0, 100)),
         comment4, kAudio.substr(0, 100)},
        // the standard's walk lands in a comment's text and reads a frame
        // header that runs past the tag
        {"junk after the plain sizes of a version 4 tag", 4, false,
         tag(4, 0, version4PlainSizesFrames() + version4PlainSizesJunk()), version4PlainSizesFrames(),
         version4PlainSizesJunk()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rewrite r = rewrite(c.tagBytes + kAudio, lrc);
        EXPECT_EQ(r.id3.damaged, 0);
        EXPECT_EQ(r.copyTag, 1);
        EXPECT_EQ(r.copyAudio, 1);
        EXPECT_EQ(r.output,
                  tag(c.version, 0, c.framesOnly + newSyltFrame(encoded(lrc, 0, c.version), c.syncsafeSizes)) +
                      c.kept + kAudio);
    }
}

// Writes `track` with `lrc` as the programs do, verifying the new file
// before it would replace the track.
struct Merge {
    int damaged = 0;
    int written = 0;  // CopyTag, WriteFrame and CopyAudio all gave 1
    int verified = 0; // sylt_VerifyTrack on the new file
    Bytes output;
    Bytes sylt;       // the SYLT data written
};

Merge merge(const Bytes& track, const char* lrc)
{
    Merge m;
    FILE* in = openBytes(track);
    FILE* out = tmpfile();
    ID3INFO id3;
    sylt_OpenTag(in, &id3);
    m.damaged = id3.damaged;
    id3.lrc = strdup(lrc);
    EXPECT_EQ(sylt_FromLrc(&id3), 1);
    m.sylt = Bytes(reinterpret_cast<char*>(id3.sylt), id3.syltsize);
    m.written = sylt_CopyTag(out, &id3) && sylt_WriteFrame(out, &id3) && sylt_CopyAudio(out, &id3);
    if (m.written)
        m.verified = sylt_VerifyTrack(out, &id3);
    m.output = readAll(out);
    sylt_Close(&id3);
    fclose(in);
    fclose(out);
    return m;
}

TEST(Rewrite, Version3ExtendedHeadersAreMeasuredByTheirOwnBytes)
{
    // Junk behind the frames stays with the audio, and the merged tag, with
    // other frames behind the extended header, is measured as before.
    const Bytes title = frame("TIT2", text("Title"), false);
    const Bytes artist = frame("TPE1", text("Artist"), false);
    const Bytes junk = bytes("junk\xFF\xFB\x90\x64");
    const char* lrc = "[00:01.00]Hel<00:01.50>lo\n[00:02.00]wor<>ld\n";
    struct Case {
        const char* what;
        Bytes extended;
    } cases[] = {
        {"size 6, the standard's", version3ExtendedHeader(false)},
        {"size 10 with the CRC flag, the standard's", version3ExtendedHeader(true)},
        {"size 10 without the CRC flag, counted in", countedInExtendedHeader(false)},
        {"size 14 with the CRC flag, counted in", countedInExtendedHeader(true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes track = tag(3, 0x40, c.extended + title + frame("SYLT", syltData({{"Hi", 1000}}), false) +
                                            artist + junk) + kAudio;
        Track old(track);
        ASSERT_EQ(old.opened, 1);
        EXPECT_EQ(old.id3.damaged, 0);
        ASSERT_EQ(sylt_FindFrame(&old.id3), 1);
        EXPECT_STREQ(old.id3.title, "Title");
        EXPECT_EQ(old.syltBytes(), syltData({{"Hi", 1000}}));

        Merge m = merge(track, lrc);
        ASSERT_EQ(m.written, 1);
        EXPECT_EQ(m.verified, 1);
        EXPECT_EQ(m.output, tag(3, 0x40, c.extended + title + artist + newSyltFrame(m.sylt, false)) + junk + kAudio);
        Track back(m.output);
        ASSERT_EQ(sylt_FindFrame(&back.id3), 1);
        EXPECT_STREQ(back.id3.artist, "Artist");
        EXPECT_EQ(back.syltBytes(), m.sylt);
    }
}

TEST(Rewrite, EveryMergeReadsBackOrIsRefused)
{
    // Tags whose new version could be read otherwise than it was written:
    // either the merge is refused before anything is written, or the new
    // file gives back the frame just written, or the read-back check
    // refuses it.
    enum Outcome { REFUSED, READS_BACK, VERIFY_REFUSES };
    struct Case {
        const char* what;
        const char* base64;
        Bytes track;
        Outcome outcome;
    } cases[] = {
        // extended headers whose sizes neither form writes, 4 and 1
        {"extended header of size 4", "SUQzA07/AAAAFQAAAAQ2Nzc3AAAARwAAAAAAAAAAAAAAAP8A", {}, REFUSED},
        {"extended header of size 1 before a frame-like run",
         "SUQzAzNZAAAAOAAAAAFJSkpTAAAAAAkDSUREOQAAAE1EM0lEoAAAAAAAAAAAAAFJSkpTAAAAAAkAAAAAAAAAAAAAAAA=", {},
         REFUSED},
        {"extended header of size 1 before SYLT-like junk",
         "SUQzA11dAIAAXQAAAAFJSTE4AAAAACQAU1lMVAAAAF4ABEFJKjgAAAAABABTWUxUAAAAAAAEQUFBQQAAAAgAAAAAAABJREFB"
         "QUEAAAAAAAAAAAAAAElEQT9BQQgAAAAAAAAAQUFBQQ==",
         {}, REFUSED},
        {"counted-in extended header, junk after the frames", nullptr,
         bytes("ID3\x03\x00\x40\x00\x00\x00\x37"
               "\x00\x00\x00\x0a\x00\x00\x00\x00\x00\x00"
               "TIT2\x00\x00\x00\x07\x00\x00\x00Title\x00"
               "SYLT\x00\x00\x00\x0e\x00\x00\x03" "eng\x02\x01\x00Hi\x00\x00\x00\x03\xe8"
               "junk"),
         READS_BACK},
        // A version 4 tag that neither size coding walks cleanly, read with
        // plain sizes for the one more good frame header they meet, the old
        // SYLT frame, behind which stands a frame with an identifier of
        // "\0PE0". Without the old frame the new tag meets as many good
        // headers either way, and would be read with syncsafe sizes.
        {"a size coding that the merge would turn", nullptr,
         fileBytes(CORE_TEST_DATA "/coding-turned-by-merge.bin"), VERIFY_REFUSES},
    };
    const char* lrc = "[00:01.00]Hel<00:01.50>lo\n[00:02.00]wor<>ld\n";
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.base64 != nullptr)
            c.track = fromBase64(c.base64);
        Merge m = merge(c.track + kAudio, lrc);
        switch (c.outcome) {
        case REFUSED:
            EXPECT_EQ(m.damaged, 1);
            EXPECT_EQ(m.written, 0);
            EXPECT_EQ(m.output, Bytes());
            break;
        case READS_BACK: {
            EXPECT_EQ(m.damaged, 0);
            ASSERT_EQ(m.written, 1);
            EXPECT_EQ(m.verified, 1);
            Track back(m.output);
            ASSERT_EQ(sylt_FindFrame(&back.id3), 1);
            EXPECT_EQ(back.syltBytes(), m.sylt);
            break;
        }
        case VERIFY_REFUSES:
            EXPECT_EQ(m.damaged, 0);
            ASSERT_EQ(m.written, 1);
            EXPECT_EQ(m.verified, 0);
            break;
        }
    }
}

TEST(Rewrite, VerifyTellsWhetherTheFrameReadsBack)
{
    const Bytes title = frame("TIT2", text("Title"), false);
    const Bytes written = syltData({{"new", 1000}});
    ID3INFO id3{};
    id3.sylt = reinterpret_cast<unsigned char*>(const_cast<char*>(written.data()));
    id3.syltsize = int32_t(written.size());
    ID3INFO none{};
    struct Case {
        const char* what;
        Bytes file;
        const ID3INFO* record;
        int expected;
    } cases[] = {
        {"the frame as written", tag(3, 0, title + frame("SYLT", written, false)) + kAudio, &id3, 1},
        {"another frame", tag(3, 0, title + frame("SYLT", syltData({{"old", 1000}}), false)) + kAudio, &id3, 0},
        {"no frame", tag(3, 0, title) + kAudio, &id3, 0},
        {"no tag", kAudio, &id3, 0},
        {"a damaged tag holding the frame",
         tag(3, 0, frame("SYLT", written, false) + Bytes("TPE1", 4) + plain32(900) + Bytes(2, '\0')) + kAudio,
         &id3, 0},
        {"no frame, as written", tag(3, 0, title) + kAudio, &none, 1},
        {"an empty new tag, as written", Bytes("ID3\x04\x00\x00\x00\x00\x00\x00", 10) + kAudio, &none, 1},
        {"a frame where none was written", tag(3, 0, frame("SYLT", written, false)) + kAudio, &none, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FILE* fp = openBytes(c.file);
        EXPECT_EQ(sylt_VerifyTrack(fp, c.record), c.expected);
        fclose(fp);
    }
}

TEST(Rewrite, UnsynchronisedTagIsRefused)
{
    // The frame sizes count the bytes before unsynchronisation: a walk
    // over the bytes as they stand would cut the title and lose the rest.
    const Bytes frames = framesToUnsynchronise();
    ASSERT_NE(unsynchronised(frames), frames);
    Merge refused = merge(tag(3, 0x80, unsynchronised(frames)) + kAudio, "[00:01.00]new");
    EXPECT_EQ(refused.damaged, 1);
    EXPECT_EQ(refused.written, 0);
    EXPECT_EQ(refused.output, Bytes());

    // The flag alone, with no byte that unsynchronisation changes: merged
    // as before, flag 0x80 making the stamps syncsafe.
    const Bytes plainFrames = frame("TIT2", text("Title"), false) + frame("SYLT", syltData({{"Hi", 1000}}), false);
    ASSERT_EQ(unsynchronised(plainFrames), plainFrames);
    Merge merged = merge(tag(3, 0x80, plainFrames) + kAudio, "[00:01.00]new");
    EXPECT_EQ(merged.damaged, 0);
    ASSERT_EQ(merged.written, 1);
    EXPECT_EQ(merged.verified, 1);
    EXPECT_EQ(merged.output, tag(3, 0x80, frame("TIT2", text("Title"), false) +
                                              newSyltFrame(encoded("[00:01.00]new", 0x80, 3), false)) +
                                 kAudio);
}

TEST(Rewrite, AudioOfATruncatedTagThroughAStreamThatCannotSeekPastItsEnd)
{
    Bytes bytes = tag(3, 0, frame("TIT2", text("T"), false)).substr(0, 15);
    FILE* in = fmemopen(&bytes[0], bytes.size(), "rb");
    ASSERT_NE(in, nullptr);
    FILE* out = tmpfile();
    ID3INFO id3;
    sylt_OpenTag(in, &id3);
    EXPECT_EQ(id3.damaged, 1);
    EXPECT_EQ(sylt_CopyAudio(out, &id3), 1);
    EXPECT_EQ(readAll(out), Bytes());
    sylt_Close(&id3);
    fclose(in);
    fclose(out);
}

TEST(Rewrite, NoSyltDataWritesNoFrame)
{
    const Bytes title = frame("TIT2", text("Title"), false);
    Rewrite r = rewrite(tag(3, 0, title + frame("SYLT", syltData({{"x", 1}}), false)) + kAudio,
                        nullptr);
    EXPECT_EQ(r.copyTag, 1);
    EXPECT_EQ(r.writeFrame, 0);
    EXPECT_EQ(r.copyAudio, 1);
    EXPECT_EQ(r.output, tag(3, 0, title) + kAudio);
}

TEST(Rewrite, AudioIsCopiedWholeWhateverItsLength)
{
    // around the copy's piece size of 1 MB too
    for (size_t length : {size_t(0), size_t(1), size_t(1024), size_t(65536), size_t(1048575),
                          size_t(1048576), size_t(1048577), size_t(2100000)}) {
        Bytes audio(length, '\0');
        for (size_t i = 0; i < length; i++)
            audio[i] = char(i * 7 + i / 251);
        Rewrite r = rewrite(tag(3, 0, frame("TIT2", text("T"), false)) + audio, "[00:00.00]a");
        EXPECT_EQ(r.copyAudio, 1);
        ASSERT_GE(r.output.size(), length);
        EXPECT_EQ(r.output.substr(r.output.size() - length), audio) << length;
    }
}

TEST(Rewrite, StandardVersion4TagKeepsEveryFrameAndReadsBack)
{
    // a tag as other taggers write it: flag 0x80 clear, syncsafe frame sizes
    Bytes picture = Bytes("\x00image/png\x00\x03\x00", 13);
    for (int i = 0; picture.size() < 20 * 1024; i++)
        picture += char(i * 31);
    const Bytes title = frame("TIT2", text("Song"), true);
    const Bytes apic = frame("APIC", picture, true);
    const Bytes comment = frame("COMM", Bytes("\x00" "eng", 4) + Bytes(1, '\0') + "a comment", true);
    const Bytes oldSylt = frame("SYLT", syltData({{"old words", 10}}), true);
    const Bytes track = tag(4, 0x00, title + apic + oldSylt + comment + Bytes(2048, '\0')) + kAudio;

    const char* lrc = "[00:01.00]New<00:01.50> words\n[00:03.00]Line two\n";
    Rewrite r = rewrite(track, lrc);
    ASSERT_EQ(r.copyTag, 1);
    ASSERT_EQ(r.writeFrame, 1);
    ASSERT_EQ(r.copyAudio, 1);
    const Bytes newData = encoded(lrc);
    EXPECT_EQ(r.output, tag(4, 0x00, title + apic + comment + newSyltFrame(newData, true)) + kAudio);

    // and the new frame reads back, here and by the size coding of the tag
    Track back(r.output);
    ASSERT_EQ(back.opened, 1);
    EXPECT_EQ(back.id3.framesync, 1);
    ASSERT_EQ(sylt_FindFrame(&back.id3), 1);
    EXPECT_STREQ(back.id3.title, "Song");
    ASSERT_EQ(sylt_ToLrc(&back.id3, LRC_FILE), 1);
    EXPECT_STREQ(back.id3.lrc, lrc);
}

TEST(Rewrite, TagsThisSystemWroteKeepPlainSizes)
{
    // a tag with a frame of 200 bytes and plain sizes, flag clear
    const Bytes big = frame("COMM", Bytes(200, 'c'), false);
    Rewrite r = rewrite(tag(4, 0, big) + kAudio, "[00:01.00]" "0123456789012345678901234567890123456789"
                                                 "0123456789012345678901234567890123456789"
                                                 "0123456789012345678901234567890123456789");
    Track back(r.output);
    EXPECT_EQ(back.id3.framesync, 0);
    ASSERT_EQ(sylt_FindFrame(&back.id3), 1);
}

// ---------------------------------------------------------------------------
// Failures are reported

TEST(RewriteFailures, FullDiskGivesZero)
{
    FILE* out = fopen("/dev/full", "wb");
    if (out == nullptr)
        GTEST_SKIP() << "no /dev/full";
    setvbuf(out, nullptr, _IONBF, 0); // every write reaches the device
    FILE* in = openBytes(tag(3, 0, frame("TIT2", text("T"), false)) + kAudio);
    ID3INFO id3;
    sylt_OpenTag(in, &id3);
    id3.lrc = strdup("[00:01.00]x");
    ASSERT_EQ(sylt_FromLrc(&id3), 1);
    EXPECT_EQ(sylt_CopyTag(out, &id3), 0);
    EXPECT_EQ(sylt_WriteFrame(out, &id3), 0);
    EXPECT_EQ(sylt_CopyAudio(out, &id3), 0);
    sylt_Close(&id3);
    fclose(in);
    fclose(out);
}

TEST(RewriteFailures, PipeClosedMidwayGivesZero)
{
    // the audio copy fails once the reader has gone away
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    void (*previous)(int) = signal(SIGPIPE, SIG_IGN);
    FILE* out = fdopen(fds[1], "wb");
    ASSERT_NE(out, nullptr);
    FILE* in = openBytes(Bytes(300000, 'a'));
    ID3INFO id3;
    sylt_OpenTag(in, &id3);
    EXPECT_EQ(sylt_CopyAudio(out, &id3), 0);
    sylt_Close(&id3);
    fclose(in);
    fclose(out);
    signal(SIGPIPE, previous);
}

TEST(RewriteFailures, SizesThatCannotBeCodedAreRefused)
{
    // a version 2 frame size has 24 bits
    FILE* in = openBytes(tag(2, 0, frame2("TT2", text("T"))) + kAudio);
    FILE* out = tmpfile();
    ID3INFO id3;
    sylt_OpenTag(in, &id3);
    ASSERT_EQ(sylt_CopyTag(out, &id3), 1);
    id3.syltsize = 0x1000000;
    id3.sylt = static_cast<unsigned char*>(calloc(1, 1)); // never read: refused before writing
    EXPECT_EQ(sylt_WriteFrame(out, &id3), 0);
    EXPECT_FALSE(ferror(out));
    sylt_Close(&id3);
    fclose(in);
    fclose(out);
}

} // namespace
