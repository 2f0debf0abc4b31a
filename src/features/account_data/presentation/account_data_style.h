#pragma once

// Looks shared by this feature's views: a style sheet of a widget's own (sizes and shapes only;
// colours come from the theme), and the Home cards' surface.

#include <string>

namespace Gtk {
class Button;
class Widget;
}  // namespace Gtk

namespace corvanta::account_data {

// Adds `css` (rules for the widget's own node, e.g. "button { padding: 0; }") above the theme.
void applyOwnStyle(Gtk::Widget& widget, const std::string& css);

// Rounds the row's press and hover highlight to the card's corners.
void styleHomeCardRow(Gtk::Button& row);
// The card surface around `content` (a managed widget), with 24 above it.
Gtk::Widget* makeHomeCard(Gtk::Widget& content);

}  // namespace corvanta::account_data
