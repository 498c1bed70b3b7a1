// Parsing of scripted key presses (key_script.h).
#include "host/key_script.h"

#include <algorithm>
#include <cctype>

#include "platform/gui/display/instrument_keys.h"

namespace host {

// Cuts the text into words at separators, turns each into a time and a key table entry, and sorts
// the result by time. The first bad word ends the parse. Keys gather in a local list, so *out
// changes only on success; blank text succeeds with an empty list.
bool ParseKeyScript(const std::string& text, std::vector<ScriptedKey>* out, std::string* error) {
  std::vector<ScriptedKey> keys;
  size_t at = 0;
  int item = 0;
  auto fail = [&](const std::string& word, const std::string& why) {
    if (error) *error = "item " + std::to_string(item) + " \"" + word + "\": " + why;
    return false;
  };
  auto separator = [](char c) { return c == ' ' || c == ',' || c == '\t' || c == '\n' || c == '\r'; };
  while (at < text.size()) {
    while (at < text.size() && separator(text[at])) ++at;
    // Separators at the end of the text leave no word to parse.
    if (at >= text.size()) break;
    size_t end = at;
    while (end < text.size() && !separator(text[end])) ++end;
    const std::string word = text.substr(at, end - at);
    at = end;
    ++item;
    const size_t colon = word.find(':');
    if (colon == std::string::npos) return fail(word, "expected MS:KEY");
    const std::string time = word.substr(0, colon), name = word.substr(colon + 1);
    // Nine digits at most stay below 2^32, so stoul cannot throw and the cast to uint32_t loses
    // nothing; a sign or decimal point fails the digit test.
    if (time.empty() || time.size() > 9 || !std::all_of(time.begin(), time.end(), [](char c) {
          return std::isdigit(static_cast<unsigned char>(c));
        }))
      return fail(word, "bad time (milliseconds since power-on, 0 to 999999999)");
    const plat::InstrumentKey* key = plat::FindInstrumentKey(name);
    if (!key) return fail(word, "unknown key \"" + name + "\" (keys: " + plat::InstrumentKeyNames() + ")");
    keys.push_back(ScriptedKey{uint32_t(std::stoul(time)), key->name, key->vk, key->scan});
  }
  // "500:F8 100:F1 500:F2" becomes F1, F8, F2.
  std::stable_sort(keys.begin(), keys.end(),
                   [](const ScriptedKey& a, const ScriptedKey& b) { return a.ms < b.ms; });
  *out = std::move(keys);
  return true;
}

}  // namespace host
