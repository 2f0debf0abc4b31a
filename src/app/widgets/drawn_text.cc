#include "app/widgets/drawn_text.h"

#include <gtkmm/stylecontext.h>
#include <gtkmm/widget.h>
#include <hb-ot.h>
#include <pango/pangocairo.h>
#include <unicode/ubidi.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <bitset>
#include <cstring>
#include <cmath>
#include <deque>
#include <memory>
#include <optional>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>
#include <utility>

#include "app/theme/theme_applier.h"
#include "core/async/thread_cache.h"

namespace corvanta::widgets {

// What a text of one role needs from its font, resolved once per base font, role and weight:
// resolving asks the style machinery, which a row must not do per bind.
struct DrawnText::Font {
  PangoFontDescription* base;  // the widget's font it was resolved under
  theme::TextRole role;
  std::optional<int> weight;
  double scale;
  unsigned long generation;  // of the theme's style it was last found the role's font under
  Pango::FontDescription font;
  // The role's line height (what a layout of the text is given besides the font) and, for a text
  // shaped without a layout, the font first, as a layout applies its own.
  PangoAttrList* lineAttrs;
  PangoAttrList* attrs;
  // The font's average character width (Pango units; -1 until asked).
  int charWidth = -1;
  // The one item a layout makes of any text in Latin letters alone (see latinText), found once
  // per context it is shaped under; null where those letters need more than one.
  struct LatinItem {
    PangoFontMap* map;
    PangoLanguage* language;
    double resolution;
    unsigned long options;
    PangoGravity gravity;
    PangoItem* item;
    // The ellipsis a cut line of them ends with, by the context's direction (shaped once: -1
    // not yet); its glyphs are copied into each line.
    struct Dots {
      int flags = -1;
      PangoItem* item = nullptr;
      PangoGlyphString* glyphs = nullptr;
    };
    Dots dots[2];
    // Pieces of texts shaped in the item, each shaped once: texts repeat words, and split at the
    // letters the font does nothing with (the space, most often), a text's glyphs are its pieces'
    // glyphs side by side.
    struct Words {
      // Whether the letters the font shapes alone are known yet.
      bool known = false;
      std::bitset<kLatinLetters> alone;
      struct Glyph {
        PangoGlyphInfo info;
        int cluster;  // from the piece's start
      };
      // A piece's glyphs in `glyphs`.
      struct Span {
        std::uint32_t first;
        std::uint32_t count;
      };
      struct Piece {
        std::string bytes;
        Span glyphs;
      };
      // The pieces kept shaped, by the hash of their bytes (one of two pieces of the same hash is
      // kept), their glyphs side by side; emptied when full.
      struct Kept {
        std::unordered_map<std::size_t, Piece> pieces;
        std::vector<Glyph> glyphs;
        // Pieces seen once, by their hash: a piece is kept the second time it is shaped, so
        // words that never come back cost no room.
        std::bitset<1 << 16> seen;
      };
      // By whether positions are rounded.
      Kept shaped[2];
    };
    Words words;
  };
  std::deque<LatinItem> latin;
};

namespace {

using RoleFont = DrawnText::Font;

Pango::FontDescription resolveRoleFont(Gtk::Widget& widget, theme::TextRole role) {
  auto style = widget.get_style_context();
  style->context_save();
  style->add_class(std::string("text-") + theme::textRoleName(role));
  Pango::FontDescription font = style->get_font(Gtk::STATE_FLAG_NORMAL);
  style->context_restore();
  const theme::TextStyle& textStyle = theme::CorvantaTheme::darkFor("en").style(role);
  const std::string variation = "wght=" + std::to_string(static_cast<int>(textStyle.wghtVariation));
  pango_font_description_set_variations(font.gobj(), variation.c_str());
  return font;
}

const RoleFont& roleFont(Gtk::Widget& widget, theme::TextRole role, std::optional<int> weight) {
  // Never freed, nor destroyed at exit (its Pango objects are not theirs to free): a handful of
  // entries, one per font, role and weight the program shows.
  static auto& resolved = *new std::vector<std::unique_ptr<RoleFont>>();
  // The widget's Pango context holds the style's font already (its texts need the context
  // anyway); asking the style for it again costs a property lookup per text.
  const PangoFontDescription* base = pango_context_get_font_description(gtk_widget_get_pango_context(widget.gobj()));
  const double scale = theme::textScaleFactor();
  const unsigned long generation = theme::themeStyleGeneration();
  auto same = [&](const RoleFont& entry) {
    return entry.role == role && entry.weight == weight && entry.scale == scale &&
           pango_font_description_equal(entry.base, base);
  };
  for (const auto& entry : resolved)
    if (entry->generation == generation && same(*entry)) return *entry;
  // The role's font comes from the theme's style sheet, not from the base font alone: once the
  // sheet changed, an entry holds only while the style still gives its font.
  Pango::FontDescription font = resolveRoleFont(widget, role);
  if (weight) font.set_weight(static_cast<Pango::Weight>(*weight));
  for (const auto& entry : resolved)
    if (same(*entry) && pango_font_description_equal(entry->font.gobj(), font.gobj())) {
      entry->generation = generation;
      return *entry;
    }
  auto entry = std::make_unique<RoleFont>();
  entry->base = pango_font_description_copy(base);
  entry->role = role;
  entry->weight = weight;
  entry->scale = scale;
  entry->generation = generation;
  entry->font = font;
  // The line is a multiple of the font size, as applyTextStyle gives labels.
  const theme::TextStyle& style = theme::CorvantaTheme::darkFor("en").style(role);
  const double linePx = style.size * style.height * scale;
  entry->attrs = pango_attr_list_new();
  pango_attr_list_insert(entry->attrs, pango_attr_font_desc_new(entry->font.gobj()));
  PangoAttribute* lineHeight = pango_attr_line_height_new_absolute(static_cast<int>(std::lround(linePx * PANGO_SCALE)));
  entry->lineAttrs = pango_attr_list_new();
  pango_attr_list_insert(entry->lineAttrs, pango_attribute_copy(lineHeight));
  pango_attr_list_insert(entry->attrs, lineHeight);
  resolved.push_back(std::move(entry));
  return *resolved.back();
}

// Whether a layout would show `text` on one line with nothing but shaped glyphs: no paragraph,
// line or mandatory breaks, no tabs (a layout places those itself), valid UTF-8.
bool plainLine(const std::string& text) {
  if (text.empty()) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char c = p[i];
    if (c < 0x20 || c == 0x7f) return false;
    // C1 controls (NEL among them), and the line and paragraph separators.
    if (c == 0xc2 && i + 1 < n && p[i + 1] >= 0x80 && p[i + 1] <= 0x9f) return false;
    if (c == 0xe2 && i + 2 < n && p[i + 1] == 0x80 && (p[i + 2] == 0xa8 || p[i + 2] == 0xa9)) return false;
  }
  return g_utf8_validate(text.data(), static_cast<gssize>(n), nullptr);
}

// The letters a text may hold to be taken as one left-to-right Latin item: printable ASCII and
// Latin-1 and Latin Extended-A letters and signs, less the two that are also emoji (© and ®).
bool latinLetter(unsigned code) {
  return (code >= 0x20 && code <= 0x7e) || (code >= 0xa0 && code <= 0x17f && code != 0xa9 && code != 0xae);
}

// Whether `text` holds only such letters and left-to-right marks (which formatted durations
// carry; a layout keeps them in the item, drawn as nothing) and at least one letter of the
// alphabet: then its first strong letter makes it left to right, and all of it is one script at
// one bidi level. Counts its characters into `chars`.
bool latinText(const std::string& text, int& chars) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  bool letter = false;
  chars = 0;
  for (std::size_t i = 0; i < n; ++chars) {
    unsigned code = p[i];
    if (code < 0x80) {
      ++i;
    } else if ((code & 0xe0) == 0xc0 && i + 1 < n) {
      code = ((code & 0x1f) << 6) | (p[i + 1] & 0x3f);
      i += 2;
    } else if (code == 0xe2 && i + 2 < n && p[i + 1] == 0x80 && p[i + 2] == 0x8e) {
      i += 3;
      continue;
    } else {
      return false;
    }
    if (!latinLetter(code)) return false;
    letter = letter || (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z') ||
             (code >= 0xc0 && code != 0xd7 && code != 0xf7);
  }
  return letter;
}

// Every letter latinText takes, in one text.
const std::string& latinProbe() {
  static const std::string probe = [] {
    std::string out;
    for (unsigned code = 0; code <= 0x17f; ++code) {
      if (!latinLetter(code)) continue;
      char utf8[6];
      out.append(utf8, static_cast<std::size_t>(g_unichar_to_utf8(code, utf8)));
    }
    out.append("\u200e");
    return out;
  }();
  return probe;
}

// The item any Latin text gets in `font` under `context`, when one item holds them all.
const DrawnText::Font::LatinItem& latinItem(DrawnText::Font& font, PangoContext* context) {
  const cairo_font_options_t* options = pango_cairo_context_get_font_options(context);
  PangoFontMap* map = pango_context_get_font_map(context);
  PangoLanguage* language = pango_context_get_language(context);
  const double resolution = pango_cairo_context_get_resolution(context);
  const unsigned long optionsHash = options ? cairo_font_options_hash(options) : 0;
  const PangoGravity gravity = pango_context_get_gravity(context);
  for (const auto& kept : font.latin)
    if (kept.map == map && kept.language == language && kept.resolution == resolution && kept.options == optionsHash &&
        kept.gravity == gravity)
      return kept;
  const std::string& probe = latinProbe();
  GList* items = pango_itemize_with_base_dir(context, PANGO_DIRECTION_LTR, probe.data(), 0, static_cast<int>(probe.size()),
                                             font.attrs, nullptr);
  // Kept for the program's life, as the fonts are (made in place: it holds the pieces kept).
  auto& entry = font.latin.emplace_back();
  entry.map = map;
  entry.language = language;
  entry.resolution = resolution;
  entry.options = optionsHash;
  entry.gravity = gravity;
  entry.item = nullptr;
  if (items && !items->next) {
    const auto* only = static_cast<const PangoItem*>(items->data);
    const PangoAnalysis& analysis = only->analysis;
    if (analysis.font && analysis.level == 0 && analysis.script == G_UNICODE_SCRIPT_LATIN &&
        !PANGO_GRAVITY_IS_VERTICAL(analysis.gravity) && !(analysis.flags & PANGO_ANALYSIS_FLAG_CENTERED_BASELINE))
      entry.item = pango_item_copy(const_cast<PangoItem*>(only));
  }
  g_list_free_full(items, reinterpret_cast<GDestroyNotify>(pango_item_free));
  return entry;
}

int pixelsFloor(int units) { return PANGO_PIXELS_FLOOR(units); }
int pixelsCeil(int units) { return PANGO_PIXELS_CEIL(units); }

// Pieces of a font kept shaped: enough for the titles of a long list, few enough to stay small.
constexpr std::size_t kKeptPieces = 4096;

// The next piece of `text` from `at`: a letter the font shapes alone, or a run of the others.
std::size_t pieceEnd(const std::string& text, std::size_t at, const std::bitset<kLatinLetters>& alone) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  // Latin text: one byte below 0x80, two up to U+017F, three for the left-to-right mark (which
  // HarfBuzz looks through, so it is never a piece of its own).
  auto alonePart = [&](std::size_t i, std::size_t& size) {
    if (p[i] < 0x80) {
      size = 1;
      return alone[p[i]];
    }
    if (p[i] == 0xe2) {
      size = 3;
      return false;
    }
    size = 2;
    return alone[((p[i] & 0x1fu) << 6) | (p[i + 1] & 0x3fu)];
  };
  std::size_t size = 0;
  if (alonePart(at, size)) return at + size;
  std::size_t end = at + size;
  while (end < n && !alonePart(end, size)) end += size;
  return end;
}

