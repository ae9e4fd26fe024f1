/*
 * Checks how a plan settles its rate, field order, noise and low-contrast choice, and that it
 * records where each came from. Every test parses a command line into options and hands them to
 * plan::decide() with a made-up 720x480 header, in some cases with a made-up measurement too; no
 * video is read. Two tables cover the rate and the other choices, one row per situation, and the
 * plain tests cover plans that copy the input and a rate that cannot be reached. A null
 * measurement stands for an input that was not sampled.
 */
#include "plan.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "binding.h"
#include "case_name.h"
#include "options.h"
#include "plan_inputs.h"

namespace {

// Matches a part of a notice, so the tests pin the telling words and leave the rest of the
// sentence free to change.
bool has_notice(const plan::Plan& p, const std::string& part) {
  for (const std::string& n : p.notices)
    if (n.find(part) != std::string::npos) return true;
  return false;
}

using measure::Cadence;
using measure::Source;

// What the measurement of the sample showed, for a case.
enum class Sample { none, film_tff, progressive, low_contrast };

// For Sample::none this still returns a measurement with its frame count set; the tests must pass
// a null pointer instead to mean that nothing was measured.
measure::Measurement measurement(Sample s) {
  measure::Measurement m;
  m.frames = 18;
  // Low contrast is the same film sample with one more flag, so rows using either differ in that
  // flag alone.
  if (s == Sample::film_tff || s == Sample::low_contrast) {
    m.order = measure::Order::tff;
    m.cadence = Cadence::film32;
    m.noise = 0.75f;
    m.noise_measured = true;
    m.low_contrast = s == Sample::low_contrast;
  } else if (s == Sample::progressive) {
    // Order and noise stay at their defaults here: this sample settles the cadence only.
    m.cadence = Cadence::progressive;
  }
  return m;
}

// `num`/`den` is the expected rate in output frames per field, and `source` tells whether an
// option, the sample or the frame rate decided it.
struct RateCase {
  const char* what;
  const char* line;
  unsigned fps_num, fps_den;
  Sample sample;
  int num, den;
  Source source;
  const char* notice;  // a part of a notice the plan must give, or null
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RateCase; failures then show the row's name instead of its raw bytes.
void PrintTo(const RateCase& c, std::ostream* os) { *os << c.what; }

class PlanRate : public ::testing::TestWithParam<RateCase> {};

TEST_P(PlanRate, ComesFromOnePlaceWithItsSource) {
  const RateCase& c = GetParam();
  const Options o = parsed(c.line);
  const measure::Measurement m = measurement(c.sample);
  const plan::Plan p = plan::decide(o, header(c.fps_num, c.fps_den, 't'),
                                    c.sample == Sample::none ? nullptr : &m, false);
  EXPECT_EQ(p.usage_error, "");
  EXPECT_FALSE(p.copy);
  EXPECT_EQ(p.facts.rate_num, c.num);
  EXPECT_EQ(p.facts.rate_den, c.den);
  EXPECT_EQ(p.facts.rate_source, c.source);
  // The step is the rate turned over, the fields advanced per output frame: 2/5 gives 2.5 and 1/2
  // gives 2.
  EXPECT_FLOAT_EQ(p.step(), float(c.den) / float(c.num));
  if (c.notice) {
    EXPECT_TRUE(has_notice(p, c.notice)) << c.notice;
  }
}

// An --fps value is divided by the field rate, twice the frame rate: 24 over 60 fields a second is
// 2/5, and 30000/1001 over 60000/1001 is 1/2. The progressive rows show the precedence: the sample
// alone moves the rate to 1/2, but a given --rate or --fps overrides it and is noted.
INSTANTIATE_TEST_SUITE_P(
    Table, PlanRate,
    ::testing::Values(
        RateCase{"ntsc frame rate", "in.y4m", 30000, 1001, Sample::film_tff, 2, 5,
                 Source::frame_rate, nullptr},
        RateCase{"measured progressive keeps every frame", "in.y4m", 30000, 1001,
                 Sample::progressive, 1, 2, Source::measured,
                 "rate 1/2, one frame out per frame in"},
        RateCase{"rate 2/5 given on progressive input", "--rate 2/5 in.y4m", 30000, 1001,
                 Sample::progressive, 2, 5, Source::option, "filtering at rate 2/5 as asked"},
        RateCase{"fps given on progressive input", "--fps 24000/1001 in.y4m", 30000, 1001,
                 Sample::progressive, 2, 5, Source::option, "filtering at rate 2/5 as asked"},
        RateCase{"rate given", "--rate 1/3 in.y4m", 30000, 1001, Sample::none, 1, 3, Source::option,
                 nullptr},
        RateCase{"fps 24 from 60 fields", "--fps 24 in.y4m", 30, 1, Sample::film_tff, 2, 5,
                 Source::option, nullptr},
        RateCase{"fps 30000/1001 keeps one frame per frame", "--fps 30000/1001 in.y4m", 30000, 1001,
                 Sample::none, 1, 2, Source::option, nullptr}),
    NameFromWhat());

// --fps and --rate (2/5 too) are a rate asked for; the default is not.
TEST(Plan, SeesFpsAndAnExplicitRateTwoFifthsAsGiven) {
  struct Case {
    const char* line;
    bool asked;
  };
  // The --bob row is the odd one: it asks for no rate, yet its option does not apply to a copy
  // either, so the note is still due.
  const Case cases[] = {{"in.y4m", false},
                        {"--rate 2/5 in.y4m", true},
                        {"--fps 24000/1001 in.y4m", true},
                        {"--rate 1/2 in.y4m", true},
                        {"--bob b.y4m in.y4m", false}};
  for (const Case& c : cases) {
    const Options o = parsed(c.line);
    EXPECT_EQ(plan::rate_asked(o), c.asked) << c.line;
    // Soft-telecined film goes out as its pictures; the note names the
    // options that then do not apply.
    const plan::Plan p = plan::decide(o, header(30000, 1001, 't'), nullptr, true);
    // The last argument of decide(), true here, marks soft-telecined film, and that makes the plan
    // a copy even when a rate was asked for.
    EXPECT_TRUE(p.copy) << c.line;
    const bool bob = std::string(c.line).find("--bob") != std::string::npos;
    EXPECT_EQ(has_notice(p, "--rate and --bob do not apply"), c.asked || bob) << c.line;
  }
}

// 30000/1001 frames a second carry about 59.94 fields, so 120 would take two output frames from
// every field. The error must quote the option as it was given.
TEST(Plan, AnFpsTheFrameRateCannotGiveIsAUsageError) {
  const plan::Plan p =
      plan::decide(parsed("--fps 120 in.y4m"), header(30000, 1001, 't'), nullptr, false);
  EXPECT_NE(p.usage_error.find("--fps 120"), std::string::npos) << p.usage_error;
}

TEST(Plan, CopiesForPassthroughAndTheDemoInputWithoutMeasuring) {
  for (const char* line : {"--passthrough in.y4m", "--demo-input"}) {
    const Options o = parsed(line);
    const plan::Plan p = plan::decide(o, header(30000, 1001, 't'), nullptr, false);
    EXPECT_TRUE(p.copy) << line;
    EXPECT_TRUE(p.notices.empty()) << line;
  }
  // The counterpart: without either option the same header is filtered, so the checks above cannot
  // pass on a plan that copies everything.
  EXPECT_FALSE(plan::decide(parsed("in.y4m"), header(30000, 1001, 't'), nullptr, false).copy);
}

// `needs_sample` is what the options alone call for and is independent of `sample`: a row can want
// a measurement and get none. `noise` and `noise_source` count only where `noise_passed` is true.
struct ChoiceCase {
  const char* what;
  const char* line;
  char interlace;
  Sample sample;
  bool needs_sample;
  bool tff;
  Source order_source;
  bool noise_passed;
  float noise;
  Source noise_source;
  bool low_contrast;
  Source low_contrast_source;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.what; }

class PlanChoices : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(PlanChoices, OrderNoiseAndLowContrastWithTheirSources) {
  const ChoiceCase& c = GetParam();
  const Options o = parsed(c.line);
  EXPECT_EQ(plan::needs_sample(o), c.needs_sample);
  const measure::Measurement m = measurement(c.sample);
  const plan::Plan p = plan::decide(o, header(30000, 1001, c.interlace),
                                    c.sample == Sample::none ? nullptr : &m, false);
  EXPECT_EQ(p.facts.tff, c.tff);
  EXPECT_EQ(p.facts.order_source, c.order_source);
  EXPECT_EQ(p.facts.noise_passed, c.noise_passed);
  // When no noise is passed on, its value and source are left unchecked, so the 0.0f in such a row
  // is only a filler.
  if (c.noise_passed) {
    EXPECT_FLOAT_EQ(p.facts.noise, c.noise);
    EXPECT_EQ(p.facts.noise_source, c.noise_source);
  }
  EXPECT_EQ(p.facts.low_contrast, c.low_contrast);
  EXPECT_EQ(p.facts.low_contrast_source, c.low_contrast_source);
}

// The rows show an order of precedence: an option beats the sample, the sample beats the header's
// tag, and noise without either takes the default. Giving both order and noise leaves nothing to
// sample for. With --t_max no noise is passed on although the sample measured 0.75, and --tel
// turns low contrast off, with the option as its source, although the sample showed it.
INSTANTIATE_TEST_SUITE_P(
    Table, PlanChoices,
    ::testing::Values(
        ChoiceCase{"measured film against its tag", "in.y4m", 'b', Sample::film_tff, true, true,
                   Source::measured, true, 0.75f, Source::measured, false, Source::fallback},
        ChoiceCase{"tag without a sample", "in.y4m", 'b', Sample::none, true, false, Source::tag,
                   true, measure::default_noise, Source::fallback, false, Source::fallback},
        ChoiceCase{"forced order and noise given", "--bff --noise 0.5 in.y4m", 't', Sample::none,
                   false, false, Source::option, true, 0.5f, Source::option, false,
                   Source::fallback},
        ChoiceCase{"ceilings given", "--t_max 3 in.y4m", 'b', Sample::film_tff, true, true,
                   Source::measured, false, 0.0f, Source::fallback, false, Source::fallback},
        ChoiceCase{"measured low contrast", "in.y4m", 'b', Sample::low_contrast, true, true,
                   Source::measured, true, 0.75f, Source::measured, true, Source::measured},
        ChoiceCase{"peak test given", "--tel 0.8 in.y4m", 'b', Sample::low_contrast, true, true,
                   Source::measured, true, 0.75f, Source::measured, false, Source::option}),
    NameFromWhat());

}  // namespace
