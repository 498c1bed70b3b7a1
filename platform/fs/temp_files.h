// The hidden temporary files that atomic writes and copies make beside their
// target before renaming them over it. A power cut (or a kill) between the
// two leaves one behind; whoever next walks or lists its folder removes it,
// once the process that made it is gone.
#pragma once

#include <string>
#include <string_view>

namespace plat::fs::detail {

constexpr std::string_view kTempPrefix = ".ulmix-tmp-";

// A new temporary name for leaf, unique among the device root's processes:
// the prefix, this process's id, a counter, the leaf.
std::string TempNameBeside(const std::string& leaf);

// True for a temporary name whose maker is no longer running (its id names
// no process). A name of a live process, this one's included, may still be
// written and renamed: it is left alone. So is a name without an id.
bool IsAbandonedTemp(std::string_view hostName);

// Removes the entry name of dirFd when it is an abandoned temporary file;
// *size gets its length. False when it is none or stays.
bool RemoveAbandonedTemp(int dirFd, std::string_view hostName, uint64_t* size);

}  // namespace plat::fs::detail