// `text` (the Latin item's text) shaped piece by piece from the pieces kept shaped in `words`.
// A piece shapes the same wherever it stands: it ends where a letter the font does nothing with
// across its sides starts, and such a letter is a piece. A text with one piece not kept shapes
// that piece; one with more shapes as a whole (one call costs less than several) and keeps its
// new pieces cut out of it.
PangoGlyphString* shapePieces(DrawnText::Font::LatinItem::Words& words, const std::string& text,
                              const PangoAnalysis& analysis, PangoShapeFlags flags) {
  using Words = DrawnText::Font::LatinItem::Words;
  Words::Kept& kept = words.shaped[(flags & PANGO_SHAPE_ROUND_POSITIONS) != 0];
  if (kept.pieces.empty()) kept.pieces.reserve(kKeptPieces);
  struct Piece {
    std::string_view bytes;
    std::size_t hash;
    std::optional<Words::Span> glyphs;  // none: not kept
  };
  auto& pieces = async::threadCache<std::vector<Piece>, struct PiecesTag>();
  pieces.clear();
  const std::size_t n = text.size();
  std::size_t missing = 0;
  // Whether a piece not kept shares its hash with a kept one, and cannot be kept.
  bool taken = false;
  for (std::size_t at = 0; at < n;) {
    const std::size_t end = pieceEnd(text, at, words.alone);
    const std::string_view bytes(text.data() + at, end - at);
    const std::size_t hash = std::hash<std::string_view>{}(bytes);
    const auto found = kept.pieces.find(hash);
    if (found == kept.pieces.end() || found->second.bytes != bytes) {
      pieces.push_back({bytes, hash, std::nullopt});
      ++missing;
      taken = taken || found != kept.pieces.end();
    } else {
      pieces.push_back({bytes, hash, found->second.glyphs});
    }
    at = end;
  }
  // Whether a piece not kept is seen for the second time (and so is to be kept).
  auto again = [&](std::size_t hash) {
    const std::size_t bit = hash & ((1u << 16) - 1);
    if (kept.seen[bit]) return true;
    kept.seen.set(bit);
    return false;
  };
  auto keep = [&](const Piece& piece, const PangoGlyphString* from, int first, int last) {
    const int start = static_cast<int>(piece.bytes.data() - text.data());
    const Words::Span span{static_cast<std::uint32_t>(kept.glyphs.size()), static_cast<std::uint32_t>(last - first)};
    if (kept.pieces.try_emplace(piece.hash, Words::Piece{std::string(piece.bytes), span}).second)
      for (int i = first; i < last; ++i) kept.glyphs.push_back({from->glyphs[i], from->log_clusters[i] - start});
    return span;
  };
  if (missing > 1 || (missing == 1 && (taken || kept.pieces.size() >= kKeptPieces))) {
    PangoGlyphString* whole = pango_glyph_string_new();
    const int length = static_cast<int>(n);
    pango_shape_with_flags(text.data(), length, text.data(), length, &analysis, whole, flags);
    // Full: start over with this text's pieces.
    if (kept.pieces.size() + missing > kKeptPieces) {
      kept.pieces.clear();
      kept.glyphs.clear();
      kept.seen.reset();
      for (Piece& piece : pieces) piece.glyphs.reset();
    }
    // The glyphs of a left-to-right item follow its letters: a piece's are the run of glyphs
    // whose clusters it holds.
    int glyph = 0;
    for (const Piece& piece : pieces) {
      const int end = static_cast<int>(piece.bytes.data() + piece.bytes.size() - text.data());
      int last = glyph;
      while (last < whole->num_glyphs && whole->log_clusters[last] < end) ++last;
      if (!piece.glyphs && again(piece.hash)) keep(piece, whole, glyph, last);
      glyph = last;
    }
    return whole;
  }
  std::size_t total = 0;
  for (Piece& piece : pieces) {
    if (!piece.glyphs) {
      static thread_local PangoGlyphString* scratch = pango_glyph_string_new();
      const int length = static_cast<int>(piece.bytes.size());
      pango_shape_with_flags(piece.bytes.data(), length, piece.bytes.data(), length, &analysis, scratch, flags);
      for (int i = 0; i < scratch->num_glyphs; ++i) scratch->log_clusters[i] += static_cast<int>(piece.bytes.data() - text.data());
      piece.glyphs = keep(piece, scratch, 0, scratch->num_glyphs);
    }
    total += piece.glyphs->count;
  }
  PangoGlyphString* glyphs = pango_glyph_string_new();
  pango_glyph_string_set_size(glyphs, static_cast<int>(total));
  int next = 0;
  for (const Piece& piece : pieces) {
    const int start = static_cast<int>(piece.bytes.data() - text.data());
    const Words::Glyph* from = kept.glyphs.data() + piece.glyphs->first;
    for (std::uint32_t i = 0; i < piece.glyphs->count; ++i, ++next) {
      glyphs->glyphs[next] = from[i].info;
      glyphs->log_clusters[next] = from[i].cluster + start;
    }
  }
  return glyphs;
}

}  // namespace

