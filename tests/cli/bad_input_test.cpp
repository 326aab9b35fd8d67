// Bad input, as a user types it: each case gives its message and exit
// status and leaves nothing behind in the output folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "test_support/watched_fifo.h"
#include "tool_runner.h"

namespace tobrin_test {
namespace {

// One row of the table below: what to put into the scratch folder, how to call the tool, and what
// has to come back. The cases fill it by position, so a new field in the middle would shift the
// values after it; one added at the end with a default leaves the existing cases as they are.
struct BadInput {
  // Becomes the last part of the gtest name through the lambda that closes the suite, so it has to
  // be unique among the cases and made of letters, digits and underscores.
  std::string name;
  std::vector<std::string> arguments;   // "{dir}" stands for the scratch folder
  // Maps a file name within the folder to its content. The content is written as it stands,
  // without expanding "{dir}", so patterns and kits in it name their presets relative to the
  // folder. The keys serve again after the run, as part of the list of entries that may be there.
  std::map<std::string, std::string> files;  // written into the folder first
  // Searched for anywhere in stderr, so a case can give just the part it is about: "--volume" is
  // enough for VolumeOutOfRange, while VolumeOutOfRangeSaysTheRange pins the whole reason.
  std::string message;                  // expected in stderr; "{dir}" as above
  // In these cases 2 goes with an argument or option that is refused, and 1 with a file, folder,
  // preset, kit, module or server that cannot be used.
  int exitCode;
  // Each is made with create_directory, which makes one level and needs the parent to exist. The
  // default lets a case that needs no folder end at its exit code.
  std::vector<std::string> folders = {};  // made in the folder first
};

// Puts the folder's path in place of each "{dir}": with "/tmp/x", the text "'{dir}/a/b.wav':
// folder '{dir}/a'" becomes "'/tmp/x/a/b.wav': folder '/tmp/x/a'". It takes the text by value, so
// the table keeps its placeholders and text without any comes back unchanged.
std::string Expand(std::string text, const std::string& folder) {
  // The 5 is the length of "{dir}". Each search starts again from the beginning of the text, so
  // the folder's own path must not contain "{dir}", or the loop would find it again without end.
  for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, folder);
  return text;
}

// gtest finds this by argument-dependent lookup, which is why it sits in the namespace of
// BadInput. It makes a failing case show its name, where gtest would otherwise dump the bytes of
// the struct.
void PrintTo(const BadInput& c, std::ostream* out) { *out << c.name; }

// The fixture holds no state, as the test body makes its own folder. It exists to tie the test to
// its parameter type.
class BadInputs : public testing::TestWithParam<BadInput> {};

// Prepares the folder, runs the tool once, then checks the exit status, both output streams and
// what is left in the folder. The checks are EXPECTs, so a wrong exit status does not hide a wrong
// message or a stray file, and those on the status and the message print the whole of stderr when
// they fail.
TEST_P(BadInputs, ReportTheReasonAndLeaveNoFile) {
  const BadInput& c = GetParam();
  // A fresh folder for each case: the comparison at the end counts on it holding nothing but what
  // the next two lines put there and what the tool may add.
  ScratchFolder folder;
  for (const auto& [name, content] : c.files) folder.Write(name, content);
  for (const std::string& name : c.folders) std::filesystem::create_directory(folder.File(name));
  // The folder's path is known only at run time, so the placeholders are filled in here and not in
  // the table.
  std::vector<std::string> arguments;
  for (const std::string& a : c.arguments) arguments.push_back(Expand(a, folder.Path()));
  const ToolRun run = RunTool(arguments);
  EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
  // rfind with position 0 can match only at the very start, so this asks whether stderr begins
  // with "tobrin: ". It returns 0 if so and npos otherwise, even when the prefix turns up later in
  // the text.
  EXPECT_EQ(run.err.rfind("tobrin: ", 0), 0u) << run.err;
  // The expected text is expanded as well, since the tool prints the real paths. A case with
  // "{dir}/p.pattern:4:3" thus checks the path together with the line and column.
  EXPECT_NE(run.err.find(Expand(c.message, folder.Path())), std::string::npos) << run.err;
  // Errors belong on stderr alone. This matters most for the cases with "-o -", where anything on
  // standard output would be taken for sound data.
  EXPECT_EQ(run.out, "");
  // What may be in the folder afterwards is what the case put there, files and folders alike. For
  // OutputIsAPresetOfThePatternsKit that is k.kit, k.preset, p.pattern and sub. Names are
  // compared, not contents.
  std::vector<std::string> expectedEntries;
  for (const auto& entry : c.files) expectedEntries.push_back(entry.first);
  expectedEntries.insert(expectedEntries.end(), c.folders.begin(), c.folders.end());
  // The map yields its keys in order, but the folders are appended behind them, and vectors are
  // equal only in the same order. Without the sort a folder named before a file would fail the
  // comparison.
  std::sort(expectedEntries.begin(), expectedEntries.end());
  EXPECT_EQ(folder.Entries(), expectedEntries);  // no output, no temporary file
}

const std::string kPatternHead = "tobrin-pattern 1\ntempo 120\nvoice kick\n";

// Makes one test of each BadInput. Positions in messages are path:line:column, both counted from
// 1: in "F1wave =  9" on the second line the 9 is the eleventh character, so 2:11. Spacing inside
// the file contents is therefore part of the expectation. The content with a NUL byte is built
// with its length, 15, because a bare literal would be cut at the NUL. In the C1 case the literal
// is split after \x9B, since a hex escape would otherwise swallow the digit 2 that follows.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadInputs,
    testing::Values(
        BadInput{"UnknownParameter", {"render", "F9=100", "-o", "{dir}/out.wav"}, {}, "unknown parameter 'F9'", 2},
        BadInput{"AmbiguousNameWithoutGroup",
                 {"render", "Amp1=100", "-o", "{dir}/out.wav"},
                 {},
                 "'Amp1' names 3 parameters, one per oscillator group: write Amp1:1 to Amp1:3",
                 2},
        BadInput{"GroupThatDoesNotExist", {"render", "AmpLen1:4=10", "-o", "{dir}/out.wav"}, {}, "has groups 1 to 3", 2},
        BadInput{"ValueOutOfRange",
                 {"render", "F2=16001", "-o", "{dir}/out.wav"},
                 {},
                 "value 16001 is out of range for F2: expected 1 to 16000",
                 2},
        BadInput{"ValueNotANumber", {"render", "F2=high", "-o", "{dir}/out.wav"}, {}, "expected a decimal value after '='", 2},
        BadInput{"TriggerAsSetting", {"render", "Trigger=128", "-o", "{dir}/out.wav"}, {}, "'Trigger' is not a setting", 2},
        BadInput{"VolumeOutOfRange", {"render", "--volume", "0", "-o", "{dir}/out.wav"}, {}, "--volume", 2},
        BadInput{"UnknownExtension", {"render", "-o", "{dir}/out.mp3"}, {}, "expected a name ending in .wav, .flac or .raw", 2},
        BadInput{"FloatFlac", {"render", "--format", "float", "-o", "{dir}/out.flac"}, {}, "FLAC holds PCM only", 2},
        BadInput{"PlotNotPng", {"render", "-o", "{dir}/out.wav", "--plot", "{dir}/out.jpg"}, {}, "expected a name ending in .png", 2},
        BadInput{"NoCommand", {}, {}, "subcommand", 2},
        BadInput{"OutputFolderMissing",
                 {"render", "-o", "{dir}/nowhere/out.wav"},
                 {},
                 "cannot write '{dir}/nowhere/out.wav': folder '{dir}/nowhere' does not exist",
                 1},
        BadInput{"PlotFolderMissing",
                 {"render", "-o", "{dir}/out.wav", "--plot", "{dir}/nowhere/out.png"},
                 {},
                 "folder '{dir}/nowhere' does not exist",
                 1},
        BadInput{"OutputNameTakenByAFolder",
                 {"render", "-o", "{dir}/taken.wav"},
                 {},
                 "cannot write '{dir}/taken.wav': Is a directory",
                 1,
                 {"taken.wav"}},
        BadInput{"MissingPatternFile",
                 {"play", "{dir}/missing.pattern", "-o", "{dir}/out.wav"},
                 {},
                 "cannot read '{dir}/missing.pattern': No such file or directory",
                 1},
        BadInput{"MissingPresetFile",
                 {"render", "--preset", "{dir}/missing.preset", "-o", "{dir}/out.wav"},
                 {},
                 "cannot read '{dir}/missing.preset': No such file or directory",
                 1},
        BadInput{"UnknownShippedPreset",
                 {"render", "--preset", "no-such-sound", "-o", "{dir}/out.wav"},
                 {},
                 "no shipped preset 'no-such-sound'",
                 1},
        BadInput{"PresetOfAnotherVersion",
                 {"render", "--preset", "{dir}/new.preset", "-o", "{dir}/out.wav"},
                 {{"new.preset", "# from a later tobrin\ntobrin-preset 2\nF1 = 100\n"}},
                 "{dir}/new.preset:2:15: unsupported preset version '2': this tobrin reads version 1",
                 1},
        BadInput{"PresetWithoutVersion",
                 {"render", "--preset", "{dir}/bare.preset", "-o", "{dir}/out.wav"},
                 {{"bare.preset", "F1 = 100\n"}},
                 "{dir}/bare.preset:1:1: expected the version line 'tobrin-preset 1'",
                 1},
        BadInput{"AmbiguousNameInPreset",
                 {"render", "--preset", "{dir}/p.preset", "-o", "{dir}/out.wav"},
                 {{"p.preset", "tobrin-preset 1\n  Amp1 = 100\n"}},
                 "{dir}/p.preset:2:3: 'Amp1' names 3 parameters",
                 1},
        BadInput{"OutOfRangeInPreset",
                 {"render", "--preset", "{dir}/p.preset", "-o", "{dir}/out.wav"},
                 {{"p.preset", "tobrin-preset 1\nF1wave =  9\n"}},
                 "{dir}/p.preset:2:11: value 9 is out of range for F1wave: expected 0 to 5",
                 1},
        BadInput{"BadTempo",
                 {"play", "{dir}/p.pattern", "-o", "{dir}/out.wav"},
                 {{"p.pattern", "tobrin-pattern 1\ntempo 0\n"}},
                 "{dir}/p.pattern:2:7: expected a tempo from 1 to 999.999 beats per minute",
                 1},
        BadInput{"TempoWithTooManyDecimals",
                 {"play", "{dir}/p.pattern", "-o", "{dir}/out.wav"},
                 {{"p.pattern", "tobrin-pattern 1\ntempo 120.0001\n"}},
                 "{dir}/p.pattern:2:7: expected a tempo",
                 1},
        BadInput{"UnknownVoice",
                 {"play", "{dir}/p.pattern", "-o", "{dir}/out.wav"},
                 {{"p.pattern", kPatternHead + "0 snare x\n"}},
                 "{dir}/p.pattern:4:3: unknown voice 'snare'",
                 1},
        BadInput{"UnknownParameterInRow",
                 {"play", "{dir}/p.pattern", "-o", "{dir}/out.wav"},
                 {{"p.pattern", kPatternHead + "0 kick x F7=3\n"}},
                 "{dir}/p.pattern:4:10: unknown parameter 'F7'",
                 1},
        BadInput{"VoicePresetMissing",
                 {"play", "{dir}/p.pattern", "-o", "{dir}/out.wav"},
                 {{"p.pattern", "tobrin-pattern 1\ntempo 120\nvoice kick gone.preset\n0 kick x\n"}},
                 "{dir}/p.pattern:3:12: voice 'kick': cannot read '{dir}/gone.preset'",
                 1},
        BadInput{"HugeLoopCount",
                 {"play", "{dir}/p.pattern", "-o", "{dir}/out.wav"},
                 {{"p.pattern", kPatternHead + "loop 1000000000000000000\n0 kick x\n"}},
                 "{dir}/p.pattern:4:6: expected a number of passes from 1 to 1000",
                 1},
        BadInput{"HugeTick",
                 {"play", "{dir}/p.pattern", "-o", "{dir}/out.wav"},
                 {{"p.pattern", kPatternHead + "1000000000000000000 kick x\n"}},
                 "{dir}/p.pattern:4:1: expected a tick number from 0 to 9999999",
                 1},
        BadInput{"VolumeOutOfRangeInRow",
                 {"play", "{dir}/p.pattern", "-o", "{dir}/out.wav"},
                 {{"p.pattern", kPatternHead + "0 kick 256\n"}},
                 "{dir}/p.pattern:4:8: expected a volume from 1 to 255",
                 1},
        // Hostile and mistaken input, one rule everywhere.
        BadInput{"UnknownCommand", {"rendr", "-o", "{dir}/out.wav"}, {}, "unknown command 'rendr'", 2},
        BadInput{"VolumeNotANumber", {"render", "--volume", "abc", "-o", "{dir}/out.wav"}, {}, "--volume: not a number: 'abc'", 2},
        BadInput{"VolumeInHex", {"render", "--volume", "0x10", "-o", "{dir}/out.wav"}, {}, "--volume: not a number: '0x10'", 2},
        BadInput{"VolumeOutOfRangeSaysTheRange",
                 {"render", "--volume", "256", "-o", "{dir}/out.wav"},
                 {},
                 "--volume: 256 is out of range: expected 1 to 255",
                 2},
        BadInput{"MaxSecondsWithExponent",
                 {"render", "--max-seconds", "1e3", "-o", "{dir}/out.wav"},
                 {},
                 "--max-seconds: not a number of seconds: '1e3'",
                 2},
        BadInput{"EmptyPresetName", {"render", "--preset", "", "-o", "{dir}/out.wav"}, {}, "--preset: expected a preset name", 2},
        BadInput{"UnknownPresetListsTheShippedOnes",
                 {"render", "--preset", "kik", "-o", "{dir}/out.wav"},
                 {},
                 "(no shipped preset 'kik'; shipped: deep-kick, fm-metallic, noise-clap, noise-crash, noise-hat",
                 1},
        BadInput{"ParameterSetTwiceOnTheCommandLine",
                 {"render", "F1=100", "F1:1=200", "-o", "{dir}/out.wav"},
                 {},
                 "setting 'F1:1=200': F1 is already set by 'F1=100'",
                 2},
        BadInput{"ParameterSetTwiceOnAVoiceLine",
                 {"render", "{dir}/p.pattern", "-o", "{dir}/out.wav"},
                 {{"p.pattern", "tobrin-pattern 1\ntempo 120\nvoice k F1=100 F1 = 9\n0 k x\n"}},
                 "{dir}/p.pattern:3:16: 'F1' is already set at column 9 ('F1=100')",
                 1},
        BadInput{"ParameterSetTwiceInARow",
                 {"render", "{dir}/p.pattern", "-o", "{dir}/out.wav"},
                 {{"p.pattern", kPatternHead + "0 kick x Amp1:1=9 Amp1:1=10\n"}},
                 "{dir}/p.pattern:4:19: 'Amp1:1' is already set at column 10",
                 1},
        BadInput{"HexValueInASetting", {"render", "F1=0x10", "-o", "{dir}/out.wav"}, {}, "expected the end of the setting", 2},
        BadInput{"OutputIsThePattern",
                 {"render", "{dir}/p.pattern", "--type", "wav", "-o", "{dir}/p.pattern"},
                 {{"p.pattern", kPatternHead + "0 kick x\n"}},
                 "refusing to write '{dir}/p.pattern': it is one of the inputs",
                 2},
        BadInput{"OutputIsThePreset",
                 {"render", "--preset", "{dir}/p.preset", "--type", "raw", "-o", "{dir}/./p.preset"},
                 {{"p.preset", "tobrin-preset 1\nF1 = 100\n"}},
                 "refusing to write '{dir}/./p.preset': it is one of the inputs",
                 2},
        BadInput{"OutputIsAPresetOfThePatternsKit",
                 {"render", "{dir}/p.pattern", "--type", "raw", "-o", "{dir}/sub/../k.preset"},
                 {{"p.pattern", "tobrin-pattern 1\ntempo 120\nkit k.kit\n0 kick x\n"},
                  {"k.kit", "tobrin-kit 1\npad kick C1 k.preset\n"},
                  {"k.preset", "tobrin-preset 1\nF1 = 100\n"}},
                 "refusing to write '{dir}/sub/../k.preset': it is one of the inputs ('{dir}/k.preset')",
                 2,
                 {"sub"}},
        BadInput{"SoundAndPictureInOneFile",
                 {"render", "--type", "wav", "-o", "{dir}/a.png", "--plot", "{dir}/a.png"},
                 {},
                 "the sound and its picture would both go to '{dir}/a.png'",
                 2},
        BadInput{"ControlBytesAreEscaped", {"render", "F\x1b[2J1=3", "-o", "{dir}/out.wav"}, {}, "setting 'F\\x1B[2J1=3'", 2},
        // A NUL byte and bytes that are no UTF-8 in a file show as \xNN; the
        // message goes on after them.
        BadInput{"NulAndInvalidUtf8InAFileAreEscaped",
                 {"render", "{dir}/p.pattern", "-o", "{dir}/out.wav"},
                 {{"p.pattern", kPatternHead + std::string("0 ki\0c\xFF\xC3(\xE2\x82k x\n", 15)}},
                 "{dir}/p.pattern:4:3: unknown voice 'ki\\x00c\\xFF\\xC3(\\xE2\\x82k': expected a voice declared above",
                 1},
        BadInput{"C1ControlsAreEscapedAndCharactersKept",
                 {"render", "F\xC2\x9B" "2J\xC3\xA9=3", "-o", "{dir}/out.wav"},
                 {},
                 "setting 'F\\xC2\\x9B2J\xC3\xA9=3'",
                 2},
        BadInput{"TypeContradictsTheName", {"render", "--type", "flac", "-o", "{dir}/out.wav"}, {}, "--type flac does not match", 2},
        BadInput{"UnknownType", {"render", "--type", "mp3", "-o", "-"}, {}, "unknown --type 'mp3': expected wav, flac or raw", 2},
        BadInput{"FloatFlacOnStandardOutput",
                 {"render", "--type", "flac", "--format", "float", "-o", "-"},
                 {},
                 "FLAC holds PCM only: use --format pcm16 or pcm24 for 'standard output'",
                 2},
        BadInput{"LoopableHit", {"render", "--loopable", "-o", "{dir}/out.wav"}, {}, "--loopable is for patterns", 2},
        BadInput{"SettingsAfterAPattern",
                 {"render", "{dir}/p.pattern", "F1=3", "-o", "{dir}/out.wav"},
                 {{"p.pattern", kPatternHead + "0 kick x\n"}},
                 "'F1=3': a pattern takes no settings on the command line",
                 2},
        BadInput{"LoopLongerThanTheLimit",
                 {"render", "{dir}/p.pattern", "--loopable", "--max-seconds", "1", "-o", "{dir}/out.wav"},
                 {{"p.pattern", kPatternHead + "length 16\n0 kick x\n"}},
                 "--loopable: the passes last 88200 samples, more than --max-seconds allows",
                 2},
        BadInput{"PatternFromEmptyStandardInput",
                 {"render", "-", "-o", "{dir}/out.wav"},
                 {},
                 "standard input: empty pattern",
                 1},
        BadInput{"PlotNameInCapitalsIsFine",
                 {"render", "-o", "{dir}/OUT.WAV", "--plot", "{dir}/nowhere/OUT.PNG"},
                 {},
                 "folder '{dir}/nowhere' does not exist",
                 1},
        BadInput{"ModuleMissing",
                 {"render", "--module", "{dir}/none.so", "-o", "{dir}/out.wav"},
                 {},
                 "cannot open module '{dir}/none.so'",
                 1},
        BadInput{"LiveKitWithABadValue",
                 {"live", "{dir}/k.kit", "--server", "none"},
                 {{"k.kit", "tobrin-kit 1\npad kick C1 F1=0\n"}},
                 "{dir}/k.kit:2:16: value 0 is out of range for F1",
                 1},
        BadInput{"LiveKitWithABadChannel",
                 {"live", "{dir}/k.kit", "--server", "none"},
                 {{"k.kit", "tobrin-kit 1\npad kick C1 channel 17\n"}},
                 "{dir}/k.kit:2:21: expected a MIDI channel from 1 to 16 or 'any' after 'channel', not '17'",
                 1},
        BadInput{"LiveFolderWithABrokenKit",
                 {"live", "--kits", "{dir}", "--server", "none"},
                 {{"a.kit", "tobrin-kit 1\npad kick C1\n"}, {"b.kit", "tobrin-kit 1\npad kick C1 nothing-here\n"}},
                 "{dir}/b.kit:2:13: pad 'kick': cannot read",
                 1},
        BadInput{"LiveUnknownShippedKit", {"live", "no-such-kit", "--server", "none"}, {}, "(no shipped kit 'no-such-kit'", 1},
        BadInput{"LiveFolderWithoutKits", {"live", "--kits", "{dir}", "--server", "none"}, {}, "no .kit files in '{dir}'", 1},
        BadInput{"LiveSoundWithABadSetting", {"live", "F1=0", "--server", "none"}, {}, "setting 'F1=0'", 2},
        BadInput{"LiveBadNote", {"live", "--preset", "tom", "--note", "H1"}, {}, "--note: expected a MIDI note", 2},
        BadInput{"LiveNoteForAKit", {"live", "classic-electronic", "--note", "36"}, {}, "--note is for a single sound", 2},
        BadInput{"LiveKitsWithAKit", {"live", "--kits", "{dir}", "classic-electronic"}, {}, "--kits plays the folder's kits", 2},
        BadInput{"LiveTwoKits", {"live", "a.kit", "b.kit"}, {}, "expected one KIT, not 'b.kit'", 2},
        BadInput{"LiveNoServer",
                 {"live", "--server", "tobrin-no-such-server"},
                 {},
                 "cannot reach the JACK server 'tobrin-no-such-server'",
                 1},
        BadInput{"UnknownShippedKit",
                 {"play", "{dir}/p.pattern", "-o", "{dir}/out.wav"},
                 {{"p.pattern", "tobrin-pattern 1\ntempo 120\nkit no-such-kit\n0 kick x\n"}},
                 "{dir}/p.pattern:3:5: kit 'no-such-kit': cannot read",
                 1},
        BadInput{"UnknownPresetInKit",
                 {"play", "{dir}/p.pattern", "-o", "{dir}/out.wav"},
                 {{"p.pattern", "tobrin-pattern 1\ntempo 120\nkit k.kit\n0 kick x\n"},
                  {"k.kit", "tobrin-kit 1\npad kick C1  no-such-sound\n"}},
                 "{dir}/p.pattern:3:5: kit 'k.kit': {dir}/k.kit:2:14: pad 'kick': cannot read",
                 1},
        BadInput{"BadSettingInKit",
                 {"play", "{dir}/p.pattern", "-o", "{dir}/out.wav"},
                 {{"p.pattern", "tobrin-pattern 1\ntempo 120\nkit k.kit\n0 kick x\n"},
                  {"k.kit", "tobrin-kit 1\npad kick C1 tom F1=0\n"}},
                 "{dir}/k.kit:2:20: value 0 is out of range for F1",
                 1},
        BadInput{"RowNamesNoPad",
                 {"play", "{dir}/p.pattern", "-o", "{dir}/out.wav"},
                 {{"p.pattern", "tobrin-pattern 1\ntempo 120\nkit classic-electronic\n0 kick x\n1 cowbell x\n"}},
                 "{dir}/p.pattern:5:3: unknown voice 'cowbell': expected a voice declared above or a pad of kit "
                 "'classic-electronic'",
                 1},
        BadInput{"PackIntoAFolderThatHoldsFiles",
                 {"pack", "classic-electronic", "-o", "{dir}"},
                 {{"keep.txt", "mine"}},
                 "cannot write the pack to '{dir}': the folder is not empty; expected a new or empty folder",
                 1},
        BadInput{"PackOverAFile",
                 {"pack", "classic-electronic", "-o", "{dir}/taken"},
                 {{"taken", "mine"}},
                 "cannot write the pack to '{dir}/taken': it is a file",
                 1},
        BadInput{"PackIntoAMissingFolder",
                 {"pack", "classic-electronic", "-o", "{dir}/nowhere/pack"},
                 {},
                 "folder '{dir}/nowhere' does not exist",
                 1},
        BadInput{"PackBadKit",
                 {"pack", "{dir}/k.kit", "-o", "{dir}/pack"},
                 {{"k.kit", "tobrin-kit 1\npad a C1\npad b C1\n"}},
                 "{dir}/k.kit:3:7: note 36 (C1) is already played by pad 'a' on line 2",
                 1},
        BadInput{"PackLayersOutOfRange", {"pack", "classic-electronic", "-o", "{dir}/pack", "--layers", "17"}, {}, "--layers", 2}),
    [](const testing::TestParamInfo<BadInput>& param) { return param.param.name; });

