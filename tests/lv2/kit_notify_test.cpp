// Either kit instrument as its window sees it: the notify output reports the
// kit that loaded (name, path, pads), why one did not (file:line:column),
// and the pads struck at a bounded rate; the kit's text set as a property
// plays, survives a session saved and reopened through lilv, and whatever a
// UI sends instead of a proper message leaves the plugin playing with no
// allocation in run().
#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "document_files/folder_document_source.h"
#include "document/parameter_list.h"
#include "document/sound_resolution.h"
#include "lv2/kit_plugin_uris.h"
#include "tests/lv2/kit_host.h"

namespace tobrin::lv2_test {
namespace {

LV2_URID Urid(const char* uri) { return PluginWorld::Get().Mapper().Map(uri); }

// The defaults mark a key the report did not carry: NAN compares unequal to every expected level
// or pan, and -1 is no MIDI note.
struct PadNotice {
  std::string name;
  int note = -1;
  float level = NAN, pan = NAN;
  std::string choke;
  std::vector<int64_t> values;  // the pad's sound, one value per parameter
};

// Which fields are filled depends on the kind: a kit has name, path and padList, an error has
// message, an activity has pads, where bit p stands for pad p.
struct Notice {
  std::string kind;  // "kit", "error", "activity" or "other"
  std::string name, path, message;
  int pads = 0;  // an activity's mask
  std::vector<PadNotice> padList;
};

// "(none)" keeps a missing key apart from an empty string, so a pad without a choke group must
// still carry the key with an empty text.
std::string StringOf(const LV2_Atom* atom) {
  if (atom == nullptr) return "(none)";
  return std::string(static_cast<const char*>(LV2_ATOM_BODY_CONST(atom)));
}

// The bytes start with the atom's own header, as KitRunner copied them. The object's type then
// decides which keys are read; an atom that is no object, or an object of another type, comes back
// as "other".
Notice Decode(const std::vector<uint8_t>& bytes) {
  Notice notice;
  const auto* atom = reinterpret_cast<const LV2_Atom*>(bytes.data());
  notice.kind = "other";
  if (atom->type != Urid(LV2_ATOM__Object)) return notice;
  const auto* object = reinterpret_cast<const LV2_Atom_Object*>(atom);
  const LV2_Atom *name = nullptr, *path = nullptr, *pads = nullptr, *message = nullptr;
  // One scan fetches all four keys; those the object lacks stay null. The 0 ends the argument
  // list.
  lv2_atom_object_get(object, Urid(lv2::kKitNameKeyUri), &name, Urid(lv2::kKitPathKeyUri), &path,
                      Urid(lv2::kKitPadsKeyUri), &pads, Urid(lv2::kKitMessageKeyUri), &message, 0);
  if (object->body.otype == Urid(lv2::kKitReportUri)) {
    notice.kind = "kit";
    notice.name = StringOf(name);
    notice.path = StringOf(path);
    // The same key carries a tuple of pads in a kit report and an integer mask in an activity
    // report, so its type is checked before either cast.
    if (pads == nullptr || pads->type != Urid(LV2_ATOM__Tuple)) return notice;
    LV2_ATOM_TUPLE_FOREACH(reinterpret_cast<const LV2_Atom_Tuple*>(pads), item) {
      // Declared inside the loop, so that a key missing from one pad does not show the atom of the
      // pad before it.
      const LV2_Atom *padName = nullptr, *note = nullptr, *level = nullptr, *pan = nullptr, *choke = nullptr,
                     *values = nullptr;
      lv2_atom_object_get(reinterpret_cast<const LV2_Atom_Object*>(item), Urid(lv2::kKitNameKeyUri), &padName,
                          Urid(lv2::kKitNoteKeyUri), &note, Urid(lv2::kKitLevelKeyUri), &level, Urid(lv2::kKitPanKeyUri),
                          &pan, Urid(lv2::kKitChokeKeyUri), &choke, Urid(lv2::kKitValuesKeyUri), &values, 0);
      PadNotice pad;
      pad.name = StringOf(padName);
      if (note != nullptr) pad.note = reinterpret_cast<const LV2_Atom_Int*>(note)->body;
      if (level != nullptr) pad.level = reinterpret_cast<const LV2_Atom_Float*>(level)->body;
      if (pan != nullptr) pad.pan = reinterpret_cast<const LV2_Atom_Float*>(pan)->body;
      pad.choke = StringOf(choke);
      if (values != nullptr && values->type == Urid(LV2_ATOM__Vector)) {
        const auto* vector = reinterpret_cast<const LV2_Atom_Vector*>(values);
        if (vector->body.child_type == Urid(LV2_ATOM__Int) && vector->body.child_size == sizeof(int32_t)) {
          const auto* ints = reinterpret_cast<const int32_t*>(&vector->body + 1);
          // The elements follow the 8-byte vector header and the atom's size counts both: a size
          // of 48 means (48 - 8) / 4 = 10 values.
          const std::size_t count = (values->size - sizeof(LV2_Atom_Vector_Body)) / sizeof(int32_t);
          pad.values.assign(ints, ints + count);
        }
      }
      notice.padList.push_back(pad);
    }
  } else if (object->body.otype == Urid(lv2::kKitLoadErrorUri)) {
    notice.kind = "error";
    notice.message = StringOf(message);
  } else if (object->body.otype == Urid(lv2::kKitActivityUri)) {
    notice.kind = "activity";
    if (pads != nullptr && pads->type == Urid(LV2_ATOM__Int)) notice.pads = reinterpret_cast<const LV2_Atom_Int*>(pads)->body;
  } else {
    notice.kind = "other";
  }
  return notice;
}

std::vector<Notice> Notices(KitRunner& runner) {
  std::vector<Notice> notices;
  for (const auto& bytes : runner.TakeNotifications()) notices.push_back(Decode(bytes));
  return notices;
}

// A patch:Set of `property` to an atom of `type` holding `body`.
std::vector<uint8_t> PatchSet(LV2_URID property, LV2_URID type, const std::string& body) {
  // The 256 spare bytes leave room for the object's header, its two properties and their padding
  // around the body.
  std::vector<uint8_t> buffer(body.size() + 256);
  LV2_Atom_Forge forge;
  lv2_atom_forge_init(&forge, PluginWorld::Get().Mapper().MapFeature());
  lv2_atom_forge_set_buffer(&forge, buffer.data(), buffer.size());
  LV2_Atom_Forge_Frame frame;
  lv2_atom_forge_object(&forge, &frame, 0, Urid(LV2_PATCH__Set));
  lv2_atom_forge_key(&forge, Urid(LV2_PATCH__property));
  lv2_atom_forge_urid(&forge, property);
  lv2_atom_forge_key(&forge, Urid(LV2_PATCH__value));
  // The size counts the terminating zero, so even an empty body sends one byte. The type is
  // whatever the caller claims, which lets a test label text as an integer.
  lv2_atom_forge_atom(&forge, static_cast<uint32_t>(body.size() + 1), type);
  lv2_atom_forge_write(&forge, body.c_str(), static_cast<uint32_t>(body.size() + 1));
  lv2_atom_forge_pop(&forge, &frame);
  const auto* atom = reinterpret_cast<const LV2_Atom*>(buffer.data());
  // SendFirst takes each vector as exactly one atom, so the unused tail is cut off: header plus
  // the size the forge recorded.
  buffer.resize(sizeof(LV2_Atom) + atom->size);
  return buffer;
}

std::vector<uint8_t> KitTextSet(const std::string& text) {
  return PatchSet(Urid(lv2::kKitSourceUri), Urid(LV2_ATOM__String), text);
}

// Sends `atoms` and runs twice: the message is scheduled, then the
// worker's response installs or reports.
void SendAndSettle(KitRunner& runner, std::vector<std::vector<uint8_t>> atoms) {
  runner.SendFirst(std::move(atoms));
  runner.Run(64, 64);
  runner.Run(64, 64);
}

float Peak(const std::vector<float>& samples) {
  float peak = 0;
  for (float s : samples) peak = std::max(peak, std::fabs(s));
  return peak;
}

// Whether pad `pad` sounded in `audio`: its own output where the variant
// has pad outputs; the mix of the stereo variant, where each check strikes
// only that pad or asks only whether the kit plays.
float PadPeak(const KitRunner& runner, const KitAudio& audio, std::size_t pad) {
  // In a variant without pad outputs audio.pads keeps Run's fill value, whose peak of 12345 would
  // pass for a sounding pad.
  return runner.Variant().ports.HasPadOutputs() ? Peak(audio.pads[pad]) : Peak(audio.left);
}

// Holds no state of its own; it exists so that each TEST_P below runs once per variant, with the
// variant as its parameter.
class KitNotify : public ::testing::TestWithParam<const lv2::KitVariant*> {};

// The order matters to the tests: a pad's position is its index in the reports and its bit in an
// activity mask, so kick is 0, snare 1, open 2 and closed 3. C1 is MIDI note 36, which makes D1
// 38, Gb1 42 and Bb1 46.
constexpr char kKit[] =
    "tobrin-kit 1\n"
    "pad kick   C1   F1=200 AmpLen1:1=30\n"
    "pad snare  D1   F1=500 AmpLen1:1=25 level -6.5 pan 0.25\n"
    "pad open   Bb1  F1=800 AmpLen1:1=40 choke hats\n"
    "pad closed Gb1  F1=1200 AmpLen1:1=20 choke hats pan -1\n";

// A new instance plays the shipped classic-electronic kit on the General
// MIDI drum notes, reports it, and saves it; a restored state replaces it.
TEST_P(KitNotify, ANewInstancePlaysTheShippedStartKitUntilAStateReplacesIt) {
  KitRunner runner(44100.0, false, *GetParam());
  ASSERT_TRUE(runner.Valid());
  EXPECT_TRUE(runner.Log().empty());
  const KitAudio audio = runner.Run(8192, 256, {NoteOn(0, 100, 36), NoteOn(0, 100, 38), NoteOn(0, 100, 42)});
  EXPECT_EQ(runner.AllocationsInRun(), 0u);
  EXPECT_GT(Peak(audio.left), 0.01f);
  const std::vector<Notice> notices = Notices(runner);
  // The strikes bring activity reports as well, so the count is only a lower bound, but the kit's
  // report has to come first.
  ASSERT_GE(notices.size(), 1u);
  ASSERT_EQ(notices[0].kind, "kit");
  EXPECT_EQ(notices[0].name, "classic-electronic");
  const std::string suffix = "/kits/classic-electronic.kit";
  // Only the end of the path is compared, as the bundle's folder depends on the build. The length
  // is checked first because the subtraction below would wrap around for a shorter path.
  ASSERT_GE(notices[0].path.size(), suffix.size());
  EXPECT_EQ(notices[0].path.substr(notices[0].path.size() - suffix.size()), suffix);
  // The General MIDI kick, snare and closed hat, each on the pad that sounded.
  for (const auto& [note, name] : {std::pair{36, "kick"}, {38, "snare"}, {42, "closed-hat"}}) {
    // The list's size stands for "not found", and the ASSERT_LT below stops the test before it is
    // used as an index.
    std::size_t pad = notices[0].padList.size();
    for (std::size_t p = 0; p < notices[0].padList.size(); ++p)
      if (notices[0].padList[p].note == note) pad = p;
    ASSERT_LT(pad, notices[0].padList.size()) << note;
    EXPECT_EQ(notices[0].padList[pad].name, name);
    EXPECT_GT(PadPeak(runner, audio, pad), 0.01f) << name;
  }
  // A restored session plays its own kit instead.
  KitFiles files;
  const std::string path = files.Write("own.kit", "tobrin-kit 1\npad rim E1 F1=900 AmpLen1:1=20\n");
  Load(runner, path);
  PluginWorld& world = PluginWorld::Get();
  // The callback gives no value for any port, so the state holds only what the plugin itself
  // saves, not the levels and pans.
  LilvState* state = lilv_state_new_from_instance(
      KitPlugin(runner.Variant()), runner.Instance(), world.Mapper().MapFeature(), nullptr, nullptr, nullptr, nullptr,
      [](const char*, void*, uint32_t* size, uint32_t* type) -> const void* {
        *size = 0;
        *type = 0;
        return nullptr;
      },
      nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
  ASSERT_NE(state, nullptr);
  KitRunner fresh(44100.0, false, *GetParam());
  ASSERT_TRUE(fresh.Valid());
  // Restored before the first Run, while the start kit's report is still waiting; the name check
  // at the end depends on this order.
  lilv_state_restore(state, fresh.Instance(), nullptr, nullptr, 0, nullptr);
  lilv_state_free(state);
  if (fresh.Variant().ports.HasPadOutputs()) {
    const KitAudio restored = fresh.Run(8192, 256, {NoteOn(0, 100, 36), NoteOn(0, 100, 40)});
    EXPECT_GT(Peak(restored.pads[0]), 0.01f) << "the restored kit's rim";
    // Exactly zero also proves that the plugin wrote this output: left untouched, it would still
    // hold the fill value. Note 36 belongs to no pad of the restored kit.
    EXPECT_EQ(Peak(restored.pads[1]), 0.0f);
  } else {
    // The stereo variant has one mix for all pads, so the missing kick is struck first and alone;
    // after the rim, its sound could still be in the mix.
    EXPECT_EQ(Peak(fresh.Run(8192, 256, {NoteOn(0, 100, 36)}).left), 0.0f) << "the start kit's kick is gone";
    EXPECT_GT(Peak(fresh.Run(8192, 256, {NoteOn(0, 100, 40)}).left), 0.01f) << "the restored kit's rim";
  }
  const std::vector<Notice> freshNotices = Notices(fresh);
  ASSERT_FALSE(freshNotices.empty());
  EXPECT_EQ(freshNotices[0].name, "own") << "the start kit's report is replaced before it goes out";
}

TEST_P(KitNotify, ReportsTheLoadedKitItsNameAndEveryPad) {
  KitRunner runner(44100.0, false, *GetParam());
  ASSERT_TRUE(runner.Valid());
  KitFiles files;
  const std::string path = files.Write("my-kit.kit", kKit);
  runner.Run(64, 64);  // the start kit's report
  runner.TakeNotifications();
  Load(runner, path);
  EXPECT_EQ(runner.AllocationsInRun(), 0u);
  const std::vector<Notice> notices = Notices(runner);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].kind, "kit");
  EXPECT_EQ(notices[0].name, "my-kit");
  EXPECT_EQ(notices[0].path, path);
  // Pads that set no level, pan or choke are expected with 0, 0 and an empty string. The other
  // numbers have exact binary values, so plain equality works below.
  const struct {
    const char* name;
    int note;
    float level, pan;
    const char* choke;
  } expected[] = {
      {"kick", 36, 0.0f, 0.0f, ""},
      {"snare", 38, -6.5f, 0.25f, ""},
      {"open", 46, 0.0f, 0.0f, "hats"},
      {"closed", 42, 0.0f, -1.0f, "hats"},
  };
  ASSERT_EQ(notices[0].padList.size(), std::size(expected));
  for (std::size_t p = 0; p < std::size(expected); ++p) {
    const PadNotice& pad = notices[0].padList[p];
    EXPECT_EQ(pad.name, expected[p].name);
    EXPECT_EQ(pad.note, expected[p].note) << pad.name;
    EXPECT_EQ(pad.level, expected[p].level) << pad.name;
    EXPECT_EQ(pad.pan, expected[p].pan) << pad.name;
    EXPECT_EQ(pad.choke, expected[p].choke) << pad.name;
  }
  // Reported once: later runs carry nothing more.
  runner.Run(512, 64);
  EXPECT_TRUE(runner.TakeNotifications().empty());
  // A window that opens later asks with patch:Get and gets the same report.
  std::vector<uint8_t> get(sizeof(LV2_Atom_Object));
  // A Get without any property is just the object's two headers: 8 bytes of size and type, then a
  // body of 8 bytes with id 0 and the object type.
  const LV2_Atom_Object object{{sizeof(LV2_Atom_Object_Body), Urid(LV2_ATOM__Object)}, {0, Urid(LV2_PATCH__Get)}};
  std::memcpy(get.data(), &object, sizeof object);
  runner.SendFirst({get});
  runner.Run(64, 64);
  EXPECT_EQ(runner.AllocationsInRun(), 0u);
  // A single block was run, so the answer must come from the block that received the request,
  // without a round trip through the worker.
  const std::vector<Notice> again = Notices(runner);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].name, "my-kit");
  EXPECT_EQ(again[0].padList.size(), std::size(expected));
}