std::bitset<kLatinLetters> lettersShapedAlone(PangoFont* font, PangoLanguage* language) {
  std::bitset<kLatinLetters> alone;
  hb_font_t* hb = font ? pango_font_get_hb_font(font) : nullptr;
  if (!hb) return alone;
  hb_face_t* face = hb_font_get_face(hb);
  // Tables HarfBuzz applies besides GSUB and GPOS, which could join any two letters: the old
  // kerning and Apple's layout.
  for (const hb_tag_t tag : {HB_TAG('k', 'e', 'r', 'n'), HB_TAG('m', 'o', 'r', 'x'), HB_TAG('m', 'o', 'r', 't'),
                             HB_TAG('k', 'e', 'r', 'x'), HB_TAG('t', 'r', 'a', 'k')}) {
    hb_blob_t* table = hb_face_reference_table(face, tag);
    const bool present = hb_blob_get_length(table) > 0;
    hb_blob_destroy(table);
    if (present) return alone;
  }
  // The lookups shaping Latin text in the font applies, as Pango asks HarfBuzz for them, less
  // the ones only fractions use (only a fraction slash turns those on, and Latin text has none).
  hb_feature_t features[32];
  guint featureCount = 0;
  pango_font_get_features(font, features, G_N_ELEMENTS(features), &featureCount);
  unsigned coordCount = 0;
  const int* coords = hb_font_get_var_coords_normalized(hb, &coordCount);
  hb_segment_properties_t props = HB_SEGMENT_PROPERTIES_DEFAULT;
  props.direction = HB_DIRECTION_LTR;
  props.script = HB_SCRIPT_LATIN;
  props.language = hb_language_from_string(pango_language_to_string(language), -1);
  hb_shape_plan_t* plan = hb_shape_plan_create_cached2(face, &props, features, featureCount, coords, coordCount, nullptr);
  // The glyphs any of them looks at.
  hb_set_t* involved = hb_set_create();
  hb_set_t* applied = hb_set_create();
  hb_set_t* others = hb_set_create();
  hb_set_t* glyphs[3] = {hb_set_create(), hb_set_create(), hb_set_create()};
  for (const hb_tag_t table : {HB_OT_TAG_GSUB, HB_OT_TAG_GPOS}) {
    hb_set_clear(applied);
    hb_ot_shape_plan_collect_lookups(plan, table, applied);
    std::vector<hb_tag_t> tags(hb_ot_layout_table_get_feature_tags(face, table, 0, nullptr, nullptr));
    unsigned tagCount = static_cast<unsigned>(tags.size());
    if (tagCount > 0) hb_ot_layout_table_get_feature_tags(face, table, 0, &tagCount, tags.data());
    std::erase_if(tags, [](hb_tag_t tag) {
      return tag == HB_TAG('f', 'r', 'a', 'c') || tag == HB_TAG('n', 'u', 'm', 'r') || tag == HB_TAG('d', 'n', 'o', 'm');
    });
    tags.push_back(HB_TAG_NONE);
    hb_set_clear(others);
    hb_ot_layout_collect_lookups(face, table, nullptr, nullptr, tags.data(), others);
    hb_set_intersect(applied, others);
    for (hb_codepoint_t lookup = HB_SET_VALUE_INVALID; hb_set_next(applied, &lookup);) {
      for (hb_set_t* set : glyphs) hb_set_clear(set);
      hb_ot_layout_lookup_collect_glyphs(face, table, lookup, glyphs[0], glyphs[1], glyphs[2], nullptr);
      for (hb_set_t* set : glyphs) hb_set_union(involved, set);
    }
  }
  for (hb_set_t* set : glyphs) hb_set_destroy(set);
  hb_set_destroy(others);
  hb_set_destroy(applied);
  hb_shape_plan_destroy(plan);
  for (unsigned code = 0; code < kLatinLetters; ++code) {
    hb_codepoint_t glyph = 0;
    // A letter no lookup looks at shapes as itself, and lookups of the letters around it cannot
    // reach across it, unless they skip it as a mark. HarfBuzz looks through the soft hyphen (as
    // through the left-to-right mark) to the letters on either side.
    alone[code] = latinLetter(code) && code != 0xad && hb_font_get_nominal_glyph(hb, code, &glyph) &&
                  !hb_set_has(involved, glyph) && hb_ot_layout_get_glyph_class(face, glyph) != HB_OT_LAYOUT_GLYPH_CLASS_MARK;
  }
  hb_set_destroy(involved);
  return alone;
}

