#pragma once

#include <gtkmm/drawingarea.h>

#include <optional>
#include <string>
#include <vector>

namespace corvanta::authentication {

// One encoded QR symbol: n × n modules (n = 4 × version + 17), row by row.
struct QrSymbol {
  int modules = 0;
  std::vector<bool> dark;
  bool isDark(int row, int column) const { return dark[static_cast<std::size_t>(row * modules + column)]; }
};

// QR Code model 2 at error-correction level M in the smallest version that holds the text, as one
// segment (numeric, alphanumeric, else the UTF-8 bytes with the UTF-8 ECI when the text has a
// character above U+00FF). None when the text does not fit version 40.
std::optional<QrSymbol> encodeQrSymbol(const std::string& text);

// A square of `size` logical pixels holding the symbol of `data`, always black on white with a
// quiet zone of 4 modules, exposed to assistive technology as an image with `label`. A text that
// cannot be encoded leaves the square white.
class QrCodeView : public Gtk::DrawingArea {
 public:
  QrCodeView(const std::string& data, int size, const std::string& label);
  void setData(const std::string& data);
  void setLabel(const std::string& label);
  const std::optional<QrSymbol>& symbol() const { return symbol_; }
  const std::string& data() const { return data_; }

  // The side of one module in a square of `width`.
  static double moduleSize(double width, int modules) { return width / (modules + 8); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  std::string data_;
  std::optional<QrSymbol> symbol_;
};

}  // namespace corvanta::authentication
