/*
 * Screens text inserted into an entry from its insert-text signal, replacing an insertion that
 * holds refused characters with what remains of it.
 */
#include "app/widgets/typed_text_filter.h"

#include <gtkmm/entry.h>

#include <string>

namespace corvanta::widgets {
namespace {

void filterInsertedText(GtkEditable* editable, const gchar* text, gint length, gint* position, gpointer data) {
  // The filtered text is inserted from inside this handler, which must let it through.
  static bool inserting = false;
  if (inserting) return;
  const auto allowed = reinterpret_cast<CharacterTest>(data);
  const std::string input = length < 0 ? std::string(text) : std::string(text, static_cast<std::size_t>(length));
  std::string kept;
  bool dropped = false;
  for (const char* p = input.c_str(); *p; p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char_validated(p, -1);
    const bool valid = c != static_cast<gunichar>(-1) && c != static_cast<gunichar>(-2);
    if (valid && allowed(c)) {
      kept.append(p, static_cast<std::size_t>(g_utf8_next_char(p) - p));
    } else {
      dropped = true;
    }
  }
  if (!dropped) return;
  // Stopping the emission keeps the unfiltered text out; with a digits-only test, "1a2" is stopped
  // here and "12" inserted below.
  g_signal_stop_emission_by_name(editable, "insert-text");
  if (kept.empty()) return;
  inserting = true;
  // Passing on the caller's position lets this nested insertion move it past the kept text, as the
  // stopped one would have.
  gtk_editable_insert_text(editable, kept.c_str(), static_cast<gint>(kept.size()), position);
  inserting = false;
}

}  // namespace

void keepOnlyTypedCharacters(Gtk::Entry& entry, CharacterTest allowed) {
  // The test travels as the handler's data pointer, so nothing is allocated or needs freeing.
  g_signal_connect(entry.gobj(), "insert-text", G_CALLBACK(filterInsertedText), reinterpret_cast<gpointer>(allowed));
}

}  // namespace corvanta::widgets