struct DrawnText::Line {
  // A glyph cairo shows, at its place from the line's origin on the baseline (Pango units).
  struct Glyph {
    unsigned long index;
    int x;
    int y;
  };
  struct Run {
    PangoFont* font;
    PangoGlyphString* glyphs;  // placed at the run's start and the baseline
    // The font's cairo font and the glyphs it shows, as Pango's renderer hands them to cairo;
    // none where the run holds a glyph the font lacks, which the renderer draws as a box.
    cairo_scaled_font_t* scaled = nullptr;
    std::vector<Glyph> shown;
  };
  std::vector<Run> runs;
  int width = 0;  // logical, in Pango units
  int top = 0;    // of the line box from the baseline (negative: above it)
  int height = 0;
  // A paragraph whose own direction is against the widget's: a layout cut to a width sets it
  // against the far edge of that width.
  bool swapped = false;
  PangoDirection contextDir = PANGO_DIRECTION_LTR;
  // The one item of a line of Latin letters alone: such a line can be cut with an ellipsis as a
  // layout cuts it.
  PangoItem* latin = nullptr;

  Line() = default;
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;
  ~Line() {
    if (latin) pango_item_free(latin);
    for (auto& run : runs) {
      pango_glyph_string_free(run.glyphs);
      g_object_unref(run.font);
    }
  }

