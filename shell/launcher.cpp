#include "shell/launcher.h"

#include <cctype>
#include <cstring>
#include <string>

#include "platform/fs/fs.h"
#include "platform/kernel/trace.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "shell/shell_state.h"

sPROCESS_INFORMATION g_sFirmwareProcess;
std::atomic<uint32_t> g_hShellMainWindow{0};

namespace {

constexpr size_t kCommandLineSize = 40;
constexpr size_t kStartLineMax = 259;  // characters of the first line that count
constexpr size_t kPathSize = 260;

bool IsSpaceOrControl(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7F || std::isspace(u);
}

// The first bytes of the start file (as many as its first line may have),
// or false when the file cannot be opened.
bool ReadStartText(const char16_t* path, char* text, size_t size, size_t* got) {
  std::unique_ptr<plat::fs::File> file =
      plat::fs::File::Open(path, plat::fs::kRead, plat::fs::Disposition::OpenExisting);
  if (!file) return false;
  uint32_t n = 0;
  if (!file->Read(text, static_cast<uint32_t>(size), &n)) n = 0;
  *got = n;
  return true;
}

}  // namespace

char* TrimLine(char* text) {
  char* end = text + std::strlen(text);
  char* start = text;
  while (start < end && IsSpaceOrControl(*start)) ++start;
  if (start == end) {
    *start = '\0';
    return start;
  }
  while (end > start && IsSpaceOrControl(end[-1])) --end;
  *end = '\0';
  return start;
}

void LAUNCHER_ProgramFromStartText(const char* text, size_t size, char16_t* program, size_t programSize) {
  if (programSize == 0) return;
  // A start file an editor saved as UTF-8 begins with the byte order mark,
  // which the code page would make the first characters of the path (and
  // no program would start): it is skipped and the line read as UTF-8.
  const bool utf8 = size >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0;
  if (utf8) {
    text += 3;
    size -= 3;
  }
  char line[kStartLineMax + 1] = {};
  const size_t n = size < kStartLineMax ? size : kStartLineMax;
  if (n) std::memcpy(line, text, n);
  // Only the first line counts; a NUL byte ends the text as it would in C.
  if (char* lf = std::strchr(line, '\n')) *lf = '\0';
  const char* trimmed = TrimLine(line);
  program[0] = u'\0';
  if (utf8)
    plat::CopyBounded(program, programSize, plat::Utf8ToWide(trimmed));
  else
    plat::Cp1252ToWide(trimmed, std::strlen(trimmed), program, programSize);
}

bool StartProcess(const char16_t* programPath, const char16_t* commandLine) {
  g_sFirmwareProcess = {};
  plat::WString path = programPath ? programPath : u"";
  if (!path.empty() && path.find(u'\\') == plat::WString::npos) path = u"\\Windows\\" + path;
  std::unique_ptr<plat::Process> p = plat::Process::Start(path, commandLine ? commandLine : u"");
  if (!p) return false;
  plat::TraceInstant("start " + plat::WideToUtf8(path));
  g_sFirmwareProcess.processId = static_cast<uint32_t>(p->HostPid());
  g_sFirmwareProcess.process = std::move(p);
  return true;
}

void LAUNCHER_FormatCommandLine(char16_t* out, size_t size, uint32_t window, const char16_t* selfTestText,
                                const char16_t* recordsText) {
  plat::Format(out, size, u" %lu,%s,%s", window, selfTestText, recordsText);
}

bool StartFirmwareFromFile(const char16_t* startFilePath, const char16_t* selfTestText,
                           const char16_t* recordsText) {
  // Every attempt starts from an empty record: a start file that cannot be
  // read must not leave the previous process (and its exit code 33) to be
  // waited for and restarted again.
  g_sFirmwareProcess = {};
  char16_t commandLine[kCommandLineSize] = {};
  LAUNCHER_FormatCommandLine(commandLine, kCommandLineSize, g_hShellMainWindow.load(), selfTestText,
                             recordsText);
  char text[kStartLineMax] = {};
  size_t got = 0;
  if (!ReadStartText(startFilePath, text, sizeof(text), &got)) return false;
  char16_t program[kPathSize] = {};
  LAUNCHER_ProgramFromStartText(text, got, program, kPathSize);
  // An empty path names no program: the start fails like an unusable file.
  if (program[0] == u'\0') return false;
  return StartProcess(program, commandLine);
}

bool StartFirmware(const char16_t* selfTestText, const char16_t* recordsText) {
  if (g_eAppMode != APPMODE_APPLICATION &&
      StartFirmwareFromFile(u"\\Nand Flash\\Network\\AutoStart\\startup.txt", selfTestText, recordsText))
    return true;
  return StartFirmwareFromFile(u"\\Windows\\startup.txt", selfTestText, recordsText);
}

bool WaitFirmwareEnd() {
  if (!g_sFirmwareProcess.process) return false;
  if (!g_sFirmwareProcess.process->Wait()) return false;
  plat::TraceInstant("firmware exit code " + std::to_string(g_sFirmwareProcess.process->ExitCode()));
  return g_sFirmwareProcess.process->ExitCode() == kFIRMWARE_RESTART_CODE;
}
