#include "track_cases.h"

#include <stdexcept>

#include "tool_runner.h"

using namespace tagbytes;

const char LYRICS_LRC[] =
    "[ti:Title From LRC]\n"
    "[ar:Artist From LRC]\n"
    "[length:00:01]\n"
    "[00:01.00]Hel<00:01.50>lo<00:02.00> world\n"
    "Untimed text is passed over\n"
    "[00:03.00]Next line\n"
    "[00:04.50]A line long enough that the new frame needs more than seven "
    "bits for its size\n";

std::vector<tagbytes::Entry> lyricsSyllables() {
  // each lyric line's line feed leads its first syllable
  return {{"\nHel", 1000},
          {"lo", 1500},
          {" world", 2000},
          {"\nNext line", 3000},
          {"\nA line long enough that the new frame needs more than seven bits "
           "for its size",
           4500}};
}

const char LYRICS_TIMED_LINES[] =
    "[00:01.00]Hel<00:01.50>lo<00:02.00> world\n"
    "[00:03.00]Next line\n"
    "[00:04.50]A line long enough that the new frame needs more than seven "
    "bits for its size\n";

/* The lyrics some other program left in the tracks, and how lrcdump writes
 * them out. */
static std::string oldSylt(bool timeCoding) {
  return syltData({{"Old", 500}, {" words\n", 1250}, {"Second", 2500}}, timeCoding, 0,
                  "", "deu");
}
static const char OLD_LYRICS_DUMPED[] =
    "[re:Quillmont Versella]\n"
    "[00:00.50]Old<00:01.25> words\n"
    "[00:02.50]Second";

