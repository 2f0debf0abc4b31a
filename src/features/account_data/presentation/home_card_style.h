#pragma once

// The look shared by this feature's two Home cards: a card surface 24 below what comes before it,
// holding a row that is the card's tap target.

namespace Gtk {
class Button;
class Widget;
}  // namespace Gtk

namespace corvanta::account_data {

// Rounds the row's press and hover highlight to the card's corners.
void styleHomeCardRow(Gtk::Button& row);
// The card surface around `content` (a managed widget), with 24 above it.
Gtk::Widget* makeHomeCard(Gtk::Widget& content);

}  // namespace corvanta::account_data
