// Instrument path -> host path inside FsRoot(), resolved component by
// component: existing entries are matched case-insensitively, missing ones
// keep the case given, and nothing may leave the root (no "..", no symbolic
// links: a link anywhere on the way is refused, wherever it points).
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/text/text.h"

namespace plat::fs::detail {

struct ResolvedPath {
  std::filesystem::path host;             // FsRoot() / resolved components
  std::vector<WString> components;        // as stored where they exist, as given otherwise
  bool exists = false;                    // the last component exists
  bool parentExists = false;              // the folder that holds it exists
  struct stat st {};                      // of the last component, valid when exists

  bool IsRoot() const { return components.empty(); }
  bool IsDirectory() const { return exists && S_ISDIR(st.st_mode); }
  bool IsFile() const { return exists && S_ISREG(st.st_mode); }
  // "\NAND Flash\LogFiles\Trace.log" with the stored case.
  WString InstrumentPath() const;
  // The top-level folder (the volume's name), empty for the root itself.
  WString Volume() const { return components.empty() ? WString() : components.front(); }
};

// Splits an instrument path into its components: '\' and '/' separate, runs
// count as one, "." is dropped. False (kInvalidName) for "..", characters the
// instrument forbids in names, or an empty component list when allowRoot is off.
bool SplitPath(WStringView path, std::vector<WString>& components, bool allowWildcards = false);

// Resolves a path; false with the last error set when it is invalid or would
// leave the root. A missing file is not an error (exists == false).
bool Resolve(WStringView path, ResolvedPath& out);
bool ResolveComponents(const std::vector<WString>& components, ResolvedPath& out);

// Re-reads st/exists of the last component (after a change).
void Refresh(ResolvedPath& path);

// Creates DEVICE_ROOT/fs when it is missing (a fresh device root).
bool EnsureFsRoot();

std::string HostName(WStringView component);  // UTF-8 file name on the host

}  // namespace plat::fs::detail
