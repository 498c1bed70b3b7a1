// Recording the display's frames (frame_writer.h).
#include "host/frame_writer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/gui/display/display.h"

namespace host {

FrameWriter::FrameWriter(std::filesystem::path folder, uint32_t intervalMs, uint32_t settleMs)
    : folder_(std::move(folder)), interval_(intervalMs), settle_(settleMs) {}

std::string FrameWriter::FileName(uint32_t ms) {
  char name[32];
  // Padding to six digits makes names sort by time up to 999999 ms; later times simply get a
  // seventh digit.
  std::snprintf(name, sizeof name, "%06u.png", ms);
  return name;
}

bool FrameWriter::Prepare(std::string* error) {
  if (folder_.empty()) return true;
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  if (!std::filesystem::is_directory(folder_, ec)) {
    if (error) *error = folder_.string() + ": cannot be made a folder";
    return false;
  }
  for (const auto& e : std::filesystem::directory_iterator(folder_, ec)) {
    const std::string name = e.path().filename().string();
    // The length test comes first: it keeps the suffix compare in range and rejects a bare ".png",
    // whose empty stem all_of would accept.
    const bool frameName = name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0 &&
                           std::all_of(name.begin(), name.end() - 4,
                                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
    if (frameName && e.is_regular_file(ec)) std::filesystem::remove(e.path(), ec);
  }
  return true;
}

void FrameWriter::Changed(uint32_t ms) {
  if (!pending_) firstChange_ = ms;
  lastChange_ = ms;
  pending_ = true;
}

std::optional<uint32_t> FrameWriter::DueAt() const {
  if (!pending_) return std::nullopt;
  const uint32_t next = last_ ? *last_ + interval_ : 0;
  if (settle_ == 0) return next;
  // Still for settle_, but a display that never rests is written all the
  // same, an interval after the change began.
  const uint32_t still = std::min(lastChange_ + settle_, firstChange_ + interval_);
  return std::max(next, still);
}

bool FrameWriter::Write(uint32_t ms, const plat::PixelBuffer& frame) {
  pending_ = false;
  const size_t bytes = size_t(frame.stride) * size_t(frame.height);
  if (last_ && lastPixels_.size() == bytes && std::memcmp(lastPixels_.data(), frame.bits, bytes) == 0)
    return true;
  if (last_ && ms <= *last_) ms = *last_ + 1;  // names stay unique and in order
  lastPixels_.assign(frame.bits, frame.bits + bytes);
  last_ = ms;
  WrittenFrame w{ms, {}};
  bool ok = true;
  if (!folder_.empty()) {
    w.file = folder_ / FileName(ms);
    ok = encoder_ ? encoder_(w.file, lastPixels_, frame) : plat::WritePixelsPng(frame, w.file.string());
  }
  // A frame that did not reach its file (a full disk) is not one of the frames.
  if (ok) written_.push_back(w);
  return ok;
}

}  // namespace host
