#pragma once

// The Chats and Library tabs' overview bound to the shell: the library state, the Library tab's
// collection, kind and filter, and the callbacks that reach the library, playback, navigation and
// support.

namespace Gtk {
class Widget;
}

namespace corvanta::shell {

class AppShell;

// A managed widget that follows the user's library.
Gtk::Widget* buildChatsOverviewTab(AppShell& shell, bool chatsOnly);

}  // namespace corvanta::shell