  // Shapes `text` as a layout would shape its one line: the same items (font, script, bidi
  // level), the same shaping, runs in the same visual order and the same line box.
  static std::shared_ptr<Line> shape(PangoContext* context, const std::string& text, Font& font) {
    const int length = static_cast<int>(text.size());
    const PangoDirection contextDir = pango_context_get_base_dir(context);
    PangoDirection dir = PANGO_DIRECTION_LTR;
    GList* logical = nullptr;
    GList* visual = nullptr;
    int chars = 0;
    Font::LatinItem* fromLatin = latinText(text, chars) ? &const_cast<Font::LatinItem&>(latinItem(font, context)) : nullptr;
    if (fromLatin && !fromLatin->item) fromLatin = nullptr;
    if (const PangoItem* latin = fromLatin ? fromLatin->item : nullptr) {
      // The item itemizing would make: the whole text in the font every one of its letters takes.
      PangoItem* item = pango_item_copy(const_cast<PangoItem*>(latin));
      item->offset = 0;
      item->length = length;
      item->num_chars = chars;
      logical = g_list_prepend(nullptr, item);
      visual = g_list_prepend(nullptr, item);
    } else {
      // A layout's paragraph direction: its first strong letter, else the context's.
      G_GNUC_BEGIN_IGNORE_DEPRECATIONS
      dir = pango_find_base_dir(text.data(), length);
      G_GNUC_END_IGNORE_DEPRECATIONS
      if (dir == PANGO_DIRECTION_NEUTRAL) dir = contextDir;
      logical = pango_itemize_with_base_dir(context, dir, text.data(), 0, length, font.attrs, nullptr);
      visual = pango_reorder_items(logical);
    }
    const PangoShapeFlags flags =
        pango_context_get_round_glyph_positions(context) ? PANGO_SHAPE_ROUND_POSITIONS : PANGO_SHAPE_NONE;
    std::vector<std::pair<const PangoItem*, PangoGlyphString*>> shaped;
    for (GList* l = visual; l; l = l->next) {
      auto* item = static_cast<PangoItem*>(l->data);
      if (!item->analysis.font) break;
      PangoGlyphString* glyphs = nullptr;
      if (fromLatin) {
        auto& words = fromLatin->words;
        if (!words.known) {
          words.alone = lettersShapedAlone(item->analysis.font, item->analysis.language);
          words.known = true;
        }
        if (words.alone.any()) glyphs = shapePieces(words, text, item->analysis, flags);
      }
      if (!glyphs) {
        glyphs = pango_glyph_string_new();
        pango_shape_item(item, text.data(), length, nullptr, glyphs, flags);
      }
      shaped.emplace_back(item, glyphs);
    }
    std::shared_ptr<Line> line;
    if (shaped.size() == g_list_length(visual)) line = assemble(shaped, contextDir, dir);
    else
      for (auto& run : shaped) pango_glyph_string_free(run.second);
    if (line && fromLatin) line->latin = pango_item_copy(static_cast<PangoItem*>(logical->data));
    g_list_free(visual);
    g_list_free_full(logical, reinterpret_cast<GDestroyNotify>(pango_item_free));
    return line;
  }