TEST_P(KitNotify, AKitThatDoesNotLoadIsReportedWithItsPlaceAndTheOldKitPlays) {
  KitRunner runner(44100.0, false, *GetParam());
  ASSERT_TRUE(runner.Valid());
  KitFiles files;
  Load(runner, files.Write("good.kit", kKit));
  runner.TakeNotifications();
  const std::string bad = files.Write("bad.kit", "tobrin-kit 1\npad a C1\npad b C1\n");
  Load(runner, bad);
  SendAndSettle(runner, {KitTextSet("tobrin-kit 1\n\npad a C1 level 99\n")});
  // The file "x" is written only to get a path in the scratch folder; with the suffix the path
  // names a file that does not exist.
  Load(runner, files.Write("x", "") + ".missing");
  const std::vector<Notice> notices = Notices(runner);
  ASSERT_EQ(notices.size(), 3u);
  for (const Notice& notice : notices) EXPECT_EQ(notice.kind, "error");
  // rfind with start position 0 can only match at the very beginning, so this asks whether the
  // message starts with the path and line.
  EXPECT_EQ(notices[0].message.rfind(bad + ":3:", 0), 0u) << notices[0].message;
  // An edited text's errors count from the current kit's file.
  EXPECT_EQ(notices[1].message.rfind(files.Write("good.kit", kKit) + ":3:", 0), 0u) << notices[1].message;
  EXPECT_NE(notices[2].message.find("cannot read"), std::string::npos) << notices[2].message;
  const KitAudio audio = runner.Run(4096, 256, {NoteOn(0, 100, 38)});
  EXPECT_GT(PadPeak(runner, audio, 1), 0.01f) << "the good kit's snare still plays";
}

