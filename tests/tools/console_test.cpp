/*
 * The extension rules of the console programs, called directly.
 */
#include <string>

#include <gtest/gtest.h>

#include "console.h"

namespace {

struct ExtensionCase {
  const char *name;
  size_t dot;  // std::string::npos: no extension
};

TEST(ConsoleExtension, FindsTheLastDotOfTheFileName) {
  const size_t none = std::string::npos;
  // A backslash is no separator here: "dir.old\\song" gives 3, the dot before it, while '/' hides
  // earlier dots. A name's leading dot never counts, and "song." gives 4.
  const ExtensionCase cases[] = {
      {"song.mp3", 4},       {"song", none},       {"a.b.c", 3},
      {"song.", 4},          {"dir.old/song", none}, {"dir.old/song.mp3", 12},
      {".hidden", none},     {"dir/.hidden", none},  {"dir/", none},
      {"", none},            {"dir\\song.mp3", 8},   {"dir.old\\song", 3},
  };
  for (const ExtensionCase &c : cases)
    EXPECT_EQ(find_extension(c.name), c.dot) << '"' << c.name << '"';
}

struct SetCase {
  const char *name;
  const char *extension;
  bool replace;
  const char *result;
};

TEST(ConsoleExtension, AppendsOrReplaces) {
  // Without replace, a name that already has an extension is kept as it is. With replace,
  // everything from the last dot is swapped, as "a.b.c" becomes "a.b.mp$". ".hidden" has no
  // extension, so ".lrc" is appended.
  const SetCase cases[] = {
      {"song", ".mp3", false, "song.mp3"},
      {"song.wav", ".mp3", false, "song.wav"},
      {"dir.old/song", ".mp3", false, "dir.old/song.mp3"},
      {"song", ".lrc", true, "song.lrc"},
      {"song.mp3", ".lrc", true, "song.lrc"},
      {"song.", ".lrc", true, "song.lrc"},
      {"a.b.c", ".mp$", true, "a.b.mp$"},
      {".hidden", ".lrc", true, ".hidden.lrc"},
  };
  for (const SetCase &c : cases) {
    std::string name = c.name;
    set_extension(name, c.extension, c.replace);
    // The message names the input and the extension, since the loop shares one assertion across
    // all cases.
    EXPECT_EQ(name, c.result) << '"' << c.name << "\" " << c.extension;
  }
}

}  // namespace