  // A line of the shaped runs, in visual order (owning their glyphs): its box, glyphs placed
  // from its origin, and what cairo shows of them.
  static std::shared_ptr<Line> assemble(const std::vector<std::pair<const PangoItem*, PangoGlyphString*>>& shaped,
                                        PangoDirection contextDir, PangoDirection dir) {
    auto line = std::make_shared<Line>();
    line->contextDir = contextDir;
    line->swapped = (dir == PANGO_DIRECTION_RTL && contextDir == PANGO_DIRECTION_LTR) ||
                    (dir == PANGO_DIRECTION_LTR && contextDir == PANGO_DIRECTION_RTL);
    bool plain = true;
    int lineX = 0, lineWidth = 0, lineY = 0, lineHeight = 0, next = 0;
    for (const auto& [item, glyphs] : shaped) {
      const PangoAnalysis& analysis = item->analysis;
      line->runs.push_back({PANGO_FONT(g_object_ref(analysis.font)), glyphs, nullptr, {}});
      if (PANGO_GRAVITY_IS_VERTICAL(analysis.gravity) || (analysis.flags & PANGO_ANALYSIS_FLAG_CENTERED_BASELINE))
        plain = false;
      int lineHeightAttr = 0;
      for (GSList* a = analysis.extra_attrs; a; a = a->next) {
        auto* attr = static_cast<PangoAttribute*>(a->data);
        if (attr->klass->type == PANGO_ATTR_ABSOLUTE_LINE_HEIGHT) lineHeightAttr = reinterpret_cast<PangoAttrInt*>(attr)->value;
        else if (attr->klass->type != PANGO_ATTR_LINE_HEIGHT && attr->klass->type != PANGO_ATTR_FALLBACK)
          plain = false;  // nothing else is set
      }
      PangoRectangle run;
      pango_glyph_string_extents(glyphs, analysis.font, nullptr, &run);
      // The line box of the run: its font's, grown or shrunk evenly to the role's line height.
      if (lineHeightAttr != 0) {
        const int leading = lineHeightAttr - run.height;
        run.y -= leading / 2;
        run.height += leading;
      }
      // Runs follow each other from x 0; the line box is the union of theirs and the origin.
      const int runX = next;
      const int newX = std::min(lineX, runX + run.x);
      lineWidth = std::max(lineX + lineWidth, runX + run.x + run.width) - newX;
      lineX = newX;
      const int newY = std::min(lineY, run.y);
      lineHeight = std::max(lineY + lineHeight, run.y + run.height) - newY;
      lineY = newY;
      next += run.width;
      for (int i = 0; i < glyphs->num_glyphs; ++i) glyphs->glyphs[i].geometry.x_offset += runX;
    }
    if (!plain || lineX != 0) return nullptr;
    line->width = lineWidth;
    line->top = lineY;
    line->height = lineHeight;
    for (auto& run : line->runs) {
      for (int i = 0; i < run.glyphs->num_glyphs; ++i) run.glyphs->glyphs[i].geometry.y_offset -= lineY;
      run.scaled = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(run.font));
      if (run.scaled && cairo_scaled_font_status(run.scaled) != CAIRO_STATUS_SUCCESS) run.scaled = nullptr;
      if (run.scaled) run.shown.reserve(static_cast<std::size_t>(run.glyphs->num_glyphs));
      int x = 0;
      for (int i = 0; run.scaled && i < run.glyphs->num_glyphs; ++i) {
        const PangoGlyphInfo& glyph = run.glyphs->glyphs[i];
        // Nothing shows for an empty glyph or a space the font lacks.
        const bool blank = glyph.glyph == PANGO_GLYPH_EMPTY || glyph.glyph == (0x20 | PANGO_GLYPH_UNKNOWN_FLAG);
        if (!blank && (glyph.glyph & PANGO_GLYPH_UNKNOWN_FLAG)) {
          run.scaled = nullptr;
          run.shown.clear();
        } else if (!blank) {
          run.shown.push_back({glyph.glyph, x + glyph.geometry.x_offset, glyph.geometry.y_offset});
        }
        x += glyph.geometry.width;
      }
    }
    return line;
  }

  // The ellipsis a layout ends a cut line of `font` with: "…" in the font the text's start takes
  // (or "..." in the first font that has dots), shaped on its own.
  static std::pair<PangoItem*, PangoGlyphString*> ellipsis(PangoContext* context, Font& font, PangoShapeFlags flags) {
    PangoAttrList* attrs = pango_attr_list_new();
    PangoAttrIterator* at = pango_attr_list_get_iterator(font.attrs);
    GSList* startAttrs = pango_attr_iterator_get_attrs(at);
    for (GSList* l = startAttrs; l; l = l->next) {
      auto* attr = static_cast<PangoAttribute*>(l->data);
      attr->start_index = 0;
      attr->end_index = G_MAXINT;
      pango_attr_list_insert(attrs, attr);
    }
    g_slist_free(startAttrs);
    pango_attr_iterator_destroy(at);
    PangoAttribute* fallback = pango_attr_fallback_new(FALSE);
    fallback->start_index = 0;
    fallback->end_index = G_MAXINT;
    pango_attr_list_insert(attrs, fallback);
    auto itemize = [&](const char* dots) -> PangoItem* {
      GList* items = pango_itemize(context, dots, 0, static_cast<int>(strlen(dots)), attrs, nullptr);
      PangoItem* item = items && !items->next ? static_cast<PangoItem*>(items->data) : nullptr;
      if (!item) g_list_free_full(items, reinterpret_cast<GDestroyNotify>(pango_item_free));
      else g_list_free(items);
      return item;
    };
    const char* dots = "\u2026";
    PangoItem* item = itemize(dots);
    if (item && (!item->analysis.font || !pango_font_has_char(item->analysis.font, 0x2026))) {
      pango_item_free(item);
      reinterpret_cast<PangoAttrInt*>(fallback)->value = TRUE;
      dots = "...";
      item = itemize(dots);
    }
    pango_attr_list_unref(attrs);
    if (!item || !item->analysis.font) {
      if (item) pango_item_free(item);
      return {nullptr, nullptr};
    }
    PangoGlyphString* glyphs = pango_glyph_string_new();
    const int length = static_cast<int>(strlen(dots));
    pango_shape_with_flags(dots, length, dots, length, &item->analysis, glyphs, flags);
    return {item, glyphs};
  }

  // The line cut to `goal` (Pango units) as a layout cuts one left-to-right item with an
  // ellipsis at its end: whole clusters off its end until the rest and the ellipsis fit, the
  // ellipsis then widened to fill the width. Null where the line is not such an item.
  static std::shared_ptr<Line> cut(const Line& whole, const std::string& text, PangoContext* context, Font& font,
                                   int goal) {
    if (!whole.latin || whole.runs.size() != 1) return nullptr;
    const PangoShapeFlags flags =
        pango_context_get_round_glyph_positions(context) ? PANGO_SHAPE_ROUND_POSITIONS : PANGO_SHAPE_NONE;
    auto& dots = const_cast<Font::LatinItem&>(latinItem(font, context)).dots[pango_context_get_base_dir(context) == PANGO_DIRECTION_RTL];
    if (dots.flags != static_cast<int>(flags)) {
      if (dots.item) pango_item_free(dots.item);
      if (dots.glyphs) pango_glyph_string_free(dots.glyphs);
      std::tie(dots.item, dots.glyphs) = ellipsis(context, font, flags);
      dots.flags = static_cast<int>(flags);
    }
    if (!dots.item) return nullptr;
    PangoItem* dotsItem = pango_item_copy(dots.item);
    PangoGlyphString* dotsGlyphs = pango_glyph_string_copy(dots.glyphs);
    PangoGlyphItem run{pango_item_copy(whole.latin), pango_glyph_string_copy(whole.runs[0].glyphs), 0, 0, 0};
    for (int i = 0; i < run.glyphs->num_glyphs; ++i) run.glyphs->glyphs[i].geometry.y_offset += whole.top;
    auto clusterWidth = [&](const PangoGlyphItemIter& at) {
      int width = 0;
      for (int i = at.start_glyph; i < at.end_glyph; ++i) width += run.glyphs->glyphs[i].geometry.width;
      return width;
    };
    const int total = pango_glyph_string_get_width(run.glyphs);
    int dotsWidth = pango_glyph_string_get_width(dotsGlyphs);
    PangoGlyphItemIter gap;
    pango_glyph_item_iter_init_end(&gap, &run, text.data());
    int gapStart = total - clusterWidth(gap);
    while (total - (total - gapStart) + dotsWidth > goal) {
      PangoGlyphItemIter before = gap;
      int start = gapStart, width = 0;
      do {
        if (!pango_glyph_item_iter_prev_cluster(&before)) break;
        width = clusterWidth(before);
        start -= width;
      } while (width == 0);
      if (start == gapStart) break;
      gap = before;
      gapStart = start;
    }
    dotsGlyphs->glyphs[dotsGlyphs->num_glyphs - 1].geometry.width += std::max(goal - (gapStart + dotsWidth), 0);
    dotsItem->analysis.level = run.item->analysis.level;
    std::vector<std::pair<const PangoItem*, PangoGlyphString*>> runs;
    PangoGlyphItem* kept = nullptr;
    if (gap.start_char != 0) {
      kept = pango_glyph_item_split(&run, text.data(), gap.start_index - run.item->offset);
      runs.emplace_back(kept->item, kept->glyphs);
    }
    runs.emplace_back(dotsItem, dotsGlyphs);
    auto line = assemble(runs, whole.contextDir, whole.swapped ? (whole.contextDir == PANGO_DIRECTION_LTR ? PANGO_DIRECTION_RTL : PANGO_DIRECTION_LTR)
                                                              : whole.contextDir);
    if (!line) {
      for (auto& r : runs) pango_glyph_string_free(r.second);
    }
    if (kept) {
      // Its glyphs are the line's (or freed with the runs above).
      pango_item_free(kept->item);
      kept->item = nullptr;
      kept->glyphs = nullptr;
      pango_glyph_item_free(kept);
    }
    pango_item_free(dotsItem);
    pango_item_free(run.item);
    pango_glyph_string_free(run.glyphs);
    return line;
  }
};

