// The characters the keys type: a United States keyboard, as the
// translation of key messages into character messages uses it.
#include "platform/window_backend.h"

namespace plat {
namespace {

// One table of keys with their plain and shifted characters is read in both directions.
// KeyToCharacter turns a key and the modifier state into a character, and CharacterKey finds the
// key and shift state that type a given character. Letters are not in the table; both functions
// work them out from their ASCII codes.
struct KeyChars {
  uint32_t key;
  char plain, shifted;
};

constexpr KeyChars kKeys[] = {
    {'0', '0', ')'}, {'1', '1', '!'}, {'2', '2', '@'}, {'3', '3', '#'}, {'4', '4', '$'},
    {'5', '5', '%'}, {'6', '6', '^'}, {'7', '7', '&'}, {'8', '8', '*'}, {'9', '9', '('},
    {VK_SPACE, ' ', ' '}, {VK_RETURN, '\r', '\r'}, {VK_ESCAPE, 27, 27}, {VK_BACK, 8, 8},
    {VK_TAB, '\t', '\t'}, {VK_OEM_1, ';', ':'}, {VK_OEM_PLUS, '=', '+'},
    {VK_OEM_COMMA, ',', '<'}, {VK_OEM_MINUS, '-', '_'}, {VK_OEM_PERIOD, '.', '>'},
    {VK_OEM_2, '/', '?'}, {VK_OEM_3, '`', '~'}, {VK_OEM_4, '[', '{'}, {VK_OEM_5, '\\', '|'},
    {VK_OEM_6, ']', '}'}, {VK_OEM_7, '\'', '"'},
    {0x60, '0', '0'}, {0x61, '1', '1'}, {0x62, '2', '2'}, {0x63, '3', '3'}, {0x64, '4', '4'},
    {0x65, '5', '5'}, {0x66, '6', '6'}, {0x67, '7', '7'}, {0x68, '8', '8'}, {0x69, '9', '9'},
    {0x6A, '*', '*'}, {0x6B, '+', '+'}, {0x6D, '-', '-'}, {0x6E, '.', '.'}, {0x6F, '/', '/'},
};

}  // namespace

uint8_t KeyToCharacter(uint32_t key, bool shift, bool ctrl, bool caps) {
  if (key >= 'A' && key <= 'Z') {
    // Ctrl wins over shift and caps: 'C' gives 3 whatever they are.
    if (ctrl) return static_cast<uint8_t>(key - 'A' + 1);
    // Shift and caps cancel out: with both on, 'A' (65) gives 'a' (97).
    return static_cast<uint8_t>(shift != caps ? key : key + ('a' - 'A'));
  }
  // With ctrl held the table is not reached, so a digit gives 0.
  if (ctrl) {
    switch (key) {
      case VK_OEM_4: return 27;
      case VK_OEM_5: return 28;
      case VK_OEM_6: return 29;
      case VK_RETURN: return '\n';
      case VK_BACK: return 127;
      case VK_SPACE: return ' ';
      default: return 0;
    }
  }
  // Caps has no effect here; '1' stays '1'.
  for (const KeyChars& k : kKeys)
    if (k.key == key) return static_cast<uint8_t>(shift ? k.shifted : k.plain);
  return 0;
}

namespace detail {
bool CharacterKey(uint8_t c, uint32_t* key, bool* shift) {
  if (c >= 'a' && c <= 'z') return *key = c - ('a' - 'A'), *shift = false, true;
  if (c >= 'A' && c <= 'Z') return *key = c, *shift = true, true;
  for (const KeyChars& k : kKeys) {
    if (k.key >= 0x60 && k.key <= 0x6F) continue;  // the keypad's characters come from the main keys
    // Plain is tested before shifted, so a space, alike in both columns, reports no shift.
    if (static_cast<uint8_t>(k.plain) == c) return *key = k.key, *shift = false, true;
    if (static_cast<uint8_t>(k.shifted) == c) return *key = k.key, *shift = true, true;
  }
  // The outputs are left unwritten.
  return false;
}

}  // namespace detail
}  // namespace plat
