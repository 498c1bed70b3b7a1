// Laying out the factory image of a virtual instrument: the files that ship
// on it, its volumes and its registry seed, into a device root.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "platform/text/text.h"

struct LayoutContext {
  std::filesystem::path deviceRoot;    // DIR (DIR/fs is the instrument's "\")
  bool force = false;                  // replace files that are already there
  std::filesystem::path sourceDir;     // the repository's factory_image/ folder
  std::filesystem::path generatedDir;  // the build's image-gen/ folder (may not exist)
};

using LayoutStep = std::function<bool(const LayoutContext&, std::string*)>;

// Makes deviceRoot the platform's device root, sets up the volumes
// ("\NAND Flash\" 512 MiB, "\SD Memory\" 2 GiB), copies factory_image/fs and
// image-gen/fs into DIR/fs (files already there are kept unless force),
// imports factory_image/registry.reg when the registry has no platform key yet (or
// with force), then runs the added steps in the order they were added.
// False with a message in *error when a step fails.
bool LayOutFactoryImage(const std::filesystem::path& deviceRoot, bool force, std::string* error);

// Where the image's files are taken from: by default the repository's image
// folder and the build's image-gen folder; an installed tool names the copies
// under its prefix.
void UseFactoryImageFolders(const std::filesystem::path& source, const std::filesystem::path& generated);

// Adds a step that other areas (virtual hardware, programs) need on a fresh
// device. Steps must be idempotent unless ctx.force is set.
void AddLayoutStep(LayoutStep step);

// Copies the files of a host folder into the instrument path root given
// (case-insensitive, confined). Files that exist are kept unless force.
bool CopyTreeIntoDevice(const std::filesystem::path& hostDir, const plat::WString& instrumentDir, bool force,
                        std::string* error);
