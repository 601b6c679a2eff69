// Headless windows: the core's window list is the whole desktop, so no
// native windows are made.  The pump presses the keys of VEXLA_KEYS when
// their time has come; waiting moves the hand-driven clock on, to the next
// scripted key when that comes sooner than the timeout.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/headless/headless_state.h"
#include "platform/window_backend.h"

namespace plat {

// Feeds a timed list of key presses from VEXLA_KEYS to the windows, on the platform clock.
// LoadLocked has Parse turn the text into a list sorted by time, once; Pump presses the items that
// are due, and Wait stops the clock at the next item so that the following Pump finds it due. The
// Script is shared by all of them: its mutex guards the list and the index of the next item, but
// is not held while keys are pressed.
headless::keys::Script& headless::keys::S() {
  static Script* s = new Script;
  return *s;
}

namespace {

using namespace headless::keys;

struct NamedKey {
  const char* name;
  KeyKind kind;
  uint32_t code;
};

constexpr NamedKey kNames[] = {
    {"space", KeyKind::Key, VK_SPACE},   {"enter", KeyKind::Key, VK_RETURN},
    {"esc", KeyKind::Key, VK_ESCAPE},    {"tab", KeyKind::Key, VK_TAB},
    {"close", KeyKind::Close, 0},        {"left", KeyKind::Key, VK_LEFT},
    {"right", KeyKind::Key, VK_RIGHT},   {"up", KeyKind::Key, VK_UP},
    {"down", KeyKind::Key, VK_DOWN},     {"home", KeyKind::Key, VK_HOME},
    {"end", KeyKind::Key, VK_END},       {"pgup", KeyKind::Key, VK_PRIOR},
    {"pgdn", KeyKind::Key, VK_NEXT},     {"insert", KeyKind::Key, VK_INSERT},
    {"delete", KeyKind::Key, VK_DELETE},
};

bool ParseName(const std::string& name, ScriptKey* key) {
  std::string lower;
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const NamedKey& n : kNames)
    if (lower == n.name) return key->kind = n.kind, key->code = n.code, true;
  // Takes f1 to f12 in either case: "F12" gives k = 12 and the code VK_F1 + 11, while "f13" and
  // "f1x" fail. A lone "f" is typed as a letter, since Parse handles one-character names itself.
  if (lower.size() >= 2 && lower.size() <= 3 && lower[0] == 'f') {
    char* end = nullptr;
    const long k = std::strtol(lower.c_str() + 1, &end, 10);
    if (*end == 0 && k >= 1 && k <= 12) return key->kind = KeyKind::Key, key->code = VK_F1 + static_cast<uint32_t>(k - 1), true;
  }
  return false;
}

}  // namespace

// Reads the script; every item that cannot be read is described in `errors`.
std::vector<headless::keys::ScriptKey> headless::keys::Parse(const char* text, std::vector<std::string>* errors) {
  std::vector<ScriptKey> keys;
  const std::string s = text ? text : "";
  size_t i = 0;
  while (i < s.size()) {
    const size_t start = i;
    size_t end = s.find(',', i);
    // One character after the colon is the key even when it is a comma.
    const size_t colon = s.find(':', i);
    // In "500:,,600:a" the first comma is at 4 and the colon at 3; s[5] is a comma too, so end
    // moves to 5 and the item is "500:,". The test colon < end keeps an item without a colon from
    // using the next item's.
    if (colon != std::string::npos && (end == std::string::npos || colon < end) && colon + 1 < s.size() &&
        (colon + 2 == s.size() || s[colon + 2] == ','))
      end = colon + 2 == s.size() ? std::string::npos : colon + 2;
    const std::string item = s.substr(start, end == std::string::npos ? std::string::npos : end - start);
    i = end == std::string::npos ? s.size() : end + 1;
    const size_t c = item.find(':');
    ScriptKey key{0, KeyKind::Character, 0};
    bool ok = c != std::string::npos && c > 0 && c + 1 < item.size();
    for (size_t k = 0; ok && k < c; ++k) ok = std::isdigit(static_cast<unsigned char>(item[k]));
    if (ok) {
      const unsigned long long ms = std::strtoull(item.substr(0, c).c_str(), nullptr, 10);
      // strtoull gives its largest value on overflow, so overlong numbers fail here too; without
      // the check 4294967296 would be cast to 0 and pressed at once.
      ok = ms <= 0xFFFFFFFFull;
      key.at = static_cast<uint32_t>(ms);
    }
    if (ok) {
      const std::string name = item.substr(c + 1);
      if (name.size() == 1)
        key.code = static_cast<uint8_t>(name[0]);
      else
        ok = ParseName(name, &key);
    }
    if (ok)
      keys.push_back(key);
    else if (errors)
      errors->push_back("\"" + item + "\"");
  }
  // Pump and Wait look only at the item at `next`, so the list must be in time order. A stable
  // sort keeps items of equal time as written: "100:b,100:a" types b, then a.
  std::stable_sort(keys.begin(), keys.end(), [](const ScriptKey& a, const ScriptKey& b) { return a.at < b.at; });
  return keys;
}