TEST_P(KitNotify, TheKitTextPropertyPlaysTheEditedKitAndReportsIt) {
  KitRunner runner(44100.0, false, *GetParam());
  ASSERT_TRUE(runner.Valid());
  KitFiles files;
  const std::string path = files.Write("base.kit", kKit);
  Load(runner, path);
  runner.TakeNotifications();
  SendAndSettle(runner, {KitTextSet("tobrin-kit 1\npad rim E1 F1=900 AmpLen1:1=20 level -3\n")});
  EXPECT_EQ(runner.AllocationsInRun(), 0u);
  const std::vector<Notice> notices = Notices(runner);
  ASSERT_EQ(notices.size(), 1u);
  ASSERT_EQ(notices[0].kind, "kit");
  // The text arrives without a path, so the report still names the file of the kit that was loaded
  // before it.
  EXPECT_EQ(notices[0].path, path);
  ASSERT_EQ(notices[0].padList.size(), 1u);
  EXPECT_EQ(notices[0].padList[0].name, "rim");
  EXPECT_EQ(notices[0].padList[0].note, 40);
  EXPECT_EQ(notices[0].padList[0].level, -3.0f);
  if (runner.Variant().ports.HasPadOutputs()) {
    const KitAudio edited = runner.Run(4096, 256, {NoteOn(0, 100, 40), NoteOn(0, 100, 36)});
    EXPECT_GT(Peak(edited.pads[0]), 0.01f);
    EXPECT_EQ(Peak(edited.pads[1]), 0.0f) << "the old kit's second pad is gone";
  } else {
    EXPECT_EQ(Peak(runner.Run(4096, 256, {NoteOn(0, 100, 36)}).left), 0.0f) << "the old kit's kick is gone";
    EXPECT_GT(Peak(runner.Run(4096, 256, {NoteOn(0, 100, 40)}).left), 0.01f);
  }
}

