/*
 * Turns key presses into the shell's playback, shuffle, repeat and search actions. pressed() drops
 * repeats and passes a first press to handle(), which tries the media keys, then gives way to text
 * editing, then looks at Ctrl shortcuts and last at single keys. The caller must report releases
 * through released() or releaseAll(), since a code still in held_ blocks its key.
 */
#include "app/shell/shell_keys.h"

#include <gdk/gdk.h>

namespace corvanta::shell {

bool ShellKeyboard::pressed(unsigned keyval, unsigned modifiers, unsigned hardwareKeycode) {
  // insert() yields false for a code already in the set: with 65 held, further presses of 65
  // return false until released(65).
  if (!held_.insert(hardwareKeycode).second) return false;
  return handle(keyval, modifiers);
}

bool ShellKeyboard::isMediaKey(unsigned keyval) {
  return keyval == GDK_KEY_AudioPlay || keyval == GDK_KEY_AudioNext || keyval == GDK_KEY_AudioPrev;
}

bool ShellKeyboard::handle(unsigned keyval, unsigned modifiers) {
  switch (keyval) {
    case GDK_KEY_AudioPlay:
      run(actions_.toggle);
      return true;
    case GDK_KEY_AudioNext:
      run(actions_.next);
      return true;
    case GDK_KEY_AudioPrev:
      run(actions_.previous);
      return true;
    default:
      break;
  }
  if (actions_.editing && actions_.editing()) return false;

  const bool ctrl = (modifiers & GDK_CONTROL_MASK) != 0;
  const bool alt = (modifiers & GDK_MOD1_MASK) != 0;
  if (ctrl && !alt) {
    switch (keyval) {
      case GDK_KEY_space:
        run(actions_.toggle);
        return true;
      case GDK_KEY_Right:
        run(actions_.next);
        return true;
      case GDK_KEY_Left:
        run(actions_.previous);
        return true;
      default:
        return false;
    }
  }
  if (ctrl || alt) return false;

  switch (keyval) {
    case GDK_KEY_space:
      // A focused control handles Space itself.
      if (!actions_.shellFocused || !actions_.shellFocused()) return false;
      run(actions_.toggle);
      return true;
    case GDK_KEY_slash:
      run(actions_.focusSearch);
      return true;
    // Shift or Caps Lock changes the keyval, so both forms are listed.
    case GDK_KEY_s:
    case GDK_KEY_S:
      run(actions_.toggleShuffle);
      return true;
    case GDK_KEY_r:
    case GDK_KEY_R:
      run(actions_.cycleRepeat);
      return true;
    default:
      return false;
  }
}

}  // namespace corvanta::shell
