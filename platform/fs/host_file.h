// Reading a file of the host (a path a user gave a tool, not an instrument
// path) with a size bound fitting its kind, so that a folder, a FIFO without
// a writer, /dev/zero or a huge file gives one clear message instead of an
// exception, a hang or unbounded memory.
//
// The size of a regular file is checked before anything is read; a device
// or a pipe is read in pieces until the bound is passed. A FIFO is opened
// without waiting for a writer (no writer: it reads as empty).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace plat::fs {

struct HostFileLimit {
  uint64_t maxBytes = 0;
  // What the file is, for the message: "scenario file", "capacity file".
  const char* kind = "file";
  // Refuse what is not a regular file (devices, FIFOs, sockets).
  bool regularOnly = false;
};

// The whole file into *out; false with "FILE: reason" in *error (the
// reason names the bound when the file is larger).
bool ReadHostFile(const std::filesystem::path& file, const HostFileLimit& limit, std::string* out,
                  std::string* error);

// At most limit.maxBytes from the start of the file; *more tells whether the
// file goes on beyond them. Fails only when the file cannot be read.
bool ReadHostFilePrefix(const std::filesystem::path& file, const HostFileLimit& limit, std::string* out,
                        bool* more, std::string* error);

// "64 MiB", "4096 bytes": a bound as the messages give it.
std::string ByteCountText(uint64_t bytes);

}  // namespace plat::fs