TEST_P(KitNotify, PadActivityIsReportedAtABoundedRate) {
  KitRunner runner(44100.0, false, *GetParam());
  ASSERT_TRUE(runner.Valid());
  KitFiles files;
  Load(runner, files.Write("kit.kit", kKit));
  // A second without strikes lets the shortest time between two reports pass, so the next strikes
  // are reported in their own block.
  runner.Run(44100, 64);
  runner.TakeNotifications();
  // Kick and closed hat in the same block: one report with both bits.
  runner.Run(64, 64, {NoteOn(0, 100, 36), NoteOn(10, 100, 42), NoteOn(20, 100, 100)});
  std::vector<Notice> notices = Notices(runner);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].kind, "activity");
  // Kick is pad 0 and closed hat pad 3, hence bits 0 and 3. Note 100 belongs to no pad and must
  // leave no bit.
  EXPECT_EQ(notices[0].pads, 0b1001);
  // A note in every 64-frame block for a second: a report at most every
  // 1/30 s, and none lost for good (the last strikes come out later).
  std::vector<MidiAt> notes;
  for (int64_t frame = 0; frame < 44100; frame += 64) notes.push_back(NoteOn(frame, 100, 38));
  runner.Run(44100, 64, notes);
  EXPECT_EQ(runner.AllocationsInRun(), 0u);
  notices = Notices(runner);
  // 1/30 s is 1470 frames, about 23 blocks of 64, so the 690 blocks of this run give about 30
  // reports. The bounds leave room for where the first one falls.
  EXPECT_GE(notices.size(), 28u);
  EXPECT_LE(notices.size(), 31u);
  // Strikes between two reports merge into one bit; the mask says which pads were struck, not how
  // often.
  for (const Notice& notice : notices) EXPECT_EQ(notice.pads, 0b10);
  // Silence: no report at all.
  runner.Run(44100, 64);
  notices = Notices(runner);
  // Strikes held back at the end of the run before may still come out as one last report; the
  // second after that has to bring none.
  EXPECT_LE(notices.size(), 1u);
  runner.Run(44100, 64);
  EXPECT_TRUE(runner.TakeNotifications().empty());
}