// Inputs that are not regular files or are too large, wherever the tool
// reads them: refused with the reason, never read or waited on (a FIFO
// with no writer would block the tool forever).
struct UnreadableInput {
  // Free text for the failure messages. It is not part of a gtest name, so it may hold spaces and
  // slashes.
  const char* name;
  std::vector<std::string> arguments;  // "{dir}" as above
  // Written into the one folder that the cases share, and left there for those that follow, so
  // names must not clash with the FIFOs, the link or the large file made at the start.
  std::map<std::string, std::string> files;
  // A part of stderr, as in BadInput. There is no field for the exit status because the loop
  // expects 1 for each case.
  std::string message;
};

// Sends unreadable inputs through the different ways a file reaches the tool: as the pattern, by
// --preset, from a voice line, and from a kit that is rendered or packed. The cases share one
// folder and run in a single test, so that the two FIFOs can be watched across the whole series
// and asked at the end whether anything opened them.
TEST(UnreadableInputs, AreRefusedWithTheirReasonWithoutBeingRead) {
  ScratchFolder folder;
  // Declared after the folder, so both FIFO objects are destroyed before it.
  test_support::WatchedFifo patternFifo(folder.File("fifo.pattern"));
  test_support::WatchedFifo presetFifo(folder.File("fifo.preset"));
  // An ASSERT, because without the FIFOs the cases below would meet missing files and say nothing
  // about how a FIFO is treated.
  ASSERT_TRUE(patternFifo.Made() && presetFifo.Made());
  // The link's own name looks like an ordinary preset, so this case shows that the target decides.
  // /dev/zero never reaches an end, so reading it whole would not finish.
  std::filesystem::create_symlink("/dev/zero", folder.File("zero.preset"));
  // resize_file works only on a file that exists, so an empty one is made first.
  folder.Write("big.pattern", "");
  // 4 * 1024 * 1024 + 1 is 4194305, a single byte above the 4194304 named in the expected message,
  // so a limit that is off by one upwards shows. The added bytes read as zeros, but the size alone
  // has to be enough for the refusal.
  std::filesystem::resize_file(folder.File("big.pattern"), 4 * 1024 * 1024 + 1);
  // Starts with the quote that closes the path: "cannot read '/dev/zero" + kNotRegular gives
  // "cannot read '/dev/zero': not a regular file". As a std::string it can be added to a literal,
  // which two literals would not allow.
  const std::string kNotRegular = "': not a regular file";
  const UnreadableInput cases[] = {
      {"pattern /dev/zero", {"render", "/dev/zero", "-o", "{dir}/out.wav"}, {}, "cannot read '/dev/zero" + kNotRegular},
      {"pattern /dev/urandom", {"render", "/dev/urandom", "-o", "{dir}/out.wav"}, {}, "cannot read '/dev/urandom" + kNotRegular},
      {"pattern FIFO", {"render", "{dir}/fifo.pattern", "-o", "{dir}/out.wav"}, {}, "cannot read '{dir}/fifo.pattern" + kNotRegular},
      {"pattern too large", {"render", "{dir}/big.pattern", "-o", "{dir}/out.wav"}, {},
       "cannot read '{dir}/big.pattern': larger than 4194304 bytes"},
      {"preset link to /dev/zero", {"render", "--preset", "{dir}/zero.preset", "-o", "{dir}/out.wav"}, {},
       "cannot read '{dir}/zero.preset" + kNotRegular},
      {"voice preset FIFO", {"render", "{dir}/p.pattern", "-o", "{dir}/out.wav"},
       {{"p.pattern", "tobrin-pattern 1\ntempo 120\nvoice kick fifo.preset\n0 kick x\n"}},
       "cannot read '{dir}/fifo.preset" + kNotRegular},
      {"kit preset FIFO", {"pack", "{dir}/k.kit", "-o", "{dir}/pack"}, {{"k.kit", "tobrin-kit 1\npad a C1 fifo.preset\n"}},
       "cannot read '{dir}/fifo.preset" + kNotRegular},
      {"kit preset /dev/zero", {"render", "{dir}/q.pattern", "-o", "{dir}/out.wav"},
       {{"q.pattern", "tobrin-pattern 1\ntempo 120\nkit z.kit\n0 kick x\n"}, {"z.kit", "tobrin-kit 1\npad kick C1 zero.preset\n"}},
       "cannot read '{dir}/zero.preset" + kNotRegular},
  };
  // The checks in the loop are EXPECTs that begin their message with the case's name, since gtest
  // sees one test here and could not tell which input failed.
  for (const UnreadableInput& c : cases) {
    // For a preset named in a voice line or a kit, the files written here are regular and
    // readable; the input to be refused is the one they lead to.
    for (const auto& [name, content] : c.files) folder.Write(name, content);
    std::vector<std::string> arguments;
    for (const std::string& a : c.arguments) arguments.push_back(Expand(a, folder.Path()));
    const ToolRun run = RunTool(arguments);
    EXPECT_EQ(run.exitCode, 1) << c.name << ": " << run.err;
    // The message names the file that cannot be read, not the one that refers to it: for the voice
    // preset that is fifo.preset, although the command line gives p.pattern.
    EXPECT_NE(run.err.find(Expand(c.message, folder.Path())), std::string::npos) << c.name << ": " << run.err;
    // Looked for after each case and not once at the end, so the first name reported is the case
    // that wrote the file. As nothing is removed in between, the cases after it would fail too.
    EXPECT_FALSE(std::filesystem::exists(folder.File("out.wav"))) << c.name;
    // The output of the one case that runs pack; for the render cases it must be absent anyway.
    EXPECT_FALSE(std::filesystem::exists(folder.File("pack"))) << c.name;
  }
  // Asked after the loop, because the pattern FIFO is used by one case and the preset FIFO by two,
  // the voice line and the kit. A tool that opened a FIFO, let go of it and still printed the
  // right reason would pass the checks in the loop; these two lines are there to catch it.
  EXPECT_EQ(patternFifo.ReadersLetGo(), 0) << "the pattern FIFO was opened";
  EXPECT_EQ(presetFifo.ReadersLetGo(), 0) << "the preset FIFO was opened";
}

}  // namespace
}  // namespace tobrin_test
