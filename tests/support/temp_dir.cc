/*
 * Creates a uniquely named temporary directory on construction and deletes it with its contents on
 * destruction. The other methods turn relative names into paths through file() and then write,
 * read or look for files there.
 */
#include "tests/support/temp_dir.h"

#include <gio/gio.h>

#include <stdexcept>

namespace corvanta::test {
namespace {

// Deletes the children before the directory, which can only be deleted when empty. A plain file
// yields no enumerator and is deleted directly; errors are ignored.
void removeTree(GFile* file) {
  GFileEnumerator* children =
      g_file_enumerate_children(file, G_FILE_ATTRIBUTE_STANDARD_NAME, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr);
  if (children) {
    GFileInfo* info;
    while ((info = g_file_enumerator_next_file(children, nullptr, nullptr))) {
      GFile* child = g_file_get_child(file, g_file_info_get_name(info));
      removeTree(child);
      g_object_unref(child);
      g_object_unref(info);
    }
    g_object_unref(children);
  }
  g_file_delete(file, nullptr, nullptr);
}

}  // namespace

TempDir::TempDir() {
  GError* error = nullptr;
  char* dir = g_dir_make_tmp("corvanta-test-XXXXXX", &error);
  if (!dir) {
    std::string why = error->message;
    g_error_free(error);
    throw std::runtime_error("cannot make a temporary directory: " + why);
  }
  path_ = dir;
  g_free(dir);
}

TempDir::~TempDir() {
  GFile* root = g_file_new_for_path(path_.c_str());
  removeTree(root);
  g_object_unref(root);
}

void TempDir::write(const std::string& relative, const std::string& contents) const {
  std::string full = file(relative);
  char* parent = g_path_get_dirname(full.c_str());
  // The result is not checked, because a missing folder makes the write below fail and throw.
  g_mkdir_with_parents(parent, 0700);
  g_free(parent);
  if (!g_file_set_contents(full.c_str(), contents.data(), static_cast<gssize>(contents.size()), nullptr))
    throw std::runtime_error("cannot write " + full);
}

std::string TempDir::read(const std::string& relative) const {
  char* data = nullptr;
  gsize size = 0;
  // A file that cannot be read and an empty one both give an empty string; exists() tells a
  // missing one apart.
  if (!g_file_get_contents(file(relative).c_str(), &data, &size, nullptr)) return {};
  std::string out(data, size);
  g_free(data);
  return out;
}

bool TempDir::exists(const std::string& relative) const { return g_file_test(file(relative).c_str(), G_FILE_TEST_EXISTS); }

bool TempDir::tempLeftFor(const std::string& relative) const {
  const std::string full = file(relative);
  char* parent = g_path_get_dirname(full.c_str());
  char* base = g_path_get_basename(full.c_str());
  // For "a/state.json" this looks in "a" for names such as "state.json.tmp1"; a folder that cannot
  // be opened counts as nothing left.
  const std::string prefix = std::string(base) + ".tmp";
  bool left = false;
  if (GDir* dir = g_dir_open(parent, 0, nullptr)) {
    while (const char* name = g_dir_read_name(dir)) left = left || g_str_has_prefix(name, prefix.c_str());
    g_dir_close(dir);
  }
  g_free(base);
  g_free(parent);
  return left;
}

}  // namespace corvanta::test