TEST_P(KitNotify, AReportThatDoesNotFitWaitsForARoomierBuffer) {
  KitRunner runner(44100.0, false, *GetParam());
  ASSERT_TRUE(runner.Valid());
  KitFiles files;
  // Set before the first run, so that the start kit's report cannot go out either.
  runner.SetNotifyCapacity(64);
  Load(runner, files.Write("kit.kit", kKit));
  EXPECT_TRUE(runner.TakeNotifications().empty());
  runner.SetNotifyCapacity(16384);
  runner.Run(64, 64);
  const std::vector<Notice> notices = Notices(runner);
  // Exactly one report comes out once there is room, the loaded kit's with its four pads; the
  // start kit's, which had been waiting too, is not sent after all.
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].padList.size(), 4u);
}

// Each pad's sound goes out with the kit: the values the plugin plays, as
// the document library resolves the kit (presets from the bundle, settings
// over them); a kit of 16 pads that set every parameter still fits the
// smallest notify buffer the plugin asks for.
TEST(KitNotify, EachPadsSoundIsReportedAsTheResolvedValues) {
  std::string full = "tobrin-kit 1\n";
  for (int p = 0; p < 16; ++p) {
    // The long names make the report larger, and each pad gets a note of its own, 30 to 45,
    // because two pads on one note do not load.
    full += "pad pad-with-a-long-name-of-many-letters-" + std::to_string(p) + " " + std::to_string(30 + p);
    const tobrin::document::ParameterList& parameters = tobrin::document::TableParameters();
    for (const auto& parameter : parameters) {
      if (parameter.name == "Trigger") continue;
      // Spreads the values over the inside of each range: for 0 to 100 the pads get 20, 40, 60 and
      // 80 in turn, so neighbouring pads differ and a mix-up between them would show.
      full += " " + tobrin::document::ParameterLabel(parameters, parameter.index) + "=" +
              std::to_string(parameter.minimum + (parameter.maximum - parameter.minimum) * (p % 4 + 1) / 5);
    }
    full += " level -12.25 pan -0.75 choke group-" + std::to_string(p % 3) + "\n";
  }
  const struct {
    const char* name;
    std::string text;
  } kits[] = {{"settings", kKit}, {"presets", "tobrin-kit 1\npad a C1 deep-kick\npad b D1 noise-hat AmpLen1:1=40\n"},
              {"16 full pads", full}};
  for (const auto& kit : kits) {
    SCOPED_TRACE(kit.name);
    KitRunner runner;
    ASSERT_TRUE(runner.Valid());
    // Each of the three kits has to fit the smallest size; a report that does not fit would be
    // held back and the count below would be 0.
    runner.SetNotifyCapacity(lv2::kKitNotifyMinimumSize);
    KitFiles files;
    const std::string path = files.Write("kit.kit", kit.text);
    runner.Run(64, 64);
    runner.TakeNotifications();
    Load(runner, path);
    EXPECT_EQ(runner.AllocationsInRun(), 0u);
    const std::vector<Notice> notices = Notices(runner);
    ASSERT_EQ(notices.size(), 1u);
    // Reads the presets from the bundle the plugin itself is loaded from, so both sides resolve a
    // name such as deep-kick to the same file. The reader's bound is 1 MiB.
    const tobrin::document::FolderDocumentSource source(std::string(TOBRIN_LV2_BUNDLE_DIR) + "/presets",
                                                        std::string(TOBRIN_LV2_BUNDLE_DIR) + "/kits",
                                                        tobrin::document::BoundedFileReader(1 << 20));
    const auto resolved =
        tobrin::document::ResolveKitText(tobrin::document::TableParameters(), source, kit.text, path);
    ASSERT_TRUE(resolved.Ok()) << resolved.Error().Text();
    // Has to be an ASSERT: the loop below indexes the resolved pads by the reported pads'
    // positions.
    ASSERT_EQ(notices[0].padList.size(), resolved.Value().padValues.size());
    for (std::size_t p = 0; p < notices[0].padList.size(); ++p) {
      std::vector<int64_t> expected = resolved.Value().padValues[p];
      expected[0] = 0;  // Trigger: its no-value mark
      EXPECT_EQ(notices[0].padList[p].values, expected) << notices[0].padList[p].name;
    }
  }
}

