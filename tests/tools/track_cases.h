/*
 * track_cases.h - the tracks both programs are tried on, the LRC file that
 * lrcmerge imports into them, and what each program must make of them.
 */
#ifndef VERSELLA_TESTS_TOOLS_TRACK_CASES_H
#define VERSELLA_TESTS_TOOLS_TRACK_CASES_H

#include <ostream>
#include <string>
#include <vector>

#include "tagbytes.h"

/* The LRC file imported in the merge tests: tag lines, an unknown tag,
 * an untimed line (all passed over) and three timed lines. */
extern const char LYRICS_LRC[];
/* The SYLT entries lrcmerge makes of it: each timed line as it stands after
 * its first stamp, split at the stamps, with its line feed at the front of
 * its first syllable. */
std::vector<tagbytes::Entry> lyricsSyllables();
/* Its timed lines as lrcdump writes them back. */
extern const char LYRICS_TIMED_LINES[];

/* How the new SYLT frame's header looks in the tag it joins. */
enum class SyltHeader { V34Plain, V34Syncsafe, V2 };

struct TrackCase {
  const char *name;
  std::string track;        /* the whole file before the merge */
  bool hasTag;              /* false: lrcmerge prints its notice, lrcdump fails */
  std::string newTagStart;  /* first 6 bytes of the merged file */
  std::string keptFrames;   /* old frames the merged tag keeps, in order */
  SyltHeader syltHeader;
  bool syltTimes;     /* time stamps in the new SYLT data */
  std::string audio;        /* every byte after the old tag */
  std::string tagLinesAfterMerge; /* lrcdump's tag lines for the merged track */
  std::string dumpOfOriginal;     /* lrcdump's file for the original track */
};

std::vector<TrackCase> trackCases();
const TrackCase &trackCase(const std::string &name);

/* The merged file lrcmerge must write for `c` and LYRICS_LRC. */
std::string expectedMerge(const TrackCase &c);
/* The new SYLT frame alone, header included. */
std::string expectedSyltFrame(const TrackCase &c);

inline std::ostream &operator<<(std::ostream &out, const TrackCase &c) {
  return out << c.name;
}

/* Names the instances of a test over trackCases() after the cases. */
struct TrackCaseName {
  template <class ParamInfo>
  std::string operator()(const ParamInfo &info) const {
    return info.param.name;
  }
};

#endif /* VERSELLA_TESTS_TOOLS_TRACK_CASES_H */
