// What a container's flags and a rate asked for change in a plan: the
// field-order note in words, progressive pictures kept one frame per frame,
// and the warning for a rate that drops pictures the fields show.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "binding.h"
#include "flags.h"
#include "lost_pictures.h"
#include "options.h"
#include "plan_inputs.h"
#include "plan.h"

namespace {

// Only the length, cadence and order are set; noise and contrast keep Measurement's defaults.
measure::Measurement sample(measure::Cadence c, measure::Order o) {
  measure::Measurement m;
  m.frames = 18;
  m.cadence = c;
  m.order = o;
  return m;
}

// Joins the notices in order, one per line, so that a test can compare the whole list at once; a
// plan without notices gives an empty string.
std::string notices(const plan::Plan& p) {
  std::string all;
  for (const std::string& n : p.notices) all += n + "\n";
  return all;
}

// The header is tagged bottom field first and the sample shows top field first, so decide() first
// notes the clash with the tag's letters, "(Ib)". follow_flags() then edits that same plan and has
// to run second.
TEST(Flags, TheOrderNoteSaysTheStreamsFlagsInWords) {
  const Options o = parsed("in.vob");
  const measure::Measurement m = sample(measure::Cadence::film32, measure::Order::tff);
  plan::Plan p = plan::decide(o, header(30000, 1001, 'b'), &m, false);
  ASSERT_NE(notices(p).find("(Ib)"), std::string::npos) << notices(p);
  plan::follow_flags(o, header(30000, 1001, 'b'), &m, false, &p);
  // Equality over all the notices, not a search: it fails if the note with "(Ib)" is still there
  // beside the one in words.
  EXPECT_EQ(notices(p),
            "the stream's flags say bottom field first, but its fields show top field first: "
            "using top field first (--bff follows the flags)\n");
  // Only the wording changes; the measured order still wins over the flags.
  EXPECT_TRUE(p.facts.tff);
}

// Three conditions must meet for rate 1/2: the pictures are flagged, the sample shows no film
// cadence and no rate was asked for. Each of the last three rows breaks one of them and stays at
// 2/5.
TEST(Flags, PicturesFlaggedProgressiveKeepEveryPictureUnlessTheSampleShowsFilm) {
  struct Case {
    const char* what;
    const char* args;
    measure::Cadence cadence;
    bool flagged;
    int num, den;
  } const cases[] = {
      {"flagged, no cadence", "in.mkv", measure::Cadence::none, true, 1, 2},
      {"flagged, 3:2 film in the sample", "in.mkv", measure::Cadence::film32, true, 2, 5},
      {"not flagged", "in.mkv", measure::Cadence::none, false, 2, 5},
      {"flagged, a rate asked for", "--rate 2/5 in.mkv", measure::Cadence::none, true, 2, 5},
  };
  for (const Case& c : cases) {
    const Options o = parsed(c.args);
    const measure::Measurement m = sample(c.cadence, measure::Order::undecided);
    plan::Plan p = plan::decide(o, header(24000, 1001, 't'), &m, false);
    plan::follow_flags(o, header(24000, 1001, 't'), &m, c.flagged, &p);
    EXPECT_EQ(p.facts.rate_num, c.num) << c.what;
    EXPECT_EQ(p.facts.rate_den, c.den) << c.what;
    // Only the first row expects 1/2, so a numerator of 1 marks the case where the note must
    // appear; in the others it must be absent.
    const bool kept = c.num == 1;
    EXPECT_EQ(notices(p).find("flagged progressive and show no film cadence: rate 1/2") !=
                  std::string::npos,
              kept)
        << c.what << "\n" << notices(p);
    // The frame rate's own note for 2/5 goes with it.
    if (kept) {
      EXPECT_EQ(notices(p).find("--rate 2/5 as for 3:2 film"), std::string::npos) << notices(p);
    }
  }
}

// A rate counts output frames per field. PAL's 25 frames are 50 fields a second, so 2/5 keeps 20
// and loses 5 of the 25 pictures. NTSC 3:2 film has 59.94 fields a second, and 2/5 of them is
// 23.976, just the film's own pictures, so nothing is lost and no warning is due.
TEST(LostPictures, ARateBelowThePicturesShownIsWarnedAboutOnce) {
  struct Case {
    const char* what;
    const char* args;
    unsigned fps_num, fps_den;
    measure::Cadence cadence;
    const char* warning;  // "" for none
  } const cases[] = {
      {"PAL, --fps 24000/1001", "--fps 24000/1001 in.vob", 25, 1, measure::Cadence::progressive,
       "warning: the fields show 25 pictures a second (progressive, a picture in every frame), "
       "but --fps 24000/1001 keeps 23.976: 1.024 pictures a second are lost; leave it out (rate "
       "1/2 keeps every picture), and to play them at another speed let the encoder retime "
       "(x264 --fps 24000/1001)"},
      {"PAL 2:2, --rate 2/5", "--rate 2/5 in.vob", 25, 1, measure::Cadence::film22,
       "warning: the fields show 25 pictures a second (2:2, a picture in every two fields), but "
       "--rate 2/5 keeps 20: 5 pictures a second are lost"},
      {"PAL, --rate 1/2", "--rate 1/2 in.vob", 25, 1, measure::Cadence::progressive, ""},
      {"PAL, no rate asked", "in.vob", 25, 1, measure::Cadence::progressive, ""},
      {"NTSC film, --rate 2/5", "--rate 2/5 in.vob", 30000, 1001, measure::Cadence::film32, ""},
  };
  for (const Case& c : cases) {
    const Options o = parsed(c.args);
    const measure::Measurement m = sample(c.cadence, measure::Order::undecided);
    plan::Plan p = plan::decide(o, header(c.fps_num, c.fps_den, 't'), &m, false);
    // Gets the plan by pointer because a warning also has to take a note out of it, which is
    // checked below.
    const std::string w = plan::lost_pictures(o, header(c.fps_num, c.fps_den, 't'), &m, &p);
    // rfind() from position 0 matches only at the start, so this is a prefix test and the warning
    // may run on after the expected text. An empty prefix matches anything, which is why the next
    // check is needed for the rows without a warning.
    EXPECT_EQ(w.rfind(c.warning, 0), 0u) << c.what << "\n" << w;
    EXPECT_EQ(w.empty(), *c.warning == 0) << c.what;
    // The warning stands in for the note that the rate asked for is used.
    if (!w.empty()) {
      EXPECT_EQ(notices(p).find("filtering at rate"), std::string::npos) << notices(p);
    }
  }
}

}  // namespace
