/*
 * Builds a device root on the host in a fixed order: platform root, volumes, file trees, registry
 * seed, then the added steps. The order matters because the volume, file and registry calls take
 * instrument paths, which resolve inside the root set first. The first failure ends the run with a
 * message and leaves what was already done in place. Image folders and steps are process-wide
 * state, so they must be set before the layout that should use them.
 */
#include "factory_image/layout.h"

#include <cstdio>
#include <mutex>
#include <system_error>
#include <vector>

#include "platform/fs/fs.h"
#include "platform/kernel/device_root.h"
#include "platform/kernel/error.h"
#include "platform/registry/registry.h"

namespace {

constexpr uint64_t kMiB = 1024ull * 1024ull;

struct Volume {
  const char16_t* path;
  // In bytes: 512 * kMiB is 536870912.
  uint64_t capacity;
};
// The internal flash and the memory card of the handheld.
constexpr Volume kVolumes[] = {{u"\\NAND Flash\\", 512 * kMiB}, {u"\\SD Memory\\", 2048 * kMiB}};

// Built on the first call, so a step added while another source file's statics are being
// initialised finds the mutex ready; the list below works the same way.
std::mutex& StepsMutex() {
  static std::mutex m;
  return m;
}
std::vector<LayoutStep>& Steps() {
  static std::vector<LayoutStep> steps;
  return steps;
}

// Returns false so that a caller can report and leave in one statement; a null error drops the
// message.
bool Fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

// A file that yields fewer bytes than its size promised counts as unreadable. An empty file
// succeeds without a read.
bool ReadHostFile(const std::filesystem::path& file, std::string& out) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  if (ec) return false;
  out.resize(size);
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return false;
  const size_t got = size ? std::fread(out.data(), 1, size, f) : 0;
  (void)std::fclose(f);  // read only: closing cannot lose anything
  return got == size;
}

bool RegistryProvisioned() {
  return plat::reg::Key::Open(u"_WINCE_Platform") != nullptr;
}

}  // namespace

bool CopyTreeIntoDevice(const std::filesystem::path& hostDir, const plat::WString& instrumentDir, bool force,
                        std::string* error) {
  std::error_code ec;
  // A missing folder is an empty tree, not an error: the build may have generated nothing.
  if (!std::filesystem::is_directory(hostDir, ec)) return true;
  for (auto it = std::filesystem::recursive_directory_iterator(hostDir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::filesystem::path rel = std::filesystem::relative(it->path(), hostDir, ec);
    // Rebuilds the path with the instrument's separators: "Windows/a.ini" under "\" becomes
    // "\Windows\a.ini", without doubling the leading backslash.
    plat::WString target = instrumentDir;
    for (const auto& part : rel) {
      if (target.empty() || target.back() != u'\\') target += u'\\';
      target += plat::Utf8ToWide(part.string());
    }
    if (plat::fs::Exists(target) && !force) continue;
    const plat::WString parent = target.substr(0, target.rfind(u'\\') + 1);
    if (!plat::fs::CreateDirectories(parent))
      return Fail(error, "cannot create " + plat::WideToUtf8(parent) + " (error " +
                             std::to_string(plat::GetLastError()) + ")");
    std::string bytes;
    if (!ReadHostFile(it->path(), bytes)) return Fail(error, "cannot read " + it->path().string());
    // A shipped file may be read-only on the device; force replaces it all the same.
    const uint32_t attributes = plat::fs::GetAttributes(target);
    // The invalid value is ruled out first, since its bits are not attributes.
    if (attributes != plat::fs::kInvalidAttributes && (attributes & plat::fs::kAttrReadOnly))
      plat::fs::SetAttributes(target, attributes & ~plat::fs::kAttrReadOnly);
    if (!plat::fs::WriteFileAtomic(target, bytes.data(), bytes.size()))
      return Fail(error, "cannot write " + plat::WideToUtf8(target) + " (error " +
                             std::to_string(plat::GetLastError()) + ")");
  }
  if (ec) return Fail(error, "cannot list " + hostDir.string() + ": " + ec.message());
  return true;
}

namespace {
struct ImageFolders {
  std::filesystem::path source = ULMIX_IMAGE_SOURCE_DIR;
  std::filesystem::path generated = ULMIX_IMAGE_GEN_DIR;
};
ImageFolders& Folders() {
  static ImageFolders folders;
  return folders;
}
}  // namespace

void UseFactoryImageFolders(const std::filesystem::path& source, const std::filesystem::path& generated) {
  Folders() = {source, generated};
}

void AddLayoutStep(LayoutStep step) {
  std::lock_guard<std::mutex> lock(StepsMutex());
  Steps().push_back(std::move(step));
}

bool LayOutFactoryImage(const std::filesystem::path& deviceRoot, bool force, std::string* error) {
  LayoutContext ctx;
  // Made absolute so that a later change of working directory cannot move the root.
  ctx.deviceRoot = std::filesystem::absolute(deviceRoot);
  ctx.force = force;
  ctx.sourceDir = Folders().source;
  ctx.generatedDir = Folders().generated;

  std::error_code ec;
  std::filesystem::create_directories(ctx.deviceRoot / "fs", ec);
  if (ec) return Fail(error, "cannot create " + (ctx.deviceRoot / "fs").string() + ": " + ec.message());
  if (plat::DeviceRoot() != ctx.deviceRoot) plat::SetDeviceRoot(ctx.deviceRoot);

  for (const Volume& v : kVolumes) {
    if (!plat::fs::CreateDirectories(v.path) || !plat::fs::SetVolumeCapacity(v.path, v.capacity))
      return Fail(error, "cannot set up the volume " + plat::WideToUtf8(v.path));
  }
  // The order decides which copy of a file present in both trees stays: the source one without
  // force, since the second pass skips it, and the generated one with force.
  if (!CopyTreeIntoDevice(ctx.sourceDir / "fs", u"\\", force, error)) return false;
  if (!CopyTreeIntoDevice(ctx.generatedDir / "fs", u"\\", force, error)) return false;

  // Importing again would overwrite what the system wrote since (the
  // self-test records), so a provisioned registry is left alone.
  if (force || !RegistryProvisioned()) {
    std::string regError;
    const auto seed = ctx.sourceDir / "registry.reg";
    if (!plat::reg::ImportRegFile(seed, &regError)) return Fail(error, seed.string() + ": " + regError);
  }

  std::vector<LayoutStep> steps;
  {
    std::lock_guard<std::mutex> lock(StepsMutex());
    // The steps run from a copy, outside the lock. A step that itself calls AddLayoutStep would
    // otherwise block on the mutex; what it adds runs at the next layout.
    steps = Steps();
  }
  for (const LayoutStep& step : steps) {
    std::string stepError;
    if (!step(ctx, &stepError)) return Fail(error, stepError.empty() ? "a layout step failed" : stepError);
  }
  return true;
}