static std::vector<TrackCase> buildCases() {
  const std::string tone = toneBytes();
  const bool plain = false, syncsafe = true;
  std::vector<TrackCase> cases;

  // A new tag is version 4, with frame sizes syncsafe as the standard has
  // them (its flags are 0, so the times stay plain).
  cases.push_back({"NoTag", tone, false, bytes("ID3" "\x04\x00" "\x00"), "",
                   SyltHeader::V34Syncsafe, plain, tone, "", ""});

  {
    // Version 3, plain frame sizes: an old SYLT frame between the texts and
    // the picture, a second one in another language after it, and padding.
    const std::string title = frame("TIT2", bytes("\x00" "Tone Title"), plain);
    const std::string artist = frame("TPE1", bytes("\x00" "Tone Artist"), plain);
    const std::string picture =
        frame("APIC", bytes("\x00" "image/png\x00" "\x03" "\x00") + patternBytes(1500, 3),
              plain);
    const std::string secondSylt =
        frame("SYLT", syltData({{"Zweite", 100}}, plain, 0, ""), plain);
    const std::string frames =
        title + artist + frame("SYLT", oldSylt(plain), plain) + picture + secondSylt;
    cases.push_back({"Version3", tag(3, 0x00, frames, 300) + tone, true,
                     bytes("ID3" "\x03\x00" "\x00"), title + artist + picture,
                     SyltHeader::V34Plain, plain, tone,
                     "[ti:Tone Title]\n[ar:Tone Artist]\n",
                     std::string("[ti:Tone Title]\n[ar:Tone Artist]\n") + OLD_LYRICS_DUMPED});
  }

  {
    // Standard version 4: flag 0x80 clear but syncsafe frame sizes, as other
    // taggers write it; a 20 KB picture, whose size differs in the two codes.
    // The album comes after the old SYLT frame, so lrcdump does not see it
    // until the merge has put the new frame last.
    const std::string title = frame("TIT2", bytes("\x03" "Tone Title"), syncsafe);
    const std::string pictureHead = bytes("\x00" "image/jpeg\x00" "\x03" "\x00");
    const std::string picture =
        frame("APIC", pictureHead + patternBytes(20 * 1024 - pictureHead.size(), 4),
              syncsafe);
    const std::string album = frame("TALB", bytes("\x03" "Tone Album"), syncsafe);
    const std::string comment =
        frame("COMM", bytes("\x03" "eng" "\x00" "A comment"), syncsafe);
    const std::string frames =
        title + frame("SYLT", oldSylt(plain), syncsafe) + picture + album + comment;
    cases.push_back({"Version4Standard", tag(4, 0x00, frames, 64) + tone, true,
                     bytes("ID3" "\x04\x00" "\x00"), title + picture + album + comment,
                     SyltHeader::V34Syncsafe, plain, tone,
                     "[ti:Tone Title]\n[al:Tone Album]\n",
                     std::string("[ti:Tone Title]\n") + OLD_LYRICS_DUMPED});
  }

  {
    // Version 2: three-letter identifiers and 24-bit sizes.
    const std::string title = frame2("TT2", bytes("\x00" "Tone Title"));
    const std::string artist = frame2("TP1", bytes("\x00" "Tone Artist"));
    const std::string picture =
        frame2("PIC", bytes("\x00" "PNG" "\x03" "\x00") + patternBytes(600, 5));
    const std::string frames = title + artist + frame2("SLT", oldSylt(plain)) + picture;
    cases.push_back({"Version2", tag(2, 0x00, frames, 20) + tone, true,
                     bytes("ID3" "\x02\x00" "\x00"), title + artist + picture,
                     SyltHeader::V2, plain, tone,
                     "[ti:Tone Title]\n[ar:Tone Artist]\n",
                     std::string("[ti:Tone Title]\n[ar:Tone Artist]\n") + OLD_LYRICS_DUMPED});
  }

  {
    // Version 3 with flag 0x80: the SYLT times are syncsafe by this
    // program's switch; the frames are small, so their sizes read the same
    // both ways, and the new frame's size is plain, as the standard codes
    // version 3.
    const std::string title = frame("TIT2", bytes("\x00" "Tone Title"), syncsafe);
    const std::string frames = title + frame("SYLT", oldSylt(syncsafe), syncsafe);
    cases.push_back({"Version3Syncsafe", tag(3, 0x80, frames) + tone, true,
                     bytes("ID3" "\x03\x00" "\x80"), title, SyltHeader::V34Plain,
                     syncsafe, tone, "[ti:Tone Title]\n",
                     std::string("[ti:Tone Title]\n") + OLD_LYRICS_DUMPED});
  }

  {
    // Version 3 with an extended header, measured as version 3 does:
    // without its own 4 bytes. One of size 6 whose padding size is that
    // of the tag, one of size 10 with a CRC; the rewrite copies both as
    // they stand.
    const std::string title = frame("TIT2", bytes("\x00" "Tone Title"), plain);
    const std::string artist = frame("TPE1", bytes("\x00" "Tone Artist"), plain);
    const std::string picture =
        frame("APIC", bytes("\x00" "image/png\x00" "\x03" "\x00") + patternBytes(1500, 13),
              plain);
    const std::string sylt = frame("SYLT", oldSylt(plain), plain);
    const std::string tagLines = "[ti:Tone Title]\n[ar:Tone Artist]\n";
    const std::string extended = version3ExtendedHeader(false, 300);
    cases.push_back({"Version3ExtendedHeader",
                     tag(3, 0x40, extended + title + artist + sylt + picture, 300) + tone, true,
                     bytes("ID3" "\x03\x00" "\x40"), extended + title + artist + picture,
                     SyltHeader::V34Plain, plain, tone, tagLines, tagLines + OLD_LYRICS_DUMPED});
    const std::string withCrc = version3ExtendedHeader(true);
    cases.push_back({"Version3ExtendedHeaderCrc",
                     tag(3, 0x40, withCrc + title + artist + picture + sylt) + tone, true,
                     bytes("ID3" "\x03\x00" "\x40"), withCrc + title + artist + picture,
                     SyltHeader::V34Plain, plain, tone, tagLines, tagLines + OLD_LYRICS_DUMPED});
  }

  {
    // Version 4 with plain frame sizes, as this system and some taggers
    // write it. Junk after the frames stays in front of the audio, though
    // the syncsafe walk meets a frame header in the comment's text that
    // runs past the tag.
    const std::string junk = version4PlainSizesJunk();
    const std::string tagLines = "[ti:Title]\n[ar:Artist]\n[al:Album]\n";
    cases.push_back({"Version4PlainSizesJunk",
                     tag(4, 0x00, version4PlainSizesFrames(frame("SYLT", oldSylt(plain), plain)) + junk) +
                         tone,
                     true, bytes("ID3" "\x04\x00" "\x00"), version4PlainSizesFrames(),
                     SyltHeader::V34Plain, plain, junk + tone, tagLines,
                     tagLines + OLD_LYRICS_DUMPED});
    // Read syncsafe, the comment ends at a header whose identifier is no
    // frame's: the plain sizes hold, and the comment is kept whole.
    cases.push_back({"Version4HeaderInAComment",
                     tag(4, 0x00, commentHidingAHeader() + frame("SYLT", oldSylt(plain), plain)) + tone,
                     true, bytes("ID3" "\x04\x00" "\x00"), commentHidingAHeader(),
                     SyltHeader::V34Plain, plain, tone, "", OLD_LYRICS_DUMPED});
  }

  {
    // "ID3" with version 5: no supported tag, but its bytes are still a tag
    // and do not reach the new file.
    const std::string unknownTag =
        bytes("ID3" "\x05\x00" "\x00" "\x00\x00\x00\x28") + patternBytes(40, 6);
    cases.push_back({"Version5Header", unknownTag + tone, false,
                     bytes("ID3" "\x04\x00" "\x00"), "", SyltHeader::V34Syncsafe, plain,
                     tone, "", ""});
  }
  return cases;
}

std::vector<TrackCase> trackCases() {
  static const std::vector<TrackCase> cases = buildCases();
  return cases;
}

const TrackCase &trackCase(const std::string &name) {
  static const std::vector<TrackCase> cases = trackCases();
  for (const TrackCase &c : cases)
    if (name == c.name) return c;
  throw std::invalid_argument("no track case " + name);
}

std::string expectedSyltFrame(const TrackCase &c) {
  const std::string data = syltData(lyricsSyllables(), c.syltTimes);
  switch (c.syltHeader) {
    case SyltHeader::V2:
      return frame2("SLT", data);
    case SyltHeader::V34Syncsafe:
      return frame("SYLT", data, true);
    case SyltHeader::V34Plain:
      break;
  }
  return frame("SYLT", data, false);
}

std::string expectedMerge(const TrackCase &c) {
  const std::string frames = c.keptFrames + expectedSyltFrame(c);
  return c.newTagStart +
         syncsafe32(static_cast<uint32_t>(frames.size())) + frames +
         c.audio;
}