bool DrawnText::setText(const std::string& text) {
  if (text == text_) return false;
  text_ = text;
  natural_.reset();
  line_.reset();
  cutLine_.reset();
  needsLayout_ = false;
  if (layout_) {
    layout_->set_text(text_);
    if (lines_ > 1) alignWrapped();
  }
  return true;
}

void DrawnText::alignWrapped() {
  // Lines start at the widget's start edge. Pango swaps left and right for a paragraph whose own
  // direction (its first strong letter) differs from the widget's, so an English title in a
  // right-to-left window would otherwise land on the far edge.
  const icu::UnicodeString utf16 = icu::UnicodeString::fromUTF8(text_);
  const UBiDiDirection own = ubidi_getBaseDirection(utf16.getBuffer(), utf16.length());
  const bool swapped = (own == UBIDI_LTR && rtl_) || (own == UBIDI_RTL && !rtl_);
  layout_->set_alignment(rtl_ != swapped ? Pango::ALIGN_RIGHT : Pango::ALIGN_LEFT);
}

bool DrawnText::setWeight(std::optional<int> weight) {
  if (weight == weight_) return false;
  weight_ = weight;
  reset();
  return true;
}

void DrawnText::setLines(int lines) {
  if (lines == lines_) return;
  lines_ = lines;
  reset();
}

void DrawnText::reset() {
  font_ = nullptr;
  layout_.reset();
  layoutCut_ = -1;
  line_.reset();
  cutLine_.reset();
  needsLayout_ = false;
  natural_.reset();
  cutTo_ = -1;
}

Pango::Layout& DrawnText::layout(Gtk::Widget& widget) {
  if (layout_) return *layout_.operator->();
  layout_ = widget.create_pango_layout(text_);
  const Font& resolved = font(widget);
  layout_->set_font_description(resolved.font);
  pango_layout_set_attributes(layout_->gobj(), resolved.lineAttrs);
  layout_->set_ellipsize(Pango::ELLIPSIZE_END);
  if (lines_ > 1) {
    layout_->set_wrap(Pango::WRAP_WORD_CHAR);
    layout_->set_height(-lines_);
    rtl_ = widget.get_direction() == Gtk::TEXT_DIR_RTL;
    alignWrapped();
  }
  layoutCut_ = -1;
  return *layout_.operator->();
}

const DrawnText::Font& DrawnText::font(Gtk::Widget& widget) {
  // Kept until reset, as the layout is: a change of style or scale resets the text.
  if (!font_) font_ = &roleFont(widget, role_, weight_);
  return *font_;
}

void DrawnText::cutLayout(int width) {
  if (width == layoutCut_) return;
  layout_->set_width(width < 0 ? -1 : width * PANGO_SCALE);
  layoutCut_ = width;
}

const DrawnText::Line* DrawnText::line(Gtk::Widget& widget) {
  if (lines_ > 1 || needsLayout_) return nullptr;
  PangoContext* context = gtk_widget_get_pango_context(widget.gobj());
  if (line_ && line_->contextDir == pango_context_get_base_dir(context)) return line_.get();
  line_.reset();
  cutLine_.reset();
  if (plainLine(text_)) line_ = Line::shape(context, text_, const_cast<Font&>(font(widget)));
  needsLayout_ = !line_;
  return line_.get();
}

const DrawnText::Line* DrawnText::cutLine(Gtk::Widget& widget, int width) {
  const Line* whole = line(widget);
  if (!whole || !whole->latin) return nullptr;
  if (cutLine_ && cutLineWidth_ == width) return cutLine_.get();
  cutLine_ = Line::cut(*whole, text_, gtk_widget_get_pango_context(widget.gobj()), const_cast<Font&>(font(widget)),
                       width * PANGO_SCALE);
  cutLineWidth_ = width;
  return cutLine_.get();
}

void DrawnText::wrapAt(Gtk::Widget& widget, int width) {
  layout(widget);
  cutLayout(width);
  cutTo_ = width;
}

int DrawnText::heightAt(Gtk::Widget& widget, int width) {
  if (lines_ <= 1) return lineHeight(widget);
  if (text_.empty()) return 0;
  wrapAt(widget, std::max(width, 1));
  int w = 0, h = 0;
  layout_->get_pixel_size(w, h);
  return h;
}

void DrawnText::measure(Gtk::Widget& widget) {
  if (natural_) return;
  cutTo_ = -1;
  if (const Line* shaped = line(widget)) {
    // A layout's box of its one line, in whole pixels that hold it.
    natural_.emplace(pixelsCeil(shaped->width), pixelsCeil(shaped->height));
    return;
  }
  auto& l = layout(widget);
  cutLayout(-1);
  int w = 0, h = 0;
  l.get_pixel_size(w, h);
  natural_.emplace(w, h);
}

int DrawnText::naturalWidth(Gtk::Widget& widget) {
  measure(widget);
  return natural_->first;
}

int DrawnText::lineHeight(Gtk::Widget& widget) {
  measure(widget);
  return natural_->second;
}

