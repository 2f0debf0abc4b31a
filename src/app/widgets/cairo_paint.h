#pragma once

// Small cairo helpers for widgets that paint themselves from the tokens.

#include <cairomm/context.h>

#include "app/domain/theme/argb.h"

namespace corvanta::widgets {

void setSourceArgb(const Cairo::RefPtr<Cairo::Context>& cr, theme::Argb color);
// Adds a rounded rectangle path (the radius is clamped to half the shorter side).
void roundedRectangle(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double w, double h, double radius);
// Fills the current path with a top-left to bottom-right gradient over the box (x, y, w, h).
void fillDiagonalGradient(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double w, double h,
                          theme::Argb from, theme::Argb to);

}  // namespace corvanta::widgets
