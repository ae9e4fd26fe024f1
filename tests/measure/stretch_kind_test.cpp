// The per-stretch choice's pure rules: 3:2's repeated fields in a row of
// same-parity differences, a chunk's kind from its figures, the first
// stretch's kind and the hysteresis that places each turn.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "measure.h"
#include "stretch_kind.h"

namespace {

using measure::Cadence;
using measure::StretchKind;

// `cycles` 3:2 cycles of same-parity differences: `motion` between
// pictures, `repeat` at the repeated field of phase `phase`.
std::vector<double> cycles(int n, double motion, double repeat, int phase = 2) {
  std::vector<double> d;
  for (int k = 0; k < 5 * n; ++k) d.push_back(k % 5 == phase ? repeat : motion * (1.0 + 0.1 * (k % 3)));
  return d;
}

TEST(StretchKind, RepeatedFieldsShowInOnePhaseOfFive) {
  struct Case {
    const char* what;
    std::vector<double> d;
    bool repeats;
  } const cases[] = {
      {"exact repeats", cycles(4, 0.8, 0.0), true},
      {"coded repeats", cycles(4, 3.0, 0.5, 4), true},
      {"repeats in a slow zoom", cycles(4, 0.05, 0.0, 0), true},
      {"true video", cycles(4, 3.0, 2.9), false},
      {"repeats too close to the motion", cycles(4, 1.0, 0.3), false},
      {"a still", std::vector<double>(20, 0.0), false},
      {"a still with grain", cycles(4, 1.0, 1.0), false},
      {"one cycle only", cycles(1, 1.0, 0.0), false},
  };
  for (const Case& c : cases) EXPECT_EQ(measure::shows_repeats(c.d), c.repeats) << c.what;
  // One repeat missing in the run (a cut) breaks the phase.
  std::vector<double> cut = cycles(4, 1.0, 0.0);
  cut[7] = 1.0;
  EXPECT_FALSE(measure::shows_repeats(cut));
}

TEST(StretchKind, FieldDifferenceIsTheMeanAbsoluteDifferenceOfTheLuma) {
  const uint8_t a[] = {10, 0, 20, 0, 30, 0, 40, 0};  // packed: luma in the even bytes
  const uint8_t b[] = {12, 9, 18, 9, 30, 9, 47, 9};
  EXPECT_DOUBLE_EQ(measure::field_difference(a, 4, b, 4, 2, 2, 2), (2 + 2 + 0 + 7) / 4.0);
  EXPECT_DOUBLE_EQ(measure::field_difference(a, 8, b, 8, 8, 1, 1), (2 + 9 + 2 + 9 + 0 + 9 + 7 + 9) / 8.0);
}

measure::ChunkFigures chunk(Cadence cadence, float contrast, int moving, int still, bool repeats) {
  measure::ChunkFigures c;
  c.m.cadence = cadence;
  c.m.contrast = contrast;
  c.m.blocks = 3;
  c.m.moving_blocks = moving;
  c.m.still_blocks = still;
  c.top = c.bottom = repeats ? cycles(4, 1.0, 0.0) : cycles(4, 1.0, 1.0);
  return c;
}

TEST(StretchKind, AChunkIsLowContrastFilmTrueVideoOrNeither) {
  struct Case {
    const char* what;
    measure::ChunkFigures c;
    StretchKind kind;
  } const cases[] = {
      {"a fine zoom's cadence", chunk(Cadence::film32, 2.2f, 0, 0, true), StretchKind::low_contrast_film},
      {"a slow zoom: repeats, no cadence", chunk(Cadence::none, 0.0f, 3, 0, true), StretchKind::low_contrast_film},
      {"low contrast, lossy repeats", chunk(Cadence::film32, 3.0f, 0, 0, false), StretchKind::low_contrast_film},
      {"ordinary film", chunk(Cadence::film32, 90.0f, 0, 0, true), StretchKind::neither},
      {"film of no decided order", chunk(Cadence::film32, 0.0f, 0, 0, false), StretchKind::neither},
      {"true video", chunk(Cadence::none, 0.0f, 3, 0, false), StretchKind::video},
      {"a cut in film", chunk(Cadence::none, 0.0f, 1, 0, false), StretchKind::neither},
      {"a still", chunk(Cadence::none, 0.0f, 0, 3, false), StretchKind::neither},
      {"progressive", chunk(Cadence::progressive, 0.0f, 0, 0, false), StretchKind::neither},
  };
  for (const Case& c : cases)
    EXPECT_EQ(measure::classify_chunk(c.c), c.kind)
        << c.what << ": " << measure::stretch_kind_name(measure::classify_chunk(c.c));
  // Repeats in one parity only are no film.
  measure::ChunkFigures one = chunk(Cadence::none, 0.0f, 3, 0, true);
  one.bottom = cycles(4, 1.0, 1.0);
  EXPECT_EQ(measure::classify_chunk(one), StretchKind::video);
}

// A chunk of film for `film` differences, then true video (or the other
// way round with `film_first` false).
measure::ChunkFigures meeting(int film, bool film_first) {
  measure::ChunkFigures c;
  const std::vector<double> f = cycles(4, 1.0, 0.0), v = cycles(4, 1.0, 1.0);
  for (int k = 0; k < 20; ++k) {
    const bool in_film = film_first ? k < film : k >= 20 - film;
    c.top.push_back(in_film ? f[size_t(k)] : v[size_t(k)]);
  }
  c.bottom = c.top;
  c.m.blocks = 3;
  c.m.moving_blocks = 3;
  return c;
}

TEST(StretchKind, WhereFilmAndVideoMeetInAChunkIsItsEdge) {
  struct Case {
    const char* what;
    measure::ChunkFigures c;
    int at;
    bool film_first;
  } const cases[] = {
      {"film for three cycles, then video", meeting(15, true), 15, true},
      {"film for one cycle, then video", meeting(5, true), 5, true},
      {"video, then film for two cycles", meeting(10, false), 10, false},
      {"film throughout", meeting(20, true), -1, false},
      {"video throughout", meeting(0, true), -1, false},
  };
  for (const Case& c : cases) {
    const measure::RepeatEdge e = measure::repeat_edge(c.c);
    EXPECT_EQ(e.at, c.at) << c.what;
    if (c.at >= 0) {
      EXPECT_EQ(e.film_first, c.film_first) << c.what;
      EXPECT_EQ(measure::classify_chunk(c.c), StretchKind::neither) << c.what;
    }
  }
  // A repeat in one parity only is no edge.
  measure::ChunkFigures one = meeting(15, true);
  one.bottom = cycles(4, 1.0, 1.0);
  EXPECT_EQ(measure::repeat_edge(one).at, -1);
}

constexpr StretchKind L = StretchKind::low_contrast_film, V = StretchKind::video,
                      N = StretchKind::neither;

TEST(StretchKind, TheFirstStretchNeedsTwoChunksOfItsKindInARowBeforeAnyOther) {
  struct Case {
    std::vector<StretchKind> kinds;
    StretchKind first;
  } const cases[] = {
      {{L, L, V, V}, L}, {{N, V, V, L}, V}, {{N, V, L, L}, N},  // a cut's one chunk
      {{L, N, L, L}, L}, {{L, N, L, V}, N},                     // lossy film near the limit
      {{L}, N},          {{N, N, N}, N},
  };
  for (const Case& c : cases) EXPECT_EQ(measure::first_stretch(c.kinds), c.first);
}

TEST(StretchKind, ASetTurnsAfterTwoChunksOfTheOtherKindAtTheFirstOfThem) {
  struct Case {
    const char* what;
    bool low;  // the set at the start
    std::vector<StretchKind> kinds;
    std::vector<int64_t> turns;  // first frames, chunks of 20
  } const cases[] = {
      {"film, then video", true, {L, L, L, V, V, V}, {60}},
      {"video, film, video", false, {V, L, L, L, V, V, N}, {20, 80}},
      {"one chunk of video is noise", true, {L, V, L, V, L}, {}},
      {"neither breaks a row", true, {L, V, N, V, L, V, V}, {100}},
      {"a chunk of the set in use restarts the count", false, {L, V, L, L}, {40}},
      {"nothing to turn", false, {V, N, V, V}, {}},
  };
  for (const Case& c : cases) {
    measure::StretchChooser ch(c.low);
    std::vector<int64_t> got;
    bool low = c.low;
    for (size_t i = 0; i < c.kinds.size(); ++i)
      if (ch.feed(c.kinds[i], int64_t(i) * 20)) {
        got.push_back(ch.turn_at());
        EXPECT_NE(ch.low_contrast(), low) << c.what;
        low = ch.low_contrast();
      }
    EXPECT_EQ(got, c.turns) << c.what;
  }
  // An edge in the chunk just before the row places the turn there, in
  // its own direction only.
  measure::StretchChooser film(true);
  film.edge(55, 60, true);
  film.feed(N, 40);
  film.feed(V, 60);
  ASSERT_TRUE(film.feed(V, 80));
  EXPECT_EQ(film.turn_at(), 55);
  measure::StretchChooser wrong(true);
  wrong.edge(45, 60, false);
  wrong.feed(N, 40);
  wrong.feed(V, 60);
  ASSERT_TRUE(wrong.feed(V, 80));
  EXPECT_EQ(wrong.turn_at(), 60);
  measure::StretchChooser back(false);
  back.edge(150, 160, false);
  back.feed(N, 140);
  back.feed(L, 160);
  ASSERT_TRUE(back.feed(L, 180));
  EXPECT_EQ(back.turn_at(), 150);
}

}  // namespace