void DrawnText::shapeAt(Gtk::Widget& widget, int width) {
  if (text_.empty() || width <= 0 || lines_ > 1) return;
  if (cutTo_ != width) {
    cutTo_ = width;
    natural_.reset();
  }
  // A text that fits paints its glyphs as they are, and so does one of Latin letters cut with an
  // ellipsis; any other cut text needs the layout, which shapes it again: one plainly too long
  // for the width goes to the layout at once.
  if (line_ || (!needsLayout_ && !plainlyTooLong(widget, width)))
    if (const Line* shaped = line(widget)) {
      if (pixelsCeil(shaped->width) <= width || cutLine(widget, width)) return;
    }
  auto& l = layout(widget);
  cutLayout(width);
  PangoRectangle logical;
  pango_layout_get_extents(l.gobj(), nullptr, &logical);
}

bool DrawnText::plainlyTooLong(Gtk::Widget& widget, int width) {
  Font& resolved = const_cast<Font&>(font(widget));
  PangoContext* context = gtk_widget_get_pango_context(widget.gobj());
  // Latin letters alone are cut with an ellipsis without a layout: never too long to shape.
  int chars = 0;
  if (latinText(text_, chars) && latinItem(resolved, context).item) return false;
  if (resolved.charWidth < 0) {
    PangoFont* loaded = pango_context_load_font(context, resolved.font.gobj());
    PangoFontMetrics* metrics = loaded ? pango_font_get_metrics(loaded, nullptr) : nullptr;
    resolved.charWidth = metrics ? pango_font_metrics_get_approximate_char_width(metrics) : 0;
    if (metrics) pango_font_metrics_unref(metrics);
    if (loaded) g_object_unref(loaded);
  }
  // Three quarters of the average: a text of narrow letters still gets shaped on its own.
  long letters = 0;
  for (const char c : text_) letters += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
  const long estimate = letters * resolved.charWidth * 3 / 4;
  return estimate > static_cast<long>(width) * PANGO_SCALE;
}

void DrawnText::paintLine(const Cairo::RefPtr<Cairo::Context>& cr, Gtk::Widget& widget, Line& shaped, double x, double y,
                          int width) {
  // Where a layout of the text would put its line: cut to a width, a paragraph against the
  // widget's direction sits at the far edge of that width, and painting places the layout by
  // its whole-pixel box.
  const int lineX = cutTo_ >= 0 && shaped.swapped ? cutTo_ * PANGO_SCALE - shaped.width : 0;
  const int boxX = pixelsFloor(lineX);
  const int boxWidth = pixelsCeil(lineX + shaped.width) - boxX;
  const bool rtl = widget.get_direction() == Gtk::TEXT_DIR_RTL;
  const double left = rtl ? x + width - boxWidth : x;
  cairo_t* c = cr->cobj();
  cairo_move_to(c, left - boxX, y);
  // The point Pango's renderer starts from, as cairo keeps it.
  double originX = 0, originY = 0;
  cairo_get_current_point(c, &originX, &originY);
  auto& glyphs = async::threadCache<std::vector<cairo_glyph_t>, struct GlyphsTag>();
  cairo_save(c);
  for (auto& run : shaped.runs) {
    if (!run.scaled) {
      if (lineX != 0)
        for (int i = 0; i < run.glyphs->num_glyphs; ++i) run.glyphs->glyphs[i].geometry.x_offset += lineX;
      pango_cairo_show_glyph_string(c, run.font, run.glyphs);
      if (lineX != 0)
        for (int i = 0; i < run.glyphs->num_glyphs; ++i) run.glyphs->glyphs[i].geometry.x_offset -= lineX;
      continue;
    }
    // The same places, to the bit, that the renderer computes from the glyph string.
    glyphs.resize(run.shown.size());
    for (std::size_t i = 0; i < run.shown.size(); ++i) {
      const Line::Glyph& glyph = run.shown[i];
      glyphs[i].index = glyph.index;
      glyphs[i].x = originX + static_cast<double>(glyph.x + lineX) / PANGO_SCALE;
      glyphs[i].y = glyph.y == 0 ? originY : originY + static_cast<double>(glyph.y) / PANGO_SCALE;
    }
    cairo_set_scaled_font(c, run.scaled);
    cairo_show_glyphs(c, glyphs.data(), static_cast<int>(glyphs.size()));
  }
  cairo_restore(c);
}

void DrawnText::paint(const Cairo::RefPtr<Cairo::Context>& cr, Gtk::Widget& widget, double x, double y, int width) {
  if (text_.empty() || width <= 0) return;
  if (lines_ > 1) {
    // Wrapped at the width, whose lines the layout's alignment places.
    wrapAt(widget, width);
    cr->move_to(x, y);
    pango_cairo_show_layout(cr->cobj(), layout_->gobj());
    return;
  }
  // A text shaped at this width by shapeAt and not measured since is painted as it is.
  if (natural_ || cutTo_ != width) {
    measure(widget);
    // A text narrower than the room needs no cut, and keeps the shaping its measure made.
    cutTo_ = natural_->first > width ? width : -1;
  }
  // Measured, the text was shaped on its own if it could be; shaped ahead, only if it fits.
  if (const Line* shaped = cutTo_ < 0 || line_ ? line(widget) : nullptr) {
    if (pixelsCeil(shaped->width) <= width) {
      paintLine(cr, widget, *line_, x, y, width);
      return;
    }
    if (const Line* cut = cutLine(widget, width)) {
      paintLine(cr, widget, const_cast<Line&>(*cut), x, y, width);
      return;
    }
  }
  auto& l = layout(widget);
  cutLayout(cutTo_);
  PangoRectangle logical;
  pango_layout_get_extents(l.gobj(), nullptr, &logical);
  pango_extents_to_pixels(&logical, nullptr);
  const bool rtl = widget.get_direction() == Gtk::TEXT_DIR_RTL;
  const double left = rtl ? x + width - logical.width : x;
  cr->move_to(left - logical.x, y);
  pango_cairo_show_layout(cr->cobj(), l.gobj());
}

}  // namespace corvanta::widgets
