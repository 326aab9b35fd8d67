// The kit instrument reads regular files only and never past the size
// limit: a device, a FIFO or an oversized file as the kit, as a preset a
// kit names, or as a preset of a restored kit is refused with its reason in
// the log, without being read or waited on, and the current kit plays on.
#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/state/state.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "instrument/kit_loading.h"
#include "lv2/kit_plugin_uris.h"
#include "test_support/watched_fifo.h"
#include "tests/lv2/kit_host.h"

namespace tobrin::lv2_test {
namespace {

constexpr char kKit[] = "tobrin-kit 1\npad a C1 F1=300 AmpLen1:1=24\n";

bool PadZeroPlays(KitRunner& runner) {
  const KitAudio audio = runner.Run(1024, 256, {NoteOn(0, 100, 36)});
  for (const float sample : audio.pads[0])
    if (sample != 0.0f) return true;
  return false;
}

std::string Folder(const std::string& path) { return path.substr(0, path.rfind('/')); }

struct Refused {
  const char* name;
  std::string kitPath;
  std::string expected;  // in the log message
};

TEST(KitFileReading, RefusesDevicesFifosAndOversizedFilesAndKeepsTheKit) {
  KitFiles files;
  const std::string good = files.Write("good.kit", kKit);
  const std::string folder = Folder(good);
  test_support::WatchedFifo kitFifo(folder + "/fifo.kit");
  test_support::WatchedFifo presetFifo(folder + "/fifo.preset");
  ASSERT_TRUE(kitFifo.Made() && presetFifo.Made());
  std::filesystem::create_symlink("/dev/zero", folder + "/zero.preset");
  // A sparse file one byte over the limit.
  const std::string big = files.Write("big.kit", "");
  std::filesystem::resize_file(big, tobrin::instrument::kMaxKitFileBytes + 1);
  const std::string tooLarge = "larger than " + std::to_string(tobrin::instrument::kMaxKitFileBytes) + " bytes";
  const Refused cases[] = {
      {"/dev/zero", "/dev/zero", "cannot read '/dev/zero': not a regular file"},
      {"/dev/urandom", "/dev/urandom", "cannot read '/dev/urandom': not a regular file"},
      {"a FIFO", kitFifo.Path(), "cannot read '" + kitFifo.Path() + "': not a regular file"},
      {"too large", big, "cannot read '" + big + "': " + tooLarge},
      {"a preset that is a FIFO", files.Write("a.kit", "tobrin-kit 1\npad a C1 fifo.preset\n"),
       "cannot read '" + presetFifo.Path() + "': not a regular file"},
      {"a preset that is /dev/zero", files.Write("b.kit", "tobrin-kit 1\npad a C1 zero.preset\n"),
       "cannot read '" + folder + "/zero.preset': not a regular file"},
  };
  KitRunner runner;
  ASSERT_TRUE(runner.Valid());
  Load(runner, good);
  std::size_t logged = 0;
  for (const Refused& c : cases) {
    runner.Run(64, 64, {}, {{0, c.kitPath}});
    ASSERT_EQ(runner.Log().size(), ++logged) << c.name;
    EXPECT_NE(runner.Log().back().find(c.expected), std::string::npos) << c.name << ": " << runner.Log().back();
    EXPECT_TRUE(PadZeroPlays(runner)) << c.name << ": the kit before plays on";
  }
  EXPECT_EQ(kitFifo.ReadersLetGo(), 0) << "the kit FIFO was opened";
  EXPECT_EQ(presetFifo.ReadersLetGo(), 0) << "the preset FIFO was opened";
}

// Host side of a restore: the kit's text and path, as a session holds them.
struct SavedKit {
  std::string text, path;
  static const void* Retrieve(LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) {
    auto& saved = *static_cast<SavedKit*>(handle);
    UridMapper& mapper = PluginWorld::Get().Mapper();
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    const std::string* value = nullptr;
    if (key == mapper.Map(lv2::kKitTextKeyUri)) {
      value = &saved.text;
      *type = mapper.Map(LV2_ATOM__String);
    } else if (key == mapper.Map(lv2::kKitPathKeyUri)) {
      value = &saved.path;
      *type = mapper.Map(LV2_ATOM__Path);
    }
    if (value == nullptr) return nullptr;
    *size = value->size() + 1;
    return value->c_str();
  }
};

TEST(KitFileReading, ARestoredKitsPresetThatIsAFifoIsRefusedWithoutWaiting) {
  KitFiles files;
  const std::string path = files.Write("saved.kit", "");
  test_support::WatchedFifo fifo(Folder(path) + "/fifo.preset");
  ASSERT_TRUE(fifo.Made());
  SavedKit saved{"tobrin-kit 1\npad a C1 fifo.preset\n", path};
  KitRunner runner;
  ASSERT_TRUE(runner.Valid());
  const auto* state =
      static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(runner.Instance(), LV2_STATE__interface));
  EXPECT_EQ(state->restore(lilv_instance_get_handle(runner.Instance()), &SavedKit::Retrieve, &saved, 0, nullptr),
            LV2_STATE_SUCCESS);
  EXPECT_EQ(fifo.ReadersLetGo(), 0) << "the FIFO was opened";
  ASSERT_EQ(runner.Log().size(), 1u);
  EXPECT_NE(runner.Log()[0].find("cannot read '" + fifo.Path() + "': not a regular file"), std::string::npos)
      << runner.Log()[0];
}

}  // namespace
}  // namespace tobrin::lv2_test