void headless::keys::LoadLocked(Script& s) {
  if (s.loaded) return;
  s.loaded = true;
  s.keys.clear();
  s.next = 0;
  const char* env = std::getenv("VEXLA_KEYS");
  if (!env || !*env) return;
  std::vector<std::string> errors;
  s.keys = Parse(env, &errors);
  for (const std::string& e : errors)
    std::fprintf(stderr, "vexla: VEXLA_KEYS: cannot read the item %s (MS:KEY), skipped\n", e.c_str());
}

namespace {

// The clock time the script's times count from, when known.
bool BaseLocked(Script& s, uint32_t* base) {
  // While this returns false the script is held back: Pump presses nothing and Wait uses its full
  // timeout.
  if (s.fromNow) return *base = s.base, true;
  return detail::FirstShownTime(base);
}

void Press(const ScriptKey& k) {
  switch (k.kind) {
    case KeyKind::Character:
      detail::TypeCharacter(static_cast<uint8_t>(k.code));
      break;
    case KeyKind::Key:
      detail::KeyEvent(k.code, true, false);
      detail::KeyEvent(k.code, false, false);
      break;
    case KeyKind::Close: {
      // Without an active window the first visible top-level one is closed; with neither, the item
      // is used up without effect.
      WindowHandle target = GetActiveWindow();
      if (!target)
        for (WindowHandle h : detail::TopLevelWindows())
          if (IsWindowVisible(h)) {
            target = h;
            break;
          }
      if (target) detail::CloseEvent(target);
      break;
    }
  }
}

void Pump() {
  Script& s = S();
  // Due items are taken under the lock and pressed after it is released: a press that led back
  // into Pump or Wait would otherwise lock the mutex twice.
  std::vector<ScriptKey> due;
  {
    std::lock_guard<std::mutex> lock(s.m);
    LoadLocked(s);
    uint32_t base = 0;
    if (s.next >= s.keys.size() || !BaseLocked(s, &base)) return;
    // Unsigned subtraction stays right when the clock wraps: base 0xFFFFFF00 and clock 0x100 give
    // 512 ms.
    const uint32_t elapsed = ClockMs() - base;
    while (s.next < s.keys.size() && s.keys[s.next].at <= elapsed) due.push_back(s.keys[s.next++]);
  }
  for (const ScriptKey& k : due) Press(k);
}

bool Wait(uint32_t ms) {
  Script& s = S();
  uint32_t step = ms;
  {
    std::lock_guard<std::mutex> lock(s.m);
    LoadLocked(s);
    uint32_t base = 0;
    if (s.next < s.keys.size() && BaseLocked(s, &base)) {
      const uint32_t elapsed = ClockMs() - base;
      const uint32_t at = s.keys[s.next].at;
      // With 980 ms elapsed and an item at 1000, a wait of 50 moves the clock by 20; an item
      // already due gives 0, so the wait ends at once.
      step = at <= elapsed ? 0 : std::min(step, at - elapsed);
    }
  }
  // Runs after the lock is released, because moving the clock can run timer events on this thread.
  if (step) headless::clock::Advance(step);
  return true;
}

// The desktop was emptied: the script is dropped (VEXLA_KEYS is not read again).
void Reset() {
  Script& s = S();
  std::lock_guard<std::mutex> lock(s.m);
  s.loaded = true;
  s.keys.clear();
  s.next = 0;
  s.fromNow = false;
}

}  // namespace

const WindowOps HeadlessWindow = {.pump = Pump, .wait = Wait, .reset = Reset};

}  // namespace plat
