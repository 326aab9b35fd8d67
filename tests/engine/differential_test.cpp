// Random host sessions played on the loaded module and on the literal model
// at once: parameter blocks with values in and out of the declared ranges,
// triggers, Render calls of random sizes, Halt and Setup. After every call
// the results, every buffer value and every voice field must agree bit for
// bit. Every session is played on both render paths (render_path_fixture.h).
// The arcsines of the sessions' note starts are checked against MPFR too,
// and a retrigger that fuzzing found is replayed.
// A failure names its path and seed; set TOBRIN_DIFFERENTIAL_EXTRA_SEEDS=N to
// play N further seeds on each path after the fixed ones.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "tests/engine/engine_test_support.h"
#include "tests/engine/render_path_fixture.h"
#if defined(TOBRIN_HAVE_MPFR_ORACLE)
#include "tests/platform_maths/mpfr_arcsine.h"
#endif

namespace tobrin::engine_test {
namespace {

class Session {
 public:
  Session(RenderPath path, uint32_t seed) : random_(seed), machine_(path) {
    model_.Setup();  // the engine's instance had its Setup on creation
    machine_.Host().ClearBlock();
    block_ = EmptyBlock();
  }

  // Plays `operations` random host calls; returns the first disagreement,
  // or an empty text.
  std::string Play(int operations) {
    for (int op = 0; op < operations; ++op) {
      std::string what;
      const uint32_t choice = Uniform(0, 99);
      if (choice < 40)
        what = Apply();
      else if (choice < 96)
        what = Render();
      else if (choice < 98)
        what = Halt();
      else
        what = Setup();
      std::string difference = VoiceDifference(machine_.Voice(), model_.Voice());
      if (!difference.empty() || !failure_.empty())
        return "operation " + std::to_string(op) + " (" + what + "): " + failure_ + difference;
    }
    return "";
  }

  long RenderedSamples() const { return rendered_; }
  // Every arcsine argument of the note starts so far.
  const std::vector<double>& ArcsineArguments() const { return arcsineArguments_; }

 private:
  uint32_t Uniform(uint32_t low, uint32_t high) { return std::uniform_int_distribution<uint32_t>(low, high)(random_); }
  bool Chance(uint32_t percent) { return Uniform(0, 99) < percent; }

  // A random raw value for parameter `index`: mostly within its declared
  // range and biased towards short, audible notes, sometimes any value the
  // field can hold.
  uint32_t RandomValue(std::size_t index) {
    const ParameterInfo& p = kParameters[index];
    const uint32_t fieldMax = p.kind == ParameterKind::Word ? 65535u : 254u;  // 255 is the bytes' no-value mark
    if (index == kTriggerIndex) return Uniform(1, 255);
    if (Chance(15)) return Uniform(p.kind == ParameterKind::Word ? 1 : 0, fieldMax);
    const auto field = static_cast<GroupField>((index - 1) % kParametersPerGroup);
    switch (field) {
      case GroupField::StartFrequency: return Chance(70) ? Uniform(20, 2000) : Uniform(1, 16000);
      case GroupField::SweepSteepness: return Chance(50) ? Uniform(1, 2000) : Uniform(1, 65535);
      case GroupField::SweepMultiplier: return Uniform(1, 65535);
      case GroupField::Amplitude: return Chance(20) ? 0 : Uniform(0, 254);
      case GroupField::FadeStart:
      case GroupField::FadeEnd: return Chance(20) ? Uniform(125, 130) : Uniform(0, 254);
      case GroupField::FadeLength: return Chance(80) ? Uniform(0, 30) : Uniform(0, 254);
      case GroupField::Selector: {
        const auto maximum = static_cast<uint32_t>(p.maximum);
        if (Chance(35)) return 0;  // the sine table for oscillator 1, mode 0
        if (Chance(85)) return Uniform(0, maximum);
        return Chance(50) ? Uniform(maximum + 1, maximum + 3) : Uniform(0, 254);
      }
    }
    return 0;
  }