// What a faulty UI may send: each leaves the kit playing, allocates nothing
// in run(), and at worst is reported as a kit that did not load.
TEST_P(KitNotify, GarbageFromAUiNeitherCrashesNorStallsThePlugin) {
  KitRunner runner(44100.0, false, *GetParam());
  ASSERT_TRUE(runner.Valid());
  KitFiles files;
  Load(runner, files.Write("kit.kit", kKit));
  runner.TakeNotifications();
  const LV2_URID source = Urid(lv2::kKitSourceUri);
  // Starts as a well-formed message, so that the size changed below is its only fault.
  std::vector<uint8_t> lying = KitTextSet("tobrin-kit 1\npad x C1\n");
  // The value claims far more than the object holds.
  {
    auto* object = reinterpret_cast<LV2_Atom_Object*>(lying.data());
    LV2_ATOM_OBJECT_FOREACH(object, property) {
      // Claims 1 GiB while the object's own size stays true. The loop steps on by this size, but
      // the value is the last property, so it ends here.
      if (property->key == Urid(LV2_PATCH__value)) property->value.size = 1u << 30;
    }
  }
  std::vector<uint8_t> truncatedObject = {0, 0, 0, 0, 0, 0, 0, 0};
  {
    // The body claims 4 bytes, fewer than the 8 that an object's id and type need. The vector is
    // filled up to 16 bytes, header and body rounded up to a multiple of 8, so the sequence stays
    // in step.
    const uint32_t size = 4, type = Urid(LV2_ATOM__Object);
    std::memcpy(truncatedObject.data(), &size, 4);
    std::memcpy(truncatedObject.data() + 4, &type, 4);
    truncatedObject.resize(16, 0);
  }
  const std::vector<std::vector<uint8_t>> garbage = {
      PatchSet(source, Urid(LV2_ATOM__Int), "1234"),            // the wrong type
      PatchSet(Urid("urn:nothing"), Urid(LV2_ATOM__String), "x"),  // an unknown property
      PatchSet(source, Urid(LV2_ATOM__String), ""),             // an empty text
      PatchSet(source, Urid(LV2_ATOM__String), "\xff\xfe\x01 not a kit"),
      PatchSet(source, Urid(LV2_ATOM__String), std::string(20000, 'k')),  // more than the worker takes
      lying,
      truncatedObject,
  };
  // All seven go into one block in this order, ahead of any worker turn.
  SendAndSettle(runner, garbage);
  EXPECT_EQ(runner.AllocationsInRun(), 0u);
  const std::vector<Notice> notices = Notices(runner);
  std::size_t errors = 0;
  for (const Notice& notice : notices) {
    EXPECT_NE(notice.kind, "kit") << "no garbage loads as a kit";
    errors += notice.kind == "error";
  }
  // The host takes one job per block, so not each of the messages needs to come back as an error;
  // at least one must.
  EXPECT_GE(errors, 1u);
  const KitAudio audio = runner.Run(4096, 256, {NoteOn(0, 100, 38)});
  EXPECT_EQ(runner.AllocationsInRun(), 0u);
  EXPECT_GT(PadPeak(runner, audio, 1), 0.01f) << "the kit still plays";
}

