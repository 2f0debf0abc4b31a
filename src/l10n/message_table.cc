/*
 * Builds messages from stored texts in which a mark byte and a letter stand for an argument. For
 * plural messages the count is first found among the arguments and used to choose a form; the
 * chosen text is then filled like a plain one, with literal runs copied and arguments written
 * according to their kind.
 */
#include "l10n/message_table.h"

#include <charconv>

namespace corvanta::l10n::detail {
namespace {

void appendArg(std::string& out, Language language, const Arg& arg) {
  switch (arg.kind) {
    case Arg::Kind::text:
      out += arg.text;
      break;
    case Arg::Kind::integer: {
      // The longest 64-bit value takes 20 characters with its sign, so the conversion cannot run
      // out of room.
      char buffer[24];
      const auto result = std::to_chars(buffer, buffer + sizeof buffer, arg.number);
      out.append(buffer, result.ptr);
      break;
    }
    case Arg::Kind::decimal:
    case Arg::Kind::plural:
      out += formatDecimal(language, arg.number);
      break;
    case Arg::Kind::real:
      out += formatDecimal(language, arg.real);
      break;
  }
}

}  // namespace

std::string fillText(Language language, const char* text, std::span<const Arg> args) {
  std::string out;
  const std::string_view source(text);
  out.reserve(source.size() + 16);
  std::size_t start = 0;
  for (std::size_t mark = source.find(kPlaceholderMark); mark != std::string_view::npos;
       mark = source.find(kPlaceholderMark, start)) {
    out.append(source, start, mark - start);
    if (mark + 1 >= source.size()) return out;  // a dangling mark never comes out of the generator
    // 'A' gives 0 and 'B' gives 1. A byte below 'A' wraps to a huge index, so the bounds check
    // drops it just like a letter past the last argument.
    const std::size_t index = static_cast<unsigned char>(source[mark + 1]) - 'A';
    if (index < args.size()) appendArg(out, language, args[index]);
    start = mark + 2;
  }
  out.append(source, start);
  return out;
}

const char* choosePluralForm(Language language, const PluralForms& forms, std::int64_t count) {
  auto form = [&](PluralCategory category) { return forms.forms[static_cast<int>(category)]; };
  // Exact forms come before the language's category: English puts 0 in "other", yet a zero form
  // supplied for it wins here.
  if (count == 0 && form(PluralCategory::zero)) return form(PluralCategory::zero);
  if (count == 1 && form(PluralCategory::one)) return form(PluralCategory::one);
  if (count == 2 && form(PluralCategory::two)) return form(PluralCategory::two);
  const PluralCategory category = pluralCategory(language, count);
  if (const char* chosen = form(category)) return chosen;
  if (category == PluralCategory::two && form(PluralCategory::few)) return form(PluralCategory::few);
  return form(PluralCategory::other);
}

std::string fillPlural(Language language, const PluralForms& forms, std::span<const Arg> args) {
  // Stays 0 when no argument is of the plural kind.
  std::int64_t count = 0;
  for (const Arg& arg : args) {
    if (arg.kind == Arg::Kind::plural) {
      count = arg.number;
      break;
    }
  }
  return fillText(language, choosePluralForm(language, forms, count), args);
}

}  // namespace corvanta::l10n::detail