  std::string Apply() {
    // Like a host, mostly marks what did not change; sometimes leaves the
    // previous values (a Trigger included) standing in the block.
    const bool keepOld = Chance(15);
    const uint32_t density = Uniform(0, 60);
    for (std::size_t i = 0; i < kParameterCount; ++i) {
      if (keepOld && !Chance(density)) continue;
      const bool trigger = i == kTriggerIndex;
      if (Chance(trigger ? 45 : density))
        WriteParameter(block_, i, RandomValue(i));
      else
        WriteParameter(block_, i, static_cast<uint32_t>(kParameters[i].noValue));
    }
    if (ReadParameter(block_, kTriggerIndex) != 0) NoteArcsineArguments();
    std::memcpy(machine_.Host().Block(), block_.bytes, sizeof block_.bytes);
    machine_.Host().ApplyParameters();
    model_.ApplyParameters(block_.bytes);
    return "ApplyParameters";
  }

  // A note start restarts each sounding oscillator at the phase
  // asin(lastOutput x amplitude x 2^-15), the argument limited to [-1, 1].
  void NoteArcsineArguments() {
    const reference::ReferenceVoice& voice = model_.Voice();
    for (int k = 0; k < 3; ++k) {
      if (voice.active[k] == 0 || static_cast<double>(voice.amplitude[k]) < 0.01) continue;
      const double x = static_cast<double>(voice.lastOutput[k]) * static_cast<double>(voice.amplitude[k]) / 32768.0;
      arcsineArguments_.push_back(x > 1.0 ? 1.0 : (x < -1.0 ? -1.0 : x));
    }
  }

  std::string Render() {
    int32_t count;
    const uint32_t kind = Uniform(0, 99);
    if (kind < 10)
      count = 0;
    else if (kind < 30)
      count = static_cast<int32_t>(Uniform(1, 8));
    else if (kind < 95)
      count = static_cast<int32_t>(Uniform(1, 600));
    else
      count = static_cast<int32_t>(Uniform(600, 6000));
    const std::size_t size = static_cast<std::size_t>(count) + 8;
    const float sentinel = static_cast<float>(Uniform(0, 1000)) - 500.5f;
    moduleBuffer_.assign(size, sentinel);
    modelBuffer_.assign(size, sentinel);
    const bool a = machine_.Render(moduleBuffer_.data(), count);
    const bool b = model_.Render(modelBuffer_.data(), count);
    rendered_ += count;
    const std::string what = "Render " + std::to_string(count);
    if (a != b) {
      failure_ = std::string("module returned ") + (a ? "true" : "false") + ", model " + (b ? "true" : "false") + "\n";
      return what;
    }
    for (std::size_t n = 0; n < size; ++n) {
      if (Bits(moduleBuffer_[n]) != Bits(modelBuffer_[n])) {
        failure_ = "sample " + std::to_string(n) + ": module " + std::to_string(moduleBuffer_[n]) + ", model " +
                   std::to_string(modelBuffer_[n]) + "\n";
        return what;
      }
    }
    return what;
  }

  std::string Halt() {
    machine_.Halt();
    model_.Halt();
    return "Halt";
  }

  std::string Setup() {
    machine_.Setup();
    model_.Setup();
    return "Setup";
  }

