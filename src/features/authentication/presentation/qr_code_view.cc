/*
 * Encodes text as a QR symbol with libqrencode and paints it with Cairo. Setting new data encodes
 * it at once and keeps the symbol, so a redraw only paints the stored modules. When there is no
 * symbol, because the text is empty or could not be encoded, the white square remains.
 */
#include "features/authentication/presentation/qr_code_view.h"

#include <gtkmm.h>
#include <qrencode.h>

#include <cstring>
#include <memory>

namespace corvanta::authentication {
namespace {

// The zero byte is excluded explicitly because strchr would find the string's own terminator and
// report a match.
bool isAlphanumeric(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c != 0 && std::strchr(" $%*+-./:", c) != nullptr);
}

// Whether the UTF-8 text has a character above U+00FF: any lead byte above 0xC3 starts one.
bool hasCharacterAboveLatin1(const std::string& text) {
  // "é" is C3 A9 and does not count, "ā" is C4 81 and does. Continuation bytes end at 0xBF, so
  // they cannot be mistaken for such a lead byte.
  for (unsigned char c : text)
    if (c >= 0xC4 && c != 0xFF) return true;
  return false;
}

}  // namespace

std::optional<QrSymbol> encodeQrSymbol(const std::string& text) {
  QRencodeMode mode = QR_MODE_8;
  if (!text.empty()) {
    bool numeric = true, alphanumeric = true;
    for (char c : text) {
      if (c < '0' || c > '9') numeric = false;
      if (!isAlphanumeric(c)) alphanumeric = false;
    }
    // Digits also pass the alphanumeric test, so the denser numeric mode is tried first: "2024" is
    // numeric, "AB-12" alphanumeric, and "ab" needs bytes because lower case is not in the set.
    if (numeric) mode = QR_MODE_NUM;
    else if (alphanumeric) mode = QR_MODE_AN;
  }
  // Version 0 lets the encoder pick the smallest version that holds the data.
  std::unique_ptr<QRinput, decltype(&QRinput_free)> input(QRinput_new2(0, QR_ECLEVEL_M), &QRinput_free);
  if (!input) return std::nullopt;
  // The ECI header has to come before the data segment, since it declares how the bytes after it
  // are to be read.
  if (mode == QR_MODE_8 && hasCharacterAboveLatin1(text) && QRinput_appendECIheader(input.get(), 26) != 0)
    return std::nullopt;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  if (QRinput_append(input.get(), mode, static_cast<int>(text.size()), bytes) != 0) return std::nullopt;
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(QRcode_encodeInput(input.get()), &QRcode_free);
  if (!code) return std::nullopt;
  QrSymbol symbol;
  symbol.modules = code->width;
  symbol.dark.resize(static_cast<std::size_t>(code->width * code->width));
  // The low bit of each libqrencode byte tells dark from light; the other bits describe the
  // module's role and are masked off.
  for (std::size_t i = 0; i < symbol.dark.size(); ++i) symbol.dark[i] = (code->data[i] & 1) != 0;
  return symbol;
}

QrCodeView::QrCodeView(const std::string& data, int size, const std::string& label) {
  set_name("qr-code");
  set_size_request(size, size);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  if (AtkObject* acc = gtk_widget_get_accessible(GTK_WIDGET(gobj()))) atk_object_set_role(acc, ATK_ROLE_IMAGE);
  setLabel(label);
  setData(data);
}

void QrCodeView::setData(const std::string& data) {
  // A text that failed to encode has no symbol and is tried again even when unchanged.
  if (data == data_ && (symbol_ || data.empty())) return;
  data_ = data;
  symbol_ = data.empty() ? std::nullopt : encodeQrSymbol(data);
  queue_draw();
}

void QrCodeView::setLabel(const std::string& label) {
  if (AtkObject* acc = gtk_widget_get_accessible(GTK_WIDGET(gobj()))) atk_object_set_name(acc, label.c_str());
}

bool QrCodeView::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double width = get_allocated_width();
  const double height = get_allocated_height();
  const double side = std::min(width, height);
  cr->translate((width - side) / 2, (height - side) / 2);
  // Black on white whatever the theme: phone cameras read that best.
  cr->set_source_rgb(1, 1, 1);
  cr->rectangle(0, 0, side, side);
  cr->fill();
  if (!symbol_) return true;
  const int n = symbol_->modules;
  // Four light modules on each side are part of the division: a side of 290 with 21 modules gives
  // 290 / 29 = 10, so the symbol runs from 40 to 250.
  const double m = moduleSize(side, n);
  cr->set_source_rgb(0, 0, 0);
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c)
      if (symbol_->isDark(r, c)) cr->rectangle((c + 4) * m, (r + 4) * m, m, m);
  // The module size is often fractional, and smoothed edges would leave pale seams between
  // neighbouring dark modules.
  cr->set_antialias(Cairo::ANTIALIAS_NONE);
  cr->fill();
  return true;
}

}  // namespace corvanta::authentication
