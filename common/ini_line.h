// The INI syntax of one line: conversion from the system code page, trimming,
// masking of the quoted stretch, classification and the split into key and
// value. Used by the reader for every line it reads, with buffers sized once
// per file.
#pragma once

#include <cstddef>
#include <memory>

class CIniLineParser {
 public:
  enum class Kind { Ignored, Section, Key };

  // Buffers for lines of up to lineBufferSize - 1 bytes; false when they
  // cannot be allocated.
  bool Allocate(size_t lineBufferSize);
  // Parses one line (without its LF; at most lineBufferSize - 1 bytes). On
  // Section the current section changes; on Key, Key()/Value()/Quoted()
  // describe it until the next call.
  Kind Parse(const char* bytes, size_t n);
  // Lines are UTF-8 instead of the code page: for a file that says so with
  // a byte order mark (as PC editors save one).
  void SetUtf8(bool utf8) { utf8_ = utf8; }

  const char16_t* Section() const { return section_.get(); }
  const char16_t* Key() const { return key_; }
  const char16_t* Value() const { return value_; }
  bool Quoted() const { return quoted_; }

 private:
  Kind SplitKeyLine(char16_t* s, char16_t* e);
  // First c in [s, e) of the current text, e when none. While the text is
  // the converted line itself, searched in its bytes (the marks searched for
  // are ASCII, which the code page keeps at the same place) with memchr.
  char16_t* Find(char16_t* s, char16_t* e, char16_t c) const;

  size_t capacity_ = 0;
  std::unique_ptr<char16_t[]> wide_;     // the converted line
  std::unique_ptr<char16_t[]> masked_;   // the line with its quoted stretch masked (up to 3x longer)
  std::unique_ptr<char16_t[]> section_;  // the section in force
  const char* mirror_ = nullptr;         // the line's bytes while the text is wide_, else null
  const char16_t* key_ = nullptr;
  const char16_t* value_ = nullptr;
  bool quoted_ = false;
  bool lineMasked_ = false;  // the current line carries masks to undo
  bool utf8_ = false;
};
