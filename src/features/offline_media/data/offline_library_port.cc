#include "features/offline_media/data/offline_library_port.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "core/json/json_reader.h"
#include "core/storage/app_directories.h"
#include "core/storage/atomic_file_writer.h"
#include "features/offline_media/domain/offline_media_types.h"

namespace corvanta::offline_media {
namespace {

std::string libraryFile(const std::string& userId, const char* name) {
  requireSafeId(userId);
  return storage::AppDirectories::current().userSupportDir("offline-library", userId) + "/" + name;
}

// The pins in stored order; none when the file exists but is not an array of texts.
std::optional<std::vector<std::string>> readPinList(const std::string& path) {
  try {
    auto text = storage::readFileIfExists(path);
    if (!text) return std::vector<std::string>{};
    auto doc = json::JsonDocument::parse(*text);
    return doc.root().asArray().strings();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The items and their JSON; none when the file exists but cannot be read.
std::optional<std::vector<library::MediaItem>> readItemList(const std::string& path) {
  try {
    auto text = storage::readFileIfExists(path);
    if (!text) return std::vector<library::MediaItem>{};
    auto doc = json::JsonDocument::parse(*text);
    std::vector<library::MediaItem> items;
    for (const auto& value : doc.root().asArray())
      if (value.isObject()) items.push_back(library::MediaItem::fromJson(value.asObject()));
    return items;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

async::Task<std::optional<std::set<std::string>>> OfflineLibraryFiles::readPins(std::string userId) {
  auto pins = readPinList(libraryFile(userId, "pinned.json"));
  if (!pins) co_return std::nullopt;
  co_return std::set<std::string>(pins->begin(), pins->end());
}

async::Task<std::vector<library::MediaItem>> OfflineLibraryFiles::readItems(std::string userId) {
  auto items = readItemList(libraryFile(userId, "items.json"));
  co_return items ? std::move(*items) : std::vector<library::MediaItem>{};
}

async::Task<void> OfflineLibraryFiles::removeItems(std::string userId, std::set<std::string> mediaIds) {
  if (mediaIds.empty()) co_return;
  const std::string path = libraryFile(userId, "items.json");
  auto items = readItemList(path);
  if (!items) co_return;
  const auto before = items->size();
  std::erase_if(*items, [&](const library::MediaItem& item) { return mediaIds.count(item.id()) != 0; });
  if (items->size() == before) co_return;
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& item : *items) out.push_back(item.toJson());
  co_await storage::AtomicFileWriter::write(path, out.dump());
}

async::Task<void> OfflineLibraryFiles::unpin(std::string userId, std::set<std::string> mediaIds) {
  const std::string path = libraryFile(userId, "pinned.json");
  auto pins = readPinList(path);
  if (!pins) co_return;  // an unreadable file is left for its owner
  std::erase_if(*pins, [&](const std::string& id) { return mediaIds.count(id) != 0; });
  nlohmann::json out = *pins;
  co_await storage::AtomicFileWriter::write(path, out.dump());
}

}  // namespace corvanta::offline_media
