/*
 * What lrcmerge writes, read by an independent reader that follows the
 * ID3v2 standard strictly: exiftool. Every syllable must come back with
 * its time and its text, whatever the tag and the characters, and lrcdump
 * must give back the LRC text that was merged.
 */
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tagbytes.h"
#include "tool_runner.h"

using namespace tagbytes;

namespace {

struct Syllable {
  int ms;
  std::string text;
  bool operator==(const Syllable &other) const { return ms == other.ms && text == other.text; }
};

std::ostream &operator<<(std::ostream &out, const Syllable &s) {
  return out << s.ms << ":\"" << s.text << "\"";
}

/* Lyrics given as lines of timed words; each word's text follows its
 * stamp, so a word that continues a line carries its own blank. */
using Line = std::vector<Syllable>;

std::string stamp(int ms, bool lineStamp) {
  char text[32];
  snprintf(text, sizeof text, lineStamp ? "[%02d:%02d.%02d]" : "<%02d:%02d.%02d>", ms / 60000,
           ms / 1000 % 60, ms % 1000 / 10);
  return text;
}

std::string lrcText(const std::vector<Line> &lines) {
  std::string text;
  for (const Line &line : lines) {
    for (size_t i = 0; i < line.size(); i++) text += stamp(line[i].ms, i == 0) + line[i].text;
    text += "\n";
  }
  return text;
}

/* What the SYLT frame must hold: each line's line feed leads its first
 * syllable. */
std::vector<Syllable> frameSyllables(const std::vector<Line> &lines) {
  std::vector<Syllable> syllables;
  for (const Line &line : lines)
    for (size_t i = 0; i < line.size(); i++)
      syllables.push_back({line[i].ms, (i == 0 ? "\n" : "") + line[i].text});
  return syllables;
}

/* The synchronised lyrics as exiftool reads them: with -b each syllable is
 * its time in seconds in square brackets, then its text. */
std::vector<Syllable> readWithExiftool(const std::string &track, std::string *error) {
  static const char SEPARATOR = '\x1e';
  int output[2];
  if (pipe(output) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(output[0]);
    dup2(output[1], STDOUT_FILENO);
    execl(EXIFTOOL_PATH, EXIFTOOL_PATH, "-q", "-b", "-sep", "\x1e", "-SynchronizedLyricsText",
          track.c_str(), (char *)nullptr);
    _exit(127);
  }
  close(output[1]);
  std::string text;
  char piece[4096];
  ssize_t got;
  while ((got = read(output[0], piece, sizeof piece)) > 0) text.append(piece, got);
  close(output[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *error = "exiftool failed";
    return {};
  }

  std::vector<Syllable> syllables;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(SEPARATOR, at);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(at, end - at);
    const size_t close = item.find(']');
    if (item.empty() || item[0] != '[' || close == std::string::npos) {
      *error = "unexpected exiftool output: " + text;
      return {};
    }
    const double seconds = std::stod(item.substr(1, close - 1));
    syllables.push_back({int(seconds * 1000 + 0.5), item.substr(close + 1)});
    at = end + 1;
  }
  return syllables;
}

struct Tagging {
  const char *what;
  std::string before; /* the tag the track has before the merge */
};

std::vector<Tagging> taggings() {
  const std::string title4 = frame("TIT2", bytes("\x03" "Tone"), true);
  const std::string picture =
      frame("APIC", bytes("\x00" "image/jpeg\x00" "\x03" "\x00") + patternBytes(20000, 7), true);
  const std::string title3 = frame("TIT2", bytes("\x00" "Tone"), false);
  const std::string comment = frame("COMM", bytes("\x00" "eng" "\x00") + patternBytes(300, 8), false);
  return {
      {"no tag", ""},
      {"v2.4 with a picture and padding", tag(4, 0x00, title4 + picture, 512)},
      {"v2.4 whose frames are all small", tag(4, 0x00, title4, 256)},
      {"v2.3 with a big comment", tag(3, 0x00, title3 + comment, 100)},
  };
}

struct Lyrics {
  const char *what;
  std::vector<Line> lines;
};

std::vector<Lyrics> lyrics() {
  // each long enough that the frame's size needs more than seven bits, so
  // that a reader that takes the size the wrong way loses syllables
  const std::string filler = " and a line long enough to make the frame larger than 127 bytes";
  // The ASCII lyrics make 269 bytes of frame data: size bytes 00 00 01 0D,
  // which a reader that expects syncsafe sizes takes for 141 when they are
  // written plain.
  const std::string line269 = "Next line" + filler + std::string(216 - 9 - filler.size(), '.');
  return {
      {"ASCII", {{{1000, "Hello"}, {1500, " world"}}, {{3000, line269}}}},
      {"Latin-1 letters",
       {{{1000, "Caf\xC3\xA9"}, {1500, " na\xC3\xAFve"}}, {{3000, "\xC3\x9C" "ber" + filler}}}},
      {"beyond Latin-1",
       {{{1000, "Caf\xC3\xA9 \xE2\x99\xAB"}, {1500, " \xCE\xA9mega"}},
        {{3000, "\xE2\x82\xAC" + filler}}}},
  };
}

/* A character outside the basic plane needs a surrogate pair in UTF-16,
 * which a strict reader of version 3 (UCS-2) does not decode; version 4
 * stores UTF-8. */
const Lyrics OUTSIDE_THE_BASIC_PLANE = {
    "outside the basic plane",
    {{{1000, "\xF0\x9F\x8E\xB5 la"}, {1500, " \xF0\x9F\x8E\xB6"}}}};

class StrictReader : public ToolTest {};

TEST_F(StrictReader, ReadsEverySyllableThatLrcmergeWrote) {
  for (const Tagging &tagging : taggings()) {
    std::vector<Lyrics> texts = lyrics();
    if (tagging.before.empty() || tagging.before[3] == 4) texts.push_back(OUTSIDE_THE_BASIC_PLANE);
    for (const Lyrics &words : texts) {
      SCOPED_TRACE(std::string(tagging.what) + ", " + words.what);
      const std::string lrc = lrcText(words.lines);
      put("song.mp3", tagging.before + toneBytes());
      put("song.lrc", lrc);
      ASSERT_EQ(run(LRCMERGE, {"song"}).exitCode, 0);

      std::string error;
      const std::vector<Syllable> read = readWithExiftool(path("song.mp3"), &error);
      EXPECT_EQ(error, "");
      EXPECT_EQ(read, frameSyllables(words.lines));

      // and our own reader gives back the LRC text that was merged
      ASSERT_EQ(run(LRCDUMP, {"song", "back"}).exitCode, 0);
      const std::string dumped = get("back.lrc");
      const size_t lyricsStart = dumped.find("[re:Quillmont Versella]\n");
      ASSERT_NE(lyricsStart, std::string::npos);
      EXPECT_EQ(dumped.substr(lyricsStart + 24), lrc);
    }
  }
}

}  // namespace
