#pragma once

// The Chats and Library tabs' overview as the shell shows it until the shell's own binding of
// every callback exists: browsing, playing a chat and the chat actions reach the library and the
// player; the rest do nothing or show a plain stand-in.

namespace Gtk {
class Widget;
}

namespace corvanta::shell {

class AppShell;

// A managed widget that follows the user's library.
Gtk::Widget* buildChatsOverviewTab(AppShell& shell, bool chatsOnly);

}  // namespace corvanta::shell