  std::mt19937 random_;
  ModuleMachine machine_;
  reference::ReferenceMachine model_;
  ParameterBlock block_;
  std::vector<float> moduleBuffer_, modelBuffer_;
  std::string failure_;
  long rendered_ = 0;
  std::vector<double> arcsineArguments_;
};

// A render path and a seed.
using PathAndSeed = std::tuple<RenderPath, uint32_t>;

class Differential : public RenderPathFixture<PathAndSeed> {
 protected:
  static void SetUpTestSuite() { reference::ReferenceBank(); }
};

constexpr int kOperationsPerSession = 3000;

TEST_P(Differential, ModuleAgreesWithTheLiteralModel) {
  const uint32_t seed = std::get<1>(GetParam());
  Session session(Path(), seed);
  const std::string failure = session.Play(kOperationsPerSession);
  const std::string name = std::string(RenderPathName(Path())) + "_" + std::to_string(seed);
  EXPECT_EQ(failure, "") << "seed " << seed << " (re-run with --gtest_filter='*Differential*/" << name << "')";
  EXPECT_GT(session.RenderedSamples(), 0);
  std::string arcsineReport;
  RecordProperty("arcsine_arguments", static_cast<int>(session.ArcsineArguments().size()));
  EXPECT_GT(session.ArcsineArguments().size(), 0u);
#if defined(TOBRIN_HAVE_MPFR_ORACLE)
  // A cross build has no MPFR for its target; the native builds check.
  EXPECT_EQ(maths_test::CountArcsineMismatches(session.ArcsineArguments(), arcsineReport), 0u) << arcsineReport;
#endif
}

// Named <path>_<seed>, e.g. Baseline_13.
INSTANTIATE_TEST_SUITE_P(Seeds, Differential,
                         testing::Combine(testing::ValuesIn(kRenderPaths),
                                          testing::Values(1u, 2u, 3u, 5u, 8u, 13u, 21u, 34u, 55u, 89u, 144u, 233u, 377u, 610u,
                                                          987u, 1597u, 2584u, 4181u, 6765u, 10946u)),
                         [](const testing::TestParamInfo<PathAndSeed>& pathAndSeed) {
                           return std::string(RenderPathName(std::get<0>(pathAndSeed.param))) + "_" +
                                  std::to_string(std::get<1>(pathAndSeed.param));
                         });

// A retrigger found by fuzzing: a short fade ends near silence, then two
// applications in a row with the same Trigger 9 standing in the block. The
// second restarts the oscillator from asin(x), where x = lastOutput x 9/128
// x 2^-15 lies exactly halfway between two floats and is, below 2^-26, the
// double nearest its arcsine: the phase is x rounded to even, not rounded
// away as the exact arcsine would round straight to float.
using DifferentialRetrigger = RenderPathFixture<RenderPath>;

TEST_P(DifferentialRetrigger, PhaseOfARetriggerOnAFloatTie) {
  ModuleMachine machine(Path());
  reference::ReferenceMachine model;
  model.Setup();
  ParameterBlock block = EmptyBlock();
  std::vector<float> engineSamples(5117), modelSamples(5117);
  auto apply = [&] {
    machine.Apply(block);
    model.ApplyParameters(block.bytes);
  };
  auto render = [&](int32_t count) {
    ASSERT_TRUE(machine.Render(engineSamples.data(), count));
    ASSERT_TRUE(model.Render(modelSamples.data(), count));
    for (int32_t n = 0; n < count; ++n)
      ASSERT_EQ(Bits(engineSamples[static_cast<std::size_t>(n)]), Bits(modelSamples[static_cast<std::size_t>(n)]))
          << "sample " << n << " of " << count;
  };
  WriteParameter(block, GroupIndex(1, GroupField::FadeLength), 20);
  apply();
  WriteParameter(block, GroupIndex(1, GroupField::FadeStart), 1);
  WriteParameter(block, kTriggerIndex, 9);
  apply();
  render(5117);
  apply();
  const double x = static_cast<double>(model.Voice().lastOutput[0]) * static_cast<double>(model.Voice().amplitude[0]) / 32768.0;
  apply();
  EXPECT_EQ(VoiceDifference(machine.Voice(), model.Voice()), "");
  EXPECT_NE(static_cast<double>(static_cast<float>(x)), x) << "the argument is no longer a float tie";
  EXPECT_EQ(Bits(machine.Voice().phase[0]), Bits(static_cast<float>(x)));
#if defined(TOBRIN_HAVE_MPFR_ORACLE)
  EXPECT_EQ(Bits(machine.Voice().phase[0]), Bits(maths_test::StoredArcsine(x)));
  EXPECT_NE(Bits(machine.Voice().phase[0]), Bits(maths_test::SinglyRoundedArcsine(x)));
#endif
  render(22);
  EXPECT_EQ(Bits(engineSamples[0]), 0x37E5F2D0u);
}

INSTANTIATE_TEST_SUITE_P(Paths, DifferentialRetrigger, testing::ValuesIn(kRenderPaths), RenderPathTestName);

using DifferentialExtra = RenderPathFixture<RenderPath>;

TEST_P(DifferentialExtra, FurtherSeedsFromTheEnvironment) {
  const char* extra = std::getenv("TOBRIN_DIFFERENTIAL_EXTRA_SEEDS");
  const long count = extra != nullptr ? std::strtol(extra, nullptr, 10) : 0;
  if (count <= 0) GTEST_SKIP() << "set TOBRIN_DIFFERENTIAL_EXTRA_SEEDS=N to play N more seeds";
  std::random_device source;
  for (long i = 0; i < count; ++i) {
    const uint32_t seed = source();
    Session session(Path(), seed);
    const std::string failure = session.Play(kOperationsPerSession);
    ASSERT_EQ(failure, "") << "seed " << seed;
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, DifferentialExtra, testing::ValuesIn(kRenderPaths), RenderPathTestName);

}  // namespace
}  // namespace tobrin::engine_test
