/*
 * Holds the search screen's state and turns typing, scope changes, genres and suggestions into
 * searches through the supplied ports. Text waits in a debounce timer or goes straight to
 * perform(), which takes a new generation ticket and starts the first page. Later pages, playlist
 * counts, the probe of the other media kind and the Telegram pass carry that search's ticket, and
 * their replies are dropped once a newer one is issued. Chats, playlists and suggestions are
 * matched locally against folded copies of the names. State changes are announced through
 * onChanged.
 */
#include "features/search/application/search_screen_state.h"

#include <algorithm>
#include <unordered_map>

#include "core/async/clock.h"
#include "core/localization/case_folding.h"
#include "core/localization/unicode_text.h"
#include "core/navigation/domain/incoming_link.h"
#include "features/search/application/search_history_store.h"

namespace corvanta::search {

namespace {

std::string trimmed(const std::string& text) { return std::string(localization::trimWhiteSpace(text)); }

std::vector<std::string> foldAll(const std::vector<std::string>& texts) {
  std::vector<std::string> folded;
  folded.reserve(texts.size());
  for (const auto& text : texts) folded.push_back(localization::localeAwareLowerCase(text));
  return folded;
}

bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

}  // namespace

// No kind means the search is not narrowed to audio or video.
std::optional<library::MediaKind> kindOfScope(SearchScope scope) {
  switch (scope) {
    case SearchScope::music:
      return library::MediaKind::audio;
    case SearchScope::video:
      return library::MediaKind::video;
    default:
      return std::nullopt;
  }
}

SearchScreenState::SearchScreenState(SearchPorts ports, std::optional<library::MediaKind> initialKind)
    : ports_(std::move(ports)) {
  if (initialKind) scope_ = *initialKind == library::MediaKind::audio ? SearchScope::music : SearchScope::video;
}

// The timer's callback captures `this`, so it must not outlive the object.
SearchScreenState::~SearchScreenState() { cancelDebounce(); }

void SearchScreenState::changed() {
  if (onChanged) onChanged();
}

std::string SearchScreenState::languageCode() const { return ports_.languageCode ? ports_.languageCode() : "en"; }

bool SearchScreenState::debouncePending() const { return debounce_ && debounce_->active(); }

void SearchScreenState::cancelDebounce() { debounce_.reset(); }

void SearchScreenState::start() {
  loadHistory();
  if (ports_.loadArtistNames) async::spawn(tasks_, runArtistNames(this));
}

// A non-empty restored text wins over the initial query, even if it is only white space; in that
// case nothing is searched.
void SearchScreenState::restore(const std::string& restoredText, const std::optional<std::string>& initialQuery) {
  text_ = restoredText.empty() ? initialQuery.value_or("") : restoredText;
  std::string query = trimmed(text_);
  if (query.empty()) return;
  // Runs on the next turn, as a restored screen searches once it is built.
  debounce_ = async::currentClock().startTimer(async::Duration(0), [this, query] { performNow(query); });
}

void SearchScreenState::onTextChanged(const std::string& text) {
  text_ = text;
  // Replies to the previous text are outdated from this keystroke on, not only once the debounce
  // ends and perform() takes its own ticket.
  generation_.next();
  // A genre survives only while the field still shows its title; any other text makes this an
  // ordinary search.
  if (genre_ && trimmed(text) != genre_->localizedTitle(languageCode())) genre_.reset();
  changed();
  cancelDebounce();
  // Each keystroke replaces the timer, so the search starts only after a pause of kDebounce. The
  // callback holds its own copy of the text.
  debounce_ = async::currentClock().startTimer(kDebounce, [this, text] { perform(text); });
}

void SearchScreenState::submit(const std::string& text) {
  if (!trimmed(text).empty()) remember(text);
  performNow(text);
}

// Drops the waiting timer first, or it would later search again with the text it captured.
void SearchScreenState::performNow(const std::string& text) {
  cancelDebounce();
  perform(text);
}

// Leaves query_, results_ and loading_ alone; perform() sets those according to the kind of
// search.
void SearchScreenState::resetSearchFlags() {
  error_ = nullptr;
  loadingMore_ = false;
  loadMoreFailed_ = false;
  reachedEnd_ = false;
  telegramSearching_ = false;
  telegramSearched_ = false;
  telegramFailed_ = false;
}

void SearchScreenState::perform(const std::string& rawText) {
  std::string text = trimmed(rawText);
  // A message link is handed on before a ticket is taken, so this method leaves the query and
  // results as they are.
  if (auto link = navigation::IncomingLink::messageFromText(text)) {
    if (ports_.receiveMessageLink) ports_.receiveMessageLink(*link);
    return;
  }
  // Taken before the empty check, so clearing the field also outdates replies still on their way.
  auto ticket = generation_.next();
  if (text.empty()) {
    query_.clear();
    results_.clear();
    resultIds_.clear();
    offset_ = 0;
    loading_ = false;
    resetSearchFlags();
    changed();
    return;
  }
  // Outside the chats scope the earlier results stay in place while the new search loads;
  // runFirstPage() replaces them when its page arrives.
  query_ = text;
  resetSearchFlags();
  loading_ = scope_ != SearchScope::chats;
  // Chats are matched locally by matchingChats(), so there is no page to request and reachedEnd_
  // keeps loadMore() from asking for one.
  if (scope_ == SearchScope::chats) {
    results_.clear();
    resultIds_.clear();
    reachedEnd_ = true;
    changed();
    return;
  }
  changed();
  if (!ports_.onSearch) return;
  SearchRequest request{text, languageCode(), kindOfScope(scope_), 0,
                        genre_ ? std::optional<std::string>(genre_->id) : std::nullopt};
  async::spawn(tasks_, runFirstPage(this, std::move(request), ticket));
}

// Fetches the first page and makes it the whole result list. The outcome is kept in locals until
// the ticket is checked, so neither the page nor the error of an outdated search reaches the
// screen state.
async::Task<void> SearchScreenState::runFirstPage(SearchScreenState* self, SearchRequest request,
                                                  async::Generation::Ticket ticket) {
  auto started = async::currentClock().monotonicNow();
  std::vector<library::MediaItem> page;
  std::exception_ptr failure;
  try {
    page = co_await self->ports_.onSearch(request);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!ticket.isCurrent()) co_return;
  // Only the error and the loading flag change; results of an earlier search remain in results_.
  if (failure) {
    self->error_ = failure;
    self->loading_ = false;
    self->changed();
    co_return;
  }
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(async::currentClock().monotonicNow() - started);
  self->results_ = std::move(page);
  self->resultIds_.clear();
  // resultIds_ mirrors the ids in results_; later pages and the Telegram pass use it to skip items
  // already listed.
  for (const auto& item : self->results_) self->resultIds_.insert(item.id());
  self->offset_ = static_cast<std::int64_t>(self->results_.size());
  // A short page means the service has no more. A full page leaves this false, so loadMore() asks
  // again even if the next page turns out empty.
  self->reachedEnd_ = self->offset_ < kPageSize;
  self->loading_ = false;
  self->telegramSearched_ = false;
  self->telegramFailed_ = false;
  self->otherKindHasResults_ = false;
  self->playlistCounts_.clear();
  // Ids and count are taken before changed(), since its listener may call back into this object
  // and alter results_.
  std::vector<std::string> ids;
  for (const auto& item : self->results_) ids.push_back(item.id());
  const auto count = static_cast<std::int64_t>(self->results_.size());
  self->changed();
  self->countPlaylists(std::move(ids), ticket);
  // An empty music or video search checks whether the other kind would have had results.
  if (count == 0 && (self->scope_ == SearchScope::music || self->scope_ == SearchScope::video))
    self->probeOtherKind(request.query, ticket);
  // Reported only for a first page that succeeded and is still current; the time is the wait for
  // the port in milliseconds.
  if (self->ports_.reportSearchPerformed) self->ports_.reportSearchPerformed(count, elapsed.count());
}

void SearchScreenState::loadMore() {
  // loadMoreFailed_ also stops the request, so after a failure further calls do nothing until
  // retryLoadMore() or a new search clears it.
  if (scope_ == SearchScope::chats || reachedEnd_ || loading_ || loadingMore_ || loadMoreFailed_ || results_.empty())
    return;
  if (!ports_.onSearch) return;
  // Uses the current ticket instead of a new one: a further page belongs to the running search and
  // is dropped with it.
  auto ticket = generation_.current();
  loadingMore_ = true;
  changed();
  SearchRequest request{query_, languageCode(), kindOfScope(scope_), offset_,
                        genre_ ? std::optional<std::string>(genre_->id) : std::nullopt};
  async::spawn(tasks_, runNextPage(this, std::move(request), ticket));
}

async::Task<void> SearchScreenState::runNextPage(SearchScreenState* self, SearchRequest request,
                                                 async::Generation::Ticket ticket) {
  std::vector<library::MediaItem> page;
  bool failed = false;
  try {
    page = co_await self->ports_.onSearch(request);
  } catch (...) {
    failed = true;
  }
  if (!ticket.isCurrent()) co_return;
  self->loadingMore_ = false;
  if (failed) {
    self->loadMoreFailed_ = true;
    self->changed();
    co_return;
  }
  const auto length = static_cast<std::int64_t>(page.size());
  std::vector<std::string> appended;
  for (auto& item : page) {
    // insert() reports whether the id was new, so an item already listed, for instance from the
    // Telegram pass, is not shown twice.
    if (!self->resultIds_.insert(item.id()).second) continue;
    appended.push_back(item.id());
    self->results_.push_back(std::move(item));
  }
  // Advances by the service's page length, not by the rows added: a page of 8 with 2 already
  // listed adds 6 rows but moves offset_ by 8. Counting only new rows would request part of the
  // page again.
  self->offset_ += length;
  if (length < kPageSize) self->reachedEnd_ = true;
  self->changed();
  self->countPlaylists(std::move(appended), ticket);
}

void SearchScreenState::retryLoadMore() {
  // Must come first, as loadMore() returns while the flag is set.
  loadMoreFailed_ = false;
  loadMore();
}

void SearchScreenState::probeOtherKind(const std::string& query, async::Generation::Ticket ticket) {
  std::optional<library::MediaKind> other;
  if (scope_ == SearchScope::music) other = library::MediaKind::video;
  if (scope_ == SearchScope::video) other = library::MediaKind::audio;
  if (!other) return;
  // Asks for the first page of the other kind, without a genre.
  async::spawn(tasks_, runProbe(this, SearchRequest{query, languageCode(), other, 0, std::nullopt}, ticket));
}

async::Task<void> SearchScreenState::runProbe(SearchScreenState* self, SearchRequest request,
                                              async::Generation::Ticket ticket) {
  std::vector<library::MediaItem> page;
  try {
    page = co_await self->ports_.onSearch(request);
  } catch (...) {
    co_return;  // a failed probe only leaves the offer out
  }
  if (!ticket.isCurrent() || page.empty()) co_return;
  // Only the fact that something was found is kept; the page itself is discarded, and choosing the
  // other scope runs its own search.
  self->otherKindHasResults_ = true;
  self->changed();
}

void SearchScreenState::countPlaylists(std::vector<std::string> mediaIds, async::Generation::Ticket ticket) {
  if (mediaIds.empty() || !ports_.membershipCounts || !ports_.accessToken) return;
  async::spawn(tasks_, runCounts(this, std::move(mediaIds), ticket));
}

async::Task<void> SearchScreenState::runCounts(SearchScreenState* self, std::vector<std::string> ids,
                                               async::Generation::Ticket ticket) {
  std::map<std::string, std::int64_t> counts;
  try {
    std::string token = co_await self->ports_.accessToken();
    counts = co_await self->ports_.membershipCounts(std::move(token), std::move(ids));
  } catch (...) {
    co_return;  // the rows just show no count
  }
  if (!ticket.isCurrent() || counts.empty()) co_return;
  // Merged into the map, because each call covers only newly added rows; counts of earlier pages
  // must stay. runFirstPage() empties the map for a new result list.
  for (auto& [id, count] : counts) self->playlistCounts_[id] = count;
  self->changed();
}

void SearchScreenState::setScope(SearchScope scope) {
  if (scope == scope_) return;
  // A timer left running would start a second search after the one below.
  cancelDebounce();
  scope_ = scope;
  if (trimmed(text_).empty()) {
    changed();
    return;
  }
  // With a genre the field shows only its title, while query_ holds the expanded query that has to
  // be searched again in the new scope.
  perform(genre_ ? query_ : text_);
}

// Returns true when there was text to clear; with an empty field nothing changes and it returns
// false.
bool SearchScreenState::handleEscape() {
  if (text_.empty()) return false;
  clearSearch();
  return true;
}

void SearchScreenState::clearSearch() {
  genre_.reset();
  text_.clear();
  // The empty text takes perform() through its clearing branch, which empties the results and
  // outdates pending replies.
  performNow("");
}

void SearchScreenState::selectSuggestion(const std::string& text) {
  bool inHistory = std::find(history_.begin(), history_.end(), text) != history_.end();
  bool isArtist = std::find(artistNames_.begin(), artistNames_.end(), text) != artistNames_.end();
  // A text found in both lists counts as history and is searched. One found only among the artists
  // opens the artist, without touching the field or the history.
  if (!inHistory && isArtist) {
    cancelDebounce();
    if (ports_.onOpenArtist) ports_.onOpenArtist(text);
    return;
  }
  useHistory(text);
}

void SearchScreenState::useHistory(const std::string& text) {
  text_ = text;
  remember(text);
  performNow(text);
}

// --- History ---

void SearchScreenState::loadHistory() {
  if (ports_.history) async::spawn(tasks_, runHistoryLoad(this));
}

async::Task<void> SearchScreenState::runHistoryLoad(SearchScreenState* self) {
  auto entries = co_await self->ports_.history->list(self->ports_.userId);
  self->history_ = std::move(entries);
  // Rebuilt together with history_, because suggestions() pairs the two lists by index.
  self->foldedHistory_ = foldAll(self->history_);
  self->changed();
}

void SearchScreenState::remember(const std::string& text) {
  if (ports_.history) async::spawn(tasks_, runRemember(this, text));
}

async::Task<void> SearchScreenState::runRemember(SearchScreenState* self, std::string text) {
  co_await runHistoryChange(self, self->ports_.history->record(self->ports_.userId, std::move(text)));
}

void SearchScreenState::removeHistory(const std::string& text) {
  if (ports_.history) async::spawn(tasks_, runHistoryChange(this, ports_.history->remove(ports_.userId, text)));
}

void SearchScreenState::clearHistory() {
  if (ports_.history) async::spawn(tasks_, runHistoryChange(this, ports_.history->clear(ports_.userId)));
}

// Waits for a change to the stored history, then reloads it. The copy in memory is never edited
// directly, so the store's trimming, duplicate and limit rules show up here without being
// repeated.
async::Task<void> SearchScreenState::runHistoryChange(SearchScreenState* self, async::Task<void> change) {
  try {
    co_await std::move(change);
  } catch (const std::exception&) {
    co_return;  // the stored list stayed as it was, and so does the copy
  }
  co_await runHistoryLoad(self);
}

async::Task<void> SearchScreenState::runArtistNames(SearchScreenState* self) {
  std::vector<std::string> names;
  try {
    names = co_await self->ports_.loadArtistNames();
  } catch (...) {
    co_return;  // suggestions go on without artists
  }
  self->artistNames_ = std::move(names);
  // Paired by index with artistNames_, like the folded history.
  self->foldedArtists_ = foldAll(self->artistNames_);
  self->changed();
}

// --- Genres ---

void SearchScreenState::selectGenre(const std::string& idOrText) {
  auto genre = MusicGenreTaxonomy::findById(idOrText);
  if (!genre) genre = MusicGenreTaxonomy::matchGenre(idOrText);
  std::string title = genre ? genre->localizedTitle(isPersianLanguage(languageCode()) ? "fa" : "en") : idOrText;
  std::string query = genre ? genre->toExpandedQuery() : idOrText;
  genre_ = genre;
  text_ = title;
  query_ = query;
  remember(title);
  performNow(query);
}

// Searches the text left in the field, without the genre's id or its expanded query.
void SearchScreenState::clearGenre() {
  genre_.reset();
  performNow(text_);
}

// --- Telegram pass ---

bool SearchScreenState::offersTelegram(bool enabled) const {
  std::size_t units = 0;
  for (unsigned char c : query_) {
    // Counts lead bytes and skips continuation bytes (10xxxxxx). "a" and the two-byte "é" are 1
    // unit each and too short alone; a four-byte emoji has a lead byte of at least F0, counts 2
    // and passes.
    if ((c & 0xC0) != 0x80) units += (c >= 0xF0) ? 2 : 1;  // UTF-16 code units
  }
  return enabled && units >= 2 && !loading_ && !debouncePending() && !error_ && scope_ != SearchScope::chats;
}

bool SearchScreenState::showsTelegramOffer(bool enabled) const {
  // Once a pass has finished, the offer remains only if the result list is empty.
  return offersTelegram(enabled) && (!telegramSearched_ || results_.empty());
}

void SearchScreenState::searchTelegram() {
  // telegramFailed_ is not among these conditions, so a failed pass can be started again.
  if (telegramSearching_ || telegramSearched_ || debouncePending() || !ports_.searchTelegram) return;
  telegramSearching_ = true;
  telegramFailed_ = false;
  changed();
  async::spawn(tasks_, runTelegram(this, query_, scope_, generation_.current()));
}

async::Task<void> SearchScreenState::runTelegram(SearchScreenState* self, std::string query, SearchScope scope,
                                                 async::Generation::Ticket ticket) {
  std::vector<library::MediaItem> found;
  bool failed = false;
  try {
    found = co_await self->ports_.searchTelegram(query);
  } catch (...) {
    failed = true;
  }
  // Query and scope are compared as well as the ticket, since setScope() with a blank field
  // changes scope_ without issuing a new one.
  if (!ticket.isCurrent() || self->query_ != query || self->scope_ != scope) co_return;
  self->telegramSearching_ = false;
  if (failed) {
    self->telegramFailed_ = true;
    self->changed();
    co_return;
  }
  auto kind = kindOfScope(scope);
  std::vector<std::string> appended;
  for (auto& item : found) {
    // In the music and video scopes items of the other kind are left out; without a kind
    // everything is kept.
    if (kind && item.kind() != *kind) continue;
    if (!self->resultIds_.insert(item.id()).second) continue;
    appended.push_back(item.id());
    self->results_.push_back(std::move(item));
  }
  // The finds follow the existing rows and offset_ stays as it was, since it counts only what the
  // search service returned.
  self->telegramSearched_ = true;
  self->changed();
  self->countPlaylists(std::move(appended), ticket);
}

// --- Local matches ---

void SearchScreenState::setLibrary(std::shared_ptr<const library::LibraryState> library) {
  library_ = std::move(library);
  // Folding waits until matches or suggestions need it, so library updates in between cost
  // nothing. The new version number outdates chatMemo_, whose pointers refer to chatSummaries_.
  libraryFolded_ = false;
  ++libraryVersion_;
  changed();
}

void SearchScreenState::setPlaylists(std::vector<playlists::Playlist> playlists) {
  playlists_ = std::move(playlists);
  // Kept in the order of playlists_, as matchingPlaylists() reads both by one index.
  foldedPlaylistNames_.clear();
  for (const auto& playlist : playlists_) foldedPlaylistNames_.push_back(localization::localeAwareLowerCase(playlist.name()));
  changed();
}

void SearchScreenState::setResultFavorite(const std::string& mediaId, bool favorite) {
  bool found = false;
  for (auto& item : results_) {
    if (item.id() != mediaId || item.isFavorite() == favorite) continue;
    item = item.copyWith({.isFavorite = favorite});
    found = true;
  }
  // Notifies only if a listed item really changed its state.
  if (found) changed();
}

// Rebuilds the merged chat list and its folded titles once per library. Chats 1 and 2 with
// summaries 2 and 3 give the order 1, 2, 3, where 2 holds the summary's data. Rebuilding
// invalidates pointers handed out earlier by matchingChats().
void SearchScreenState::foldLibraryIfNeeded() {
  if (libraryFolded_) return;
  libraryFolded_ = true;
  chatSummaries_.clear();
  foldedSummaryTitles_.clear();
  foldedChatTitles_.clear();
  if (!library_) return;
  // Chats first, then the summaries replacing or joining them, in that order.
  std::unordered_map<std::int64_t, std::size_t> position;
  auto& summaries = chatSummaries_;
  for (const auto& chat : library_->allChats()) {
    telegram_sources::TelegramChatSummary summary({.id = chat.id(), .title = chat.title(), .kind = chat.kind(),
                                                    .mediaCount = 0, .playCount = 0, .hiddenFromHome = false,
                                                    .latestMediaAt = chat.lastMessageAt(), .sync = std::nullopt});
    auto [it, inserted] = position.emplace(chat.id(), summaries.size());
    if (inserted) summaries.push_back(std::move(summary));
    else summaries[it->second] = std::move(summary);
    // Added for every chat, even one with a repeated id, so that an index here is also an index
    // into allChats(), which suggestions() relies on.
    foldedChatTitles_.add(localization::localeAwareLowerCase(chat.title()));
  }
  for (const auto& summary : library_->chatSummaries()) {
    auto [it, inserted] = position.emplace(summary.id(), summaries.size());
    if (inserted) summaries.push_back(summary);
    else summaries[it->second] = summary;
  }
  // Done after merging, so titles replaced by a summary are folded in their final form and indexes
  // match chatSummaries_.
  for (const auto& summary : summaries) foldedSummaryTitles_.add(localization::localeAwareLowerCase(summary.title()));
}

// Returns a reference to the remembered result, or to a shared empty one. A later call with
// another query, scope or library replaces the result, so callers should not hold on to it.
const SearchScreenState::ChatMatches& SearchScreenState::matchingChats() {
  static const ChatMatches kNone;
  if (query_.empty() || scope_ == SearchScope::music || scope_ == SearchScope::video || !library_) return kNone;
  std::string folded = localization::localeAwareLowerCase(query_);
  // An empty needle would match every title in forEachContaining().
  if (folded.empty()) return kNone;
  if (chatMemo_ && chatMemo_->libraryVersion == libraryVersion_ && chatMemo_->foldedQuery == folded &&
      chatMemo_->scope == scope_)
    return chatMemo_->result;
  foldLibraryIfNeeded();
  ChatMatches result;
  // Only the scope that shows everything caps the chats; the chats scope lists every match.
  const bool limited = scope_ == SearchScope::all;
  foldedSummaryTitles_.forEachContaining(folded, [&](std::size_t i) {
    result.push_back(&chatSummaries_[i]);
    return !limited || result.size() < kLocalMatchLimit;
  });
  chatMemo_ = ChatMemo{libraryVersion_, folded, scope_, std::move(result)};
  return chatMemo_->result;
}

std::vector<playlists::Playlist> SearchScreenState::matchingPlaylists() const {
  if (query_.empty() || scope_ == SearchScope::chats) return {};
  std::string folded = localization::localeAwareLowerCase(query_);
  std::vector<playlists::Playlist> result;
  // The cap counts matches, not playlists visited, so the walk goes on past names that do not fit.
  for (std::size_t i = 0; i < playlists_.size() && result.size() < kLocalMatchLimit; ++i) {
    const auto& playlist = playlists_[i];
    if (scope_ == SearchScope::music && playlist.kind() != playlists::PlaylistKind::audio) continue;
    if (scope_ == SearchScope::video && playlist.kind() != playlists::PlaylistKind::video) continue;
    if (contains(foldedPlaylistNames_[i], folded)) result.push_back(playlist);
  }
  return result;
}

std::vector<std::string> SearchScreenState::suggestions() {
  std::string text = trimmed(text_);
  // Text equal to the running query has already been searched, so nothing is suggested for it.
  if (text.empty() || text == query_) return {};
  std::string folded = localization::localeAwareLowerCase(text);
  std::vector<std::string> prefixed;
  std::vector<std::string> others;
  std::set<std::string, std::less<>> seen;
  // Only the first five of each rank can reach the list: a full rank takes nothing more (an equal
  // folded form lands in the same rank), and five prefix matches end the walk.
  auto consider = [&](std::string_view foldedCandidate, const std::string& candidate) {
    // For the text "ro", "Rock" joins the prefix matches and "Metro" the others, while "Ro" is
    // skipped because it folds to the text itself.
    if (foldedCandidate == folded || foldedCandidate.find(folded) == std::string_view::npos) return;
    auto& rank = foldedCandidate.starts_with(folded) ? prefixed : others;
    if (rank.size() == kLocalMatchLimit) return;
    if (!seen.emplace(foldedCandidate).second) return;
    rank.push_back(candidate);
  };
  auto done = [&] { return prefixed.size() == kLocalMatchLimit; };
  // History comes before artists and chats, so it takes places first within each rank, and an
  // equal name from a later source is dropped.
  for (std::size_t i = 0; i < history_.size() && i < foldedHistory_.size(); ++i) consider(foldedHistory_[i], history_[i]);
  for (std::size_t i = 0; i < artistNames_.size() && i < foldedArtists_.size(); ++i)
    consider(foldedArtists_[i], artistNames_[i]);
  foldLibraryIfNeeded();
  if (library_ && !done()) {
    const auto& chats = library_->allChats();
    foldedChatTitles_.forEachContaining(folded, [&](std::size_t i) {
      consider(foldedChatTitles_.at(i), chats[i].title());
      return !done();
    });
  }
  // Prefix matches go ahead of the others: three and five make eight, and the cut below keeps all
  // three and the first two others.
  prefixed.insert(prefixed.end(), others.begin(), others.end());
  if (prefixed.size() > kLocalMatchLimit) prefixed.resize(kLocalMatchLimit);
  return prefixed;
}

}  // namespace corvanta::search