// A session saved through lilv with an edited kit, written out as Turtle and
// read back into a fresh instance, plays and reports the edited kit.
TEST_P(KitNotify, AnEditedKitSurvivesASessionSavedAndReopenedThroughLilv) {
  PluginWorld& world = PluginWorld::Get();
  KitFiles files;
  std::string saved;
  {
    KitRunner runner(44100.0, false, *GetParam());
    ASSERT_TRUE(runner.Valid());
    Load(runner, files.Write("base.kit", kKit));
    SendAndSettle(runner, {KitTextSet("tobrin-kit 1\npad rim E1 F1=900 AmpLen1:1=20\n")});
    // Taken after the edit, so the state must hold the text the plugin now plays and not that of
    // base.kit, which still has the old four pads on disk.
    LilvState* state = lilv_state_new_from_instance(
        KitPlugin(runner.Variant()), runner.Instance(), world.Mapper().MapFeature(), nullptr, nullptr, nullptr, nullptr,
        [](const char*, void*, uint32_t* size, uint32_t* type) -> const void* {
          *size = 0;
          *type = 0;
          return nullptr;
        },
        nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
    ASSERT_NE(state, nullptr);
    char* text = lilv_state_to_string(world.World(), world.Mapper().MapFeature(), world.Mapper().UnmapFeature(), state,
                                      "urn:tobrin:test:session", nullptr);
    ASSERT_NE(text, nullptr);
    // Copied before the release, because the string belongs to lilv's allocator and goes back
    // through lilv_free. It is all that is left of the first instance once this block ends.
    saved = text;
    lilv_free(text);
    lilv_state_free(state);
  }
  // The kit's own text has to be in the session, not just the path of its file.
  EXPECT_NE(saved.find("pad rim E1"), std::string::npos) << saved;
  KitRunner reopened(44100.0, false, *GetParam());
  ASSERT_TRUE(reopened.Valid());
  LilvState* state = lilv_state_new_from_string(world.World(), world.Mapper().MapFeature(), saved.c_str());
  ASSERT_NE(state, nullptr);
  reopened.TakeNotifications();
  lilv_state_restore(state, reopened.Instance(), nullptr, nullptr, 0, nullptr);
  lilv_state_free(state);
  const KitAudio audio = reopened.Run(4096, 256, {NoteOn(0, 100, 40)});
  EXPECT_EQ(reopened.AllocationsInRun(), 0u);
  EXPECT_GT(PadPeak(reopened, audio, 0), 0.01f);
  const std::vector<Notice> notices = Notices(reopened);
  // The strike may add an activity report, so only the first notice is checked: it must be the
  // edited kit, not the start kit the new instance came up with.
  ASSERT_FALSE(notices.empty());
  EXPECT_EQ(notices[0].kind, "kit");
  ASSERT_EQ(notices[0].padList.size(), 1u);
  EXPECT_EQ(notices[0].padList[0].name, "rim");
}

// The name generator gives each variant a readable suffix in place of an index. The one plain TEST
// above is not part of this and runs once, with the default variant.
INSTANTIATE_TEST_SUITE_P(Both, KitNotify, ::testing::ValuesIn(KitVariants()), KitVariantName);

}  // namespace
}  // namespace tobrin::lv2_test
