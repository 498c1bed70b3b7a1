#include "datalogger/file_names.h"

#include "platform/text/text.h"

namespace {

// A path put together in place ("%s%04X\\" and the like, without the
// formatter's allocations: a store fill builds two per record). Room for the
// longest root with every part after it, so that only the result's length
// needs checking.
class PathText {
 public:
  void Text(plat::WStringView t) {
    for (const char16_t c : t) text_[n_++] = c;
  }
  // At least four upper-case hexadecimal digits, as "%04X" writes them.
  void Hex4(uint32_t v) {
    int digits = 4;
    while (digits < 8 && (v >> (4 * digits)) != 0) ++digits;
    for (int i = digits - 1; i >= 0; --i) text_[n_++] = u"0123456789ABCDEF"[(v >> (4 * i)) & 15];
  }
  void Char(char16_t c) { text_[n_++] = c; }
  plat::WStringView View() const { return plat::WStringView(text_, n_); }

 private:
  // root, up to four numbers of eight digits, "\\", "___M." and the extension
  char16_t text_[kDL_PATH_CHARS + 4 * 8 + 1 + 5 + kDL_EXT_CHARS];
  size_t n_ = 0;
};

eReturnCode Build(const sDL_STORE& s, uint32_t index, uint32_t measurement, bool series, const char16_t* ext,
                  char16_t* dirOut, char16_t* nameOut) {
  if (index > s.maxRecordIndex || measurement > s.maxSubIndex) return RC_ARGUMENT;
  PathText dir;
  dir.Text(plat::FieldView(s.root, kDL_PATH_CHARS));
  if (!series) {
    dir.Hex4(index / kDL_GROUP_SIZE);
  } else {
    dir.Hex4(index);
    dir.Hex4(measurement == 0 ? 0u : measurement / kDL_GROUP_SIZE);
  }
  dir.Char(u'\\');
  PathText name = dir;
  name.Hex4(index);
  if (!series)
    name.Text(u"___M.");
  else if (measurement == 0)
    name.Text(u"___S.");
  else {
    name.Hex4(measurement);
    name.Char(u'.');
  }
  name.Text(plat::FieldView(ext, kDL_EXT_CHARS));
  // A cut path would name another file: refuse it rather than truncate.
  if (name.View().size() >= kDL_PATH_CHARS) return RC_ARGUMENT;
  plat::CopyBounded(dirOut, kDL_PATH_CHARS, dir.View());
  plat::CopyBounded(nameOut, kDL_PATH_CHARS, name.View());
  return RC_OK;
}

// Value of one digit of a record file name, or -1 when it ends the number.
int DigitValue(char16_t c) {
  if (c >= 0x2A && c <= 0x3F) return c & 0x0F;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Reads up to four digits starting at name[from]; the name may be shorter.
uint32_t ReadNumber(const char16_t* name, size_t length, size_t from) {
  uint32_t value = 0;
  for (size_t i = from; i < from + 4 && i < length; ++i) {
    const int d = DigitValue(name[i]);
    if (d < 0) break;
    value = value * 16 + static_cast<uint32_t>(d);
  }
  return value;
}

}  // namespace

eReturnCode DL_BuildFileName(const sDL_STORE& s, uint32_t index, uint32_t measurement, bool series,
                             char16_t* dirOut, char16_t* nameOut) {
  return Build(s, index, measurement, series, s.extension, dirOut, nameOut);
}

eReturnCode DL_BuildTypeFileName(const sDL_STORE& s, uint32_t index, uint32_t measurement, bool series,
                                 char16_t* dirOut, char16_t* nameOut, uint32_t type) {
  if (type >= kDL_TYPE_SLOTS || s.typeExtensions[type][0] == 0) return RC_ARGUMENT;
  return Build(s, index, measurement, series, s.typeExtensions[type], dirOut, nameOut);
}

eReturnCode DL_TypeFileBeside(const sDL_STORE& s, const char16_t* mainFile, uint32_t type,
                              char16_t* nameOut) {
  if (type >= kDL_TYPE_SLOTS || s.typeExtensions[type][0] == 0) return RC_ARGUMENT;
  const plat::WStringView main = plat::FieldView(mainFile, kDL_PATH_CHARS);
  const plat::WStringView ext = plat::FieldView(s.extension, kDL_EXT_CHARS);
  const plat::WStringView typeExt = plat::FieldView(s.typeExtensions[type], kDL_EXT_CHARS);
  if (main.size() < ext.size()) return RC_ARGUMENT;
  const size_t stem = main.size() - ext.size();
  if (stem + typeExt.size() >= kDL_PATH_CHARS) return RC_ARGUMENT;
  plat::CopyBounded(nameOut, kDL_PATH_CHARS, main.substr(0, stem));
  plat::AppendBounded(nameOut, kDL_PATH_CHARS, typeExt);
  return RC_OK;
}

eReturnCode DL_ParseFileName(const char16_t* name, uint32_t* index, uint32_t* measurement, bool* series) {
  if (!name || !index || !measurement || !series) return RC_ARGUMENT;
  const size_t length = plat::WStrLen(name, kDL_PATH_CHARS);
  uint32_t record = ReadNumber(name, length, 0);
  uint32_t m = ReadNumber(name, length, 4);
  bool isSeries = m != 0;
  if (length >= 8) {
    const char16_t kind = name[7];
    if (kind == u'S' || kind == u's') isSeries = true;
    if (kind == u'M' || kind == u'm') m = 1;
  }
  if (record > kDL_MAX_RECORD_INDEX || m > kDL_MAX_SUB_INDEX) return RC_ARGUMENT;
  *index = record;
  *measurement = m;
  *series = isSeries;
  return RC_OK;
}
