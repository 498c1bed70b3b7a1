// CLog's one path for every message: lock, open, format into the fixed
// buffers, append, flush, close, unlock. No allocation on the way.
#include "diagnostics/debug_output.h"
#include "diagnostics/log.h"
#include "platform/fs/fs.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/sync.h"
#include "platform/kernel/thread.h"

void CLog::WriteHelper(bool line, plat::WStringView format, const plat::FormatArg* args, size_t nargs) {
  if (!LockMutex()) return;  // a log that stays busy drops the message
  if (!OpenFile()) {
    UnlockMutex();
    return;
  }
  size_t n = 0;
  if (line) {
    if (stampPrefix_) {
      // The stamp is the line's first text, so it always fits.
      GetDateTimeStamp(text_);
      while (text_[n] != 0) ++n;
      text_[n++] = u':';
      text_[n++] = u' ';
      text_[n] = 0;
    }
    if (tickPrefix_) n += plat::Format(text_ + n, kTextChars - n, u"%u: ", plat::GetTickCount());
    // The hexadecimal prefix tells the writing threads apart.
    if (hexPrefix_) n += plat::Format(text_ + n, kTextChars - n, u"%04X: ", plat::Thread::CurrentId());
  }
  n += plat::FormatV(text_ + n, kTextChars - n, format, args, nargs);

  if (n > 0) {
    if (file_) {
      // ASCII is itself in the code page: a line of it (nearly every one)
      // is narrowed in one pass, anything else converted character by
      // character.
      char16_t all = 0;
      for (size_t i = 0; i < n; ++i) {
        all |= text_[i];
        bytes_[i] = static_cast<char>(text_[i]);
      }
      bool convertible = true;
      for (size_t i = 0; all >= 0x80 && i < n && convertible; ++i) {
        uint8_t b = static_cast<uint8_t>(text_[i]);
        if (text_[i] >= 0x80) convertible = plat::WideToCp1252(text_[i], &b);
        bytes_[i] = static_cast<char>(b);
      }
      if (convertible && file_->Seek(0, plat::fs::Origin::End)) {
        size_t size = n;
        if (line) {
          bytes_[size++] = '\r';
          bytes_[size++] = '\n';
        }
        uint32_t written = 0;
        file_->Write(bytes_, static_cast<uint32_t>(size), &written);
        file_->Flush();
      }
    } else {
      DIAG_DebugOutput(plat::WStringView(text_, n));
      if (line) DIAG_DebugOutput(u"\r\n");
    }
  }
  CloseFile();
  UnlockMutex();
}
